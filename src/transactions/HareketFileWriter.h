#pragma once
// One transaction file from the rows of SP_HAREKET_LIST: every row's DATA
// followed by CR LF (NULL as an empty line), then one more CR LF, in code
// page 1254; no bytes when all of it is blank. The file is replaced, as a
// whole, only when that text differs from the file's.
#include "platform/Database.h"

#include <QString>

namespace transactions {

// The file's text for the rows; empty when they are all blank.
QString HareketFileText(const db::ResultSet& rows);

enum class WriteOutcome {
  NoRows,     // no rows: the file is neither created nor changed
  Unchanged,  // the file holds the text already
  Written,
};

// Writes folder/fileName from the rows. Throws textfile::FileError when the
// file in place cannot be read or the new one cannot be written; the old
// file then stays whole.
WriteOutcome WriteHareketFile(const db::ResultSet& rows, const QString& folder, const QString& fileName);

// True when the file at path is a regular file holding a return document
// (a returns header record: "1,<line>,24,GPS,...").
bool HoldsReturns(const QString& path);

// Replaces folder/fileName with the text (1254) by way of a temporary file
// beside it whose name the partner does not take.
void ReplaceTransactionFile(const QString& folder, const QString& fileName, const QString& text);

}  // namespace transactions
