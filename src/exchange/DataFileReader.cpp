/*
 * Opens a data file without following a final link, checks that it is a regular file within the
 * size bound, and reads it from start to end while watching for any change. DataFileReader keeps
 * the stamp taken at open. Once its reads reach the end, it compares that stamp with the
 * descriptor and the path. LineChunks draws on readMore and cuts the bytes at line feeds, carrying
 * what follows the last LF into the next chunk. Every failure leaves through fail as a
 * DataFileError with Turkish text.
 */
#include "exchange/DataFileReader.h"

#include "exchange/ImportTriggers.h"
#include "platform/FileLayer.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace exchange {
namespace {

[[noreturn]] void fail(const QString& text) { throw DataFileError(text.toStdString()); }

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

QString LoadErrorText(const QString& path, const QString& reason) {
  return path + QStringLiteral(" İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :") + reason;
}

QString ChangedWhileReadText(const QString& path) {
  return LoadErrorText(path, QStringLiteral("DOSYA OKUNURKEN DEĞİŞTİ; SONRAKİ GEÇİŞTE YENİDEN ALINACAK"));
}

QString LineTooLongText(const QString& path, qint64 lineNo, qsizetype maxLineBytes) {
  return LoadErrorText(
      path, QStringLiteral("%1. SATIR ÇOK UZUN; BİR SATIR EN ÇOK %2 BAYT OLABİLİR").arg(lineNo).arg(maxLineBytes));
}

DataFileReader::DataFileReader(const QString& path)
    : path_(path), fd_(files::openForReading(QFile::encodeName(path))) {
  const QString name = QFileInfo(path).fileName();
  if (!fd_.valid()) {
    // errno is saved at once, because building the error text could overwrite it.
    const int error = errno;
    // ELOOP is taken as a link in the path's last component and reported as no regular file.
    if (error == ELOOP) fail(NotARegularFileText(name));
    fail(LoadErrorText(path, QStringLiteral("DOSYA AÇILAMADI: ") + systemText(error)));
  }
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) fail(LoadErrorText(path, QStringLiteral("DOSYA OKUNAMADI: ") + systemText(errno)));
  // The type is checked on the descriptor, not the path, so the check concerns the very file that
  // is read.
  if (!S_ISREG(st.st_mode)) fail(NotARegularFileText(name));
  atOpen_ = files::FileStamp::of(st);
  if (atOpen_.size > kMaxDataFileBytes) tooLarge();
}

void DataFileReader::tooLarge() const {
  fail(LoadErrorText(path_, QStringLiteral("DOSYA ÇOK BÜYÜK; EN ÇOK %1 BAYT OLABİLİR").arg(kMaxDataFileBytes)));
}

void DataFileReader::changed() const { fail(ChangedWhileReadText(path_)); }

void DataFileReader::checkUnchanged() const {
  // A file rewritten in place keeps its inode but not its change time; one
  // renamed over it is another inode under the path.
  struct stat now {};
  // read_ short of the size at open means the file shrank before its end was reached.
  if (read_ != atOpen_.size || ::fstat(fd_.get(), &now) != 0 || files::FileStamp::of(now) != atOpen_) changed();
  // lstat, not stat: a link now standing at the path has its own stamp and so counts as a change.
  if (::lstat(QFile::encodeName(path_).constData(), &now) != 0 || files::FileStamp::of(now) != atOpen_) changed();
}

bool DataFileReader::readMore(QByteArray& out, qsizetype max) {
  // One byte more than the file held at open tells a file that grew.
  max = qsizetype(std::min<qint64>(max, atOpen_.size + 1 - read_));
  const qsizetype filled = out.size();
  // The buffer grows first and is shrunk back to what was read, or to its old size on error.
  out.resize(filled + max);
  const qint64 n = files::readAt(fd_.get(), out.data() + filled, max, read_);
  if (n < 0) {
    const int error = errno;
    out.resize(filled);
    fail(LoadErrorText(path_, QStringLiteral("DOSYA OKUNAMADI: ") + systemText(error)));
  }
  out.resize(filled + n);
  read_ += n;
  // Any byte beyond the size at open means the file grew.
  if (read_ > atOpen_.size) changed();
  // Only a read of zero bytes runs the end check, so it runs whenever the end is reached, before
  // false is returned.
  if (n == 0) checkUnchanged();
  return n > 0;
}

LineChunks::LineChunks(DataFileReader& file, qsizetype chunkBytes, qsizetype maxLineBytes)
    : file_(file), chunkBytes_(std::max<qsizetype>(chunkBytes, 1)), maxLineBytes_(std::max<qsizetype>(maxLineBytes, 1)) {}

void LineChunks::lineTooLong(qint64 lineNo) const {
  fail(LineTooLongText(file_.path(), lineNo, maxLineBytes_));
}

void LineChunks::checkLines(const QByteArray& bytes, bool lastEnds) {
  // Counting goes on from earlier chunks, so reported line numbers are file-wide and start at 1.
  qint64 line = linesGiven_;
  qsizetype start = 0;
  for (qsizetype lf; (lf = bytes.indexOf('\n', start)) >= 0; start = lf + 1) {
    ++line;
    // lf - start is the line's length without its LF; a line starting at 0 with its LF at 5 is 5
    // bytes long.
    if (lf - start > maxLineBytes_) lineTooLong(line);
  }
  // Only the last chunk may end without an LF; its tail is one more line, numbered past the LFs
  // counted.
  if (!lastEnds && bytes.size() - start > maxLineBytes_) lineTooLong(line + 1);
  linesGiven_ = line;
}

bool LineChunks::next(QByteArray& chunk) {
  if (done_) return false;
  // The bytes carried over from the previous chunk come first, and rest_ is left empty.
  QByteArray bytes = std::exchange(rest_, {});
  bytes.reserve(chunkBytes_);
  while (!atEnd_ && bytes.size() < chunkBytes_) atEnd_ = !file_.readMore(bytes, chunkBytes_ - bytes.size());
  qsizetype lastLf = bytes.lastIndexOf('\n');
  // A line longer than a chunk: read on until its LF or the end, but never
  // past the longest line allowed.
  while (lastLf < 0 && !atEnd_) {
    // With no LF yet, all of bytes is one line. Testing before each read keeps the long line's
    // bytes read to at most maxLineBytes + 1.
    if (bytes.size() > maxLineBytes_) lineTooLong(linesGiven_ + 1);
    const qsizetype from = bytes.size();
    // With maxLineBytes 100 and 60 bytes held, at most 41 more are read, reaching 101, which the
    // next round refuses.
    atEnd_ = !file_.readMore(bytes, std::min(chunkBytes_, maxLineBytes_ + 1 - bytes.size()));
    // Only the new bytes are searched for an LF; lastIndexOf then finds the last LF anywhere.
    if (bytes.indexOf('\n', from) >= 0) lastLf = bytes.lastIndexOf('\n');
  }
  if (atEnd_) {
    // The rest of the file; no empty chunk after the last LF.
    done_ = true;
    // Empty here only when the previous chunk ended at the file's last LF; an empty file still
    // gives one empty chunk, since givenAny_ is false.
    if (bytes.isEmpty() && givenAny_) return false;
    checkLines(bytes, false);
    chunk = std::move(bytes);
    return true;
  }
  givenAny_ = true;
  // The bytes after the last LF wait for the next call.
  rest_ = bytes.mid(lastLf + 1);
  bytes.truncate(lastLf + 1);
  checkLines(bytes, true);
  chunk = std::move(bytes);
  return true;
}

QByteArray ReadDataFile(const QString& path) {
  DataFileReader file(path);
  QByteArray bytes;
  // One byte over the size at open leaves room for readMore's probe for growth.
  bytes.reserve(qsizetype(file.sizeWhenOpened()) + 1);
  // Reads pieces of 1 MiB until readMore reports the end, which also runs the change check.
  while (file.readMore(bytes, qsizetype(1) << 20)) {
  }
  return bytes;
}

}  // namespace exchange
