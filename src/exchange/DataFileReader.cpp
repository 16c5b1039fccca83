#include "exchange/DataFileReader.h"

#include "exchange/ImportTriggers.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exchange {
namespace {

[[noreturn]] void fail(const QString& text) { throw DataFileError(text.toStdString()); }

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

}  // namespace

QString LoadErrorText(const QString& path, const QString& reason) {
  return path + QStringLiteral(" İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :") + reason;
}

QByteArray ReadDataFile(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  // O_NONBLOCK: a pipe put in the file's place must not stall the open.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) fail(NotARegularFileText(name));
    fail(LoadErrorText(path, QStringLiteral("DOSYA AÇILAMADI: ") + systemText(error)));
  }
  const Descriptor guard{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(LoadErrorText(path, QStringLiteral("DOSYA OKUNAMADI: ") + systemText(errno)));
  if (!S_ISREG(st.st_mode)) fail(NotARegularFileText(name));
  const auto tooLarge = [&] {
    fail(LoadErrorText(path, QStringLiteral("DOSYA ÇOK BÜYÜK; EN ÇOK %1 BAYT OLABİLİR").arg(kMaxDataFileBytes)));
  };
  if (st.st_size > kMaxDataFileBytes) tooLarge();

  // Read to the end in one pass: a file still growing is taken as far as it
  // had come.
  QByteArray bytes;
  bytes.resize(qsizetype(st.st_size) + 1);
  qsizetype filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (filled > kMaxDataFileBytes) tooLarge();
      bytes.resize(std::min<qsizetype>(bytes.size() * 2, kMaxDataFileBytes + 1));
    }
    const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(LoadErrorText(path, QStringLiteral("DOSYA OKUNAMADI: ") + systemText(errno)));
    }
    if (n == 0) break;
    filled += n;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace exchange
