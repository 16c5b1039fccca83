#pragma once
// The data module: the one shared database connection of the program.
#include "platform/Database.h"

class TdmdPrj {
 public:
  TdmdPrj() = default;
  ~TdmdPrj() { DataModuleDestroy(); }
  void DataModuleDestroy() { ConnDB.close(); }

  db::Connection ConnDB;
};

extern TdmdPrj* dmdPrj;
