#pragma once
// Reads a data file for its import: the program opens the file itself and
// stages the very bytes it read, so nothing the server's account
// could reach through a link ever takes the file's place.
#include "platform/FileLayer.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace exchange {

// The most a data file may hold: one import stages no more.
constexpr qint64 kMaxDataFileBytes = (qint64(1) << 30) - 1;

// A data file that could not be read; what() is the Turkish text (UTF-8).
struct DataFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An opened data file, read once from start to end in pieces. The path is
// opened without following a link in its last component and the opened
// descriptor is checked to be a regular file. Throws DataFileError: a link
// or no regular file gives NotARegularFileText of the file's name; a file
// that cannot be opened or read, or is larger than kMaxDataFileBytes, gives
// the load-error text naming the path.
class DataFileReader {
 public:
  explicit DataFileReader(const QString& path);
  DataFileReader(const DataFileReader&) = delete;
  DataFileReader& operator=(const DataFileReader&) = delete;

  // Appends up to max further bytes to out; false once the end is reached
  // (nothing appended). A file still growing is taken as far as it has come.
  bool readMore(QByteArray& out, qsizetype max);
  // The size the file had when it was opened.
  qint64 sizeWhenOpened() const { return sizeWhenOpened_; }

 private:
  [[noreturn]] void tooLarge() const;

  QString path_;
  files::Descriptor fd_;
  qint64 sizeWhenOpened_ = 0;
  qint64 read_ = 0;
};

// The file's lines in chunks of about chunkBytes: every chunk but the last
// ends with an LF, so no line is cut (a longer line makes a longer chunk);
// the last one holds what follows the file's last LF, if anything. An empty
// file gives one empty chunk.
class LineChunks {
 public:
  LineChunks(DataFileReader& file, qsizetype chunkBytes);
  // The next chunk into chunk; false when all were given.
  bool next(QByteArray& chunk);

 private:
  DataFileReader& file_;
  qsizetype chunkBytes_;
  QByteArray rest_;  // read past the last LF of the previous chunk
  bool atEnd_ = false;     // the file was read to its end
  bool givenAny_ = false;
  bool done_ = false;      // every chunk was given
};

// The whole file (DataFileReader) in one piece.
QByteArray ReadDataFile(const QString& path);

// path + " İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :" + reason: the
// text of every file that could not be loaded.
QString LoadErrorText(const QString& path, const QString& reason);

}  // namespace exchange
