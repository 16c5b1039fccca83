#pragma once
// Reads a data file for its import: the program opens the file itself and
// stages the very bytes it read, so nothing the server's account
// could reach through a link ever takes the file's place.
#include "platform/FileLayer.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <sys/stat.h>

namespace exchange {

// The most a data file may hold: one import stages no more.
constexpr qint64 kMaxDataFileBytes = (qint64(1) << 30) - 1;

// The longest line (without its LF) a data file may hold; no record comes
// near it. A longer one is refused before anything of it is sent, so no side
// holds more than a bounded chunk, whatever the file's line ends.
constexpr qsizetype kMaxDataLineBytes = qsizetype(64) << 10;

// A data file that could not be read; what() is the Turkish text (UTF-8).
struct DataFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An opened data file, read once from start to end in pieces. The path is
// opened without following a link in its last component and the opened
// descriptor is checked to be a regular file. Throws DataFileError: a link
// or no regular file gives NotARegularFileText of the file's name; a file
// that cannot be opened or read, or is larger than kMaxDataFileBytes, gives
// the load-error text naming the path. A file that changed while it was read
// (fewer or more bytes than its size at open, or a size, change time or
// inode at the end that differ from those at open, on the descriptor or
// under the path) gives the load-error text ChangedWhileReadText: an import
// never takes a mix of two versions.
class DataFileReader {
 public:
  explicit DataFileReader(const QString& path);
  DataFileReader(const DataFileReader&) = delete;
  DataFileReader& operator=(const DataFileReader&) = delete;

  // Appends up to max further bytes to out; false once the end is reached
  // (nothing appended), after the file was found unchanged since its open.
  bool readMore(QByteArray& out, qsizetype max);
  // The size the file had when it was opened.
  qint64 sizeWhenOpened() const { return atOpen_.size; }
  qint64 bytesRead() const { return read_; }
  const QString& path() const { return path_; }

 private:
  [[noreturn]] void tooLarge() const;
  [[noreturn]] void changed() const;
  void checkUnchanged() const;

  QString path_;
  files::Descriptor fd_;
  files::FileStamp atOpen_;
  qint64 read_ = 0;
};

// The file's lines in chunks of about chunkBytes: every chunk but the last
// ends with an LF, so no line is cut (a longer line makes a longer chunk);
// the last one holds what follows the file's last LF, if anything. An empty
// file gives one empty chunk. A line longer than maxLineBytes (without its
// LF) throws DataFileError with LineTooLongText before the chunk holding it
// is given, having read no more than that line's first maxLineBytes + 1
// bytes beyond the chunk.
class LineChunks {
 public:
  LineChunks(DataFileReader& file, qsizetype chunkBytes, qsizetype maxLineBytes = kMaxDataLineBytes);
  // The next chunk into chunk; false when all were given.
  bool next(QByteArray& chunk);

 private:
  [[noreturn]] void lineTooLong(qint64 lineNo) const;
  // Checks the chunk's lines, which start at line linesGiven_ + 1.
  void checkLines(const QByteArray& bytes, bool lastEnds);

  DataFileReader& file_;
  qsizetype chunkBytes_;
  qsizetype maxLineBytes_;
  qint64 linesGiven_ = 0;  // LFs in the chunks given so far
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
// The load error of a file that changed while it was read.
QString ChangedWhileReadText(const QString& path);
// The load error of a line longer than the bound, naming it (from 1).
QString LineTooLongText(const QString& path, qint64 lineNo, qsizetype maxLineBytes = kMaxDataLineBytes);

}  // namespace exchange
