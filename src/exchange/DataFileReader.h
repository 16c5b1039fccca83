#pragma once
// Reads a data file for its import: the program opens the file itself and
// hands the server the very bytes it read, so nothing the server's account
// could reach through a link ever takes the file's place.
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace exchange {

// The most a data file may hold: the server takes no longer value.
constexpr qint64 kMaxDataFileBytes = (qint64(1) << 30) - 1;

// A data file that could not be read; what() is the Turkish text (UTF-8).
struct DataFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Opens path without following a link in its last component, checks on the
// opened descriptor that it is a regular file, and reads it once to its end.
// Throws DataFileError: a link or no regular file gives NotARegularFileText
// of the file's name; a file that cannot be opened or read, or is larger
// than kMaxDataFileBytes, gives the load-error text naming the path.
QByteArray ReadDataFile(const QString& path);

// path + " İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :" + reason: the
// text of every file that could not be loaded.
QString LoadErrorText(const QString& path, const QString& reason);

}  // namespace exchange
