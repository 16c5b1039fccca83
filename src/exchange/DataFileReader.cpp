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

DataFileReader::DataFileReader(const QString& path)
    : path_(path), fd_(files::openForReading(QFile::encodeName(path))) {
  const QString name = QFileInfo(path).fileName();
  if (!fd_.valid()) {
    const int error = errno;
    if (error == ELOOP) fail(NotARegularFileText(name));
    fail(LoadErrorText(path, QStringLiteral("DOSYA AÇILAMADI: ") + systemText(error)));
  }
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) fail(LoadErrorText(path, QStringLiteral("DOSYA OKUNAMADI: ") + systemText(errno)));
  if (!S_ISREG(st.st_mode)) fail(NotARegularFileText(name));
  sizeWhenOpened_ = st.st_size;
  if (sizeWhenOpened_ > kMaxDataFileBytes) tooLarge();
}

void DataFileReader::tooLarge() const {
  fail(LoadErrorText(path_, QStringLiteral("DOSYA ÇOK BÜYÜK; EN ÇOK %1 BAYT OLABİLİR").arg(kMaxDataFileBytes)));
}

bool DataFileReader::readMore(QByteArray& out, qsizetype max) {
  // One byte more than the limit allows tells a file that grew past it.
  max = qsizetype(std::min<qint64>(max, kMaxDataFileBytes + 1 - read_));
  const qsizetype filled = out.size();
  out.resize(filled + max);
  const qint64 n = files::readAt(fd_.get(), out.data() + filled, max, read_);
  if (n < 0) {
    const int error = errno;
    out.resize(filled);
    fail(LoadErrorText(path_, QStringLiteral("DOSYA OKUNAMADI: ") + systemText(error)));
  }
  out.resize(filled + n);
  read_ += n;
  if (read_ > kMaxDataFileBytes) tooLarge();
  return n > 0;
}

LineChunks::LineChunks(DataFileReader& file, qsizetype chunkBytes)
    : file_(file), chunkBytes_(std::max<qsizetype>(chunkBytes, 1)) {}

bool LineChunks::next(QByteArray& chunk) {
  if (done_) return false;
  QByteArray bytes = std::exchange(rest_, {});
  bytes.reserve(chunkBytes_);
  while (!atEnd_ && bytes.size() < chunkBytes_) atEnd_ = !file_.readMore(bytes, chunkBytes_ - bytes.size());
  qsizetype lastLf = bytes.lastIndexOf('\n');
  // A line longer than a chunk: read on until its LF or the end.
  while (lastLf < 0 && !atEnd_) {
    const qsizetype from = bytes.size();
    atEnd_ = !file_.readMore(bytes, chunkBytes_);
    if (bytes.indexOf('\n', from) >= 0) lastLf = bytes.lastIndexOf('\n');
  }
  if (atEnd_) {
    // The rest of the file; no empty chunk after the last LF.
    done_ = true;
    if (bytes.isEmpty() && givenAny_) return false;
    chunk = std::move(bytes);
    return true;
  }
  givenAny_ = true;
  rest_ = bytes.mid(lastLf + 1);
  bytes.truncate(lastLf + 1);
  chunk = std::move(bytes);
  return true;
}

QByteArray ReadDataFile(const QString& path) {
  DataFileReader file(path);
  QByteArray bytes;
  bytes.reserve(qsizetype(file.sizeWhenOpened()) + 1);
  while (file.readMore(bytes, qsizetype(1) << 20)) {
  }
  return bytes;
}

}  // namespace exchange
