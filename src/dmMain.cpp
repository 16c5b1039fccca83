/*
 * Defines the program-wide data module pointer, which stays null until something sets it.
 */
#include "dmMain.h"

TdmdPrj* dmdPrj = nullptr;
