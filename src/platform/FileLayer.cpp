#include "platform/FileLayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

QString SystemErrorText(int e) {
  switch (e) {
    case ENOSPC: return QStringLiteral("Diskte boş yer kalmadı");
    case EDQUOT: return QStringLiteral("Disk kotası doldu");
    case EFBIG: return QStringLiteral("Dosya boyu sınırı aşıldı");
    case EACCES:
    case EPERM: return QStringLiteral("Erişim izni yok");
    case ENOENT: return QStringLiteral("Dosya ya da klasör bulunamadı");
    case EROFS: return QStringLiteral("Disk yalnızca okunabilir");
    case EIO: return QStringLiteral("Disk okuma/yazma hatası");
    case EISDIR: return QStringLiteral("Dosya değil, klasör");
    case ELOOP: return QStringLiteral("Dosya değil, sembolik bağlantı");
    case ENAMETOOLONG: return QStringLiteral("Dosya adı çok uzun");
    case EEXIST: return QStringLiteral("Geçici dosya başkası tarafından oluşturuldu");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("Dosya kullanımda");
    case EMFILE:
    case ENFILE: return QStringLiteral("Açık dosya sınırı doldu");
    case ENOMEM: return QStringLiteral("Bellek yetersiz");
    case EINVAL: return QStringLiteral("Düz bir dosya değil");
    case EAGAIN: return QStringLiteral("Dosya sürekli değişiyor");
    default:
      return QStringLiteral("Sistem hatası %1 (%2)").arg(e).arg(QString::fromLocal8Bit(std::strerror(e)));
  }
}

QString FileErrorText(const QString& lead, const QString& shownPath, int e) {
  return lead + QStringLiteral(" Dosya : ") + shownPath + QStringLiteral(" Hata : ") + SystemErrorText(e);
}

int Descriptor::close() {
  if (fd_ < 0) return 0;
  const int rc = ::close(fd_);
  fd_ = -1;
  return rc;
}

int openForReading(const QByteArray& path) {
  return ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

int openRegular(const QByteArray& path, struct stat& st) {
  const int fd = openForReading(path);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

int createFresh(const QByteArray& path, int access, mode_t mode) {
  if (::unlink(path.constData()) != 0 && errno != ENOENT) return -1;
  return ::open(path.constData(), access | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
}

qint64 readAt(int fd, char* buffer, qint64 n, qint64 offset) {
  qint64 got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, buffer + got, size_t(n - got), off_t(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += r;
  }
  return got;
}

QString ReadErrorText(const QString& path, int e) { return FileErrorText(QStringLiteral("Dosya Okunamadı."), path, e); }

QByteArray readFile(const QString& path) {
  const auto fail = [&path](int e) { throw FileError(ReadErrorText(path, e).toStdString()); };
  struct stat st {};
  Descriptor fd(openRegular(QFile::encodeName(path), st));
  if (!fd.valid()) fail(errno);
  if (st.st_size > kMaxReadFileBytes) fail(EFBIG);
  QByteArray bytes;
  // The size at open is a first guess: a file that grows is read on.
  qint64 size = std::max<qint64>(st.st_size, 4096);
  for (qint64 got = 0;;) {
    bytes.resize(qsizetype(std::min(size + 1, kMaxReadFileBytes + 1)));
    const qint64 n = readAt(fd.get(), bytes.data() + got, bytes.size() - got, got);
    if (n < 0) fail(errno);
    got += n;
    if (got > kMaxReadFileBytes) fail(EFBIG);
    if (got < bytes.size()) {
      bytes.truncate(qsizetype(got));
      return bytes;
    }
    size *= 2;
  }
}

bool writeAll(int fd, const char* data, qint64 n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, size_t(n));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    data += w;
    n -= w;
  }
  return true;
}

void syncFolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
  const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
}

void removeQuietly(const QByteArray& path) { (void)::unlink(path.constData()); }

void replaceFile(const QString& path, const QByteArray& bytes, const QString& tempName, int mode) {
  const QByteArray target = QFile::encodeName(path);
  const QByteArray temp = QFile::encodeName(QFileInfo(path).dir().filePath(tempName));
  const auto fail = [&](int e) {
    removeQuietly(temp);
    throw FileError(FileErrorText(QStringLiteral("Dosya Yazılamadı."), path, e).toStdString());
  };
  struct stat old {};
  const bool existed = ::lstat(target.constData(), &old) == 0;
  // A left-over of an earlier try goes; anything else by that name (a
  // folder, another's file) makes the write fail.
  Descriptor fd(createFresh(temp, O_WRONLY, mode >= 0 ? mode & 0777 : 0644));
  if (!fd.valid()) fail(errno);
  // Only an old regular file hands its mode on; a link (whose own mode says
  // nothing) or a new file gets the usual one. A given mode holds whatever
  // the umask says.
  bool ok = mode >= 0 ? ::fchmod(fd.get(), mode & 07777) == 0
                      : !existed || !S_ISREG(old.st_mode) || ::fchmod(fd.get(), old.st_mode & 07777) == 0;
  ok = ok && writeAll(fd.get(), bytes.constData(), bytes.size());
  // Flushed to the disk too, so a power cut cannot leave the renamed file empty.
  ok = ok && ::fsync(fd.get()) == 0;
  const int writeError = errno;
  if (fd.close() != 0 && ok) fail(errno);
  if (!ok) fail(writeError ? writeError : EIO);
  // rename() replaces the target in one step.
  if (::rename(temp.constData(), target.constData()) != 0) fail(errno);
  syncFolderOf(target);
}

}  // namespace files
