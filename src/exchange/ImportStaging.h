#pragma once
// The staging of a data file: its lines, one row each, in the staging table
// TBL_IMPORT_FILE (LINE_NO, DATA), sent as binary COPY data. The program
// splits, converts and checks the bytes as it reads them, and the server's
// COPY stores the rows as they come: a file of any size goes through in
// pieces, and what is staged is exactly what was read and checked.
//
// The lines end at LF alone (a CR before it stays in DATA); an empty line is
// NULL; nothing follows the last LF. The bytes are code page 1254; the seven
// bytes it leaves undefined (81, 8D, 8E, 8F, 90, 9D, 9E) become the control
// characters of the same number.
#include "platform/Database.h"

#include <QByteArray>
#include <QString>

namespace exchange {

class DataFileReader;

// The UTF-8 of each byte of code page 1254 as staged.
const QByteArray& StagedUtf8Of(unsigned char byte);

// Reads the file to its end and hands the COPY data of its lines to put.
// Throws DataFileError with the load-error text of path when the file cannot
// be read or is refused: a UTF-8 byte-order mark at the start of the file
// (at once), at the start of a later line, or a CR anywhere but just before
// an LF (both after the whole file was read, the mark first), or a NUL byte.
void WriteStagedLines(DataFileReader& file, const QString& path, const db::Connection::CopyPut& put);

}  // namespace exchange
