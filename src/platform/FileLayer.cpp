#include "platform/FileLayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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
    case ECONNREFUSED: return QStringLiteral("Bağlantı reddedildi");
    case ECONNRESET: return QStringLiteral("Bağlantı karşı taraftan kesildi");
    case ETIMEDOUT: return QStringLiteral("Bağlantı zaman aşımına uğradı");
    case EHOSTUNREACH: return QStringLiteral("Sunucuya ulaşılamıyor");
    case ENETUNREACH: return QStringLiteral("Ağa ulaşılamıyor");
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

namespace {
qint64 Nanos(const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }
}  // namespace

FileStamp FileStamp::of(const struct stat& st) {
  return {st.st_dev, st.st_ino, qint64(st.st_size), Nanos(st.st_mtim), Nanos(st.st_ctim)};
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

namespace {

// This process's writers number their temporary files one after the other.
std::atomic<unsigned> temporaryNumber{0};

// The stem with "<pid>-<number>" before its extension: ".~A.DAT.yeni"
// becomes ".~A.DAT.4711-3.yeni".
QString OwnName(const QString& stem, unsigned number) {
  const QString own = QString::number(::getpid()) + u'-' + QString::number(number);
  const qsizetype dot = stem.lastIndexOf(u'.');
  if (dot <= 0) return stem + u'.' + own;
  return stem.left(dot + 1) + own + stem.mid(dot);
}

// The folder held by one writer at a time while it checks and renames
// (every writer of a file in it takes it); none where the folder's file
// system has no such lock.
class FolderTurn {
 public:
  explicit FolderTurn(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    fd_.reset(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd_.valid())
      while (::flock(fd_.get(), LOCK_EX) != 0 && errno == EINTR) {
      }
  }  // the lock ends with the descriptor

 private:
  Descriptor fd_;
};

}  // namespace

Replacement::Replacement(const QString& path, const QString& tempStem, int mode) : path_(path) {
  const QFileInfo info(path);
  const QString stem = tempStem.isEmpty() ? QStringLiteral(".~") + info.fileName() + QStringLiteral(".yeni") : tempStem;
  target_ = QFile::encodeName(path);
  struct stat old {};
  existed_ = ::lstat(target_.constData(), &old) == 0;
  if (existed_) old_ = FileStamp::of(old);
  // A file of this writer's own, made exclusively and locked while it is
  // written. The usual name first: a left-over there (a file no writer
  // holds, a link) is removed, never written through; a file another
  // writer holds is left to it and a name with this writer's number taken
  // instead; anything else there (a folder) is in the way and makes the
  // write fail. Writers take turns at this, so none takes a file another
  // has made and not locked yet.
  const mode_t createMode = mode >= 0 ? mode & 0777 : 0644;
  {
    const FolderTurn turn(target_);
    temp_ = QFile::encodeName(info.dir().filePath(stem));
    for (int tries = 0;; ++tries) {
      fd_.reset(::open(temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode));
      if (fd_.valid()) break;
      const int e = errno;
      if (e != EEXIST || tries == 100) {
        temp_.clear();
        fail(e);
      }
      struct stat found {};
      if (::lstat(temp_.constData(), &found) != 0) continue;  // gone meanwhile
      if (S_ISLNK(found.st_mode)) {
        removeQuietly(temp_);
        continue;
      }
      if (!S_ISREG(found.st_mode)) {
        temp_.clear();
        fail(EEXIST);
      }
      Descriptor other(::open(temp_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (other.valid() && ::flock(other.get(), LOCK_EX | LOCK_NB) == 0) {
        removeQuietly(temp_);  // nobody's: a writer's that was ended
        continue;
      }
      temp_ = QFile::encodeName(info.dir().filePath(OwnName(stem, ++temporaryNumber)));
    }
    (void)::flock(fd_.get(), LOCK_EX | LOCK_NB);
  }
  // Only an old regular file hands its mode on; a link (whose own mode says
  // nothing) or a new file gets the usual one. A given mode holds whatever
  // the umask says.
  const bool ok = mode >= 0 ? ::fchmod(fd_.get(), mode & 07777) == 0
                            : !existed_ || !S_ISREG(old.st_mode) || ::fchmod(fd_.get(), old.st_mode & 07777) == 0;
  if (!ok) fail(errno);
}

Replacement::~Replacement() {
  if (done_) return;
  fd_.close();
  if (!temp_.isEmpty()) removeQuietly(temp_);
}

void Replacement::fail(int e) {
  fail(SystemErrorText(e));
}

void Replacement::fail(const QString& cause) {
  done_ = true;
  fd_.close();
  if (!temp_.isEmpty()) removeQuietly(temp_);
  throw FileError((QStringLiteral("Dosya Yazılamadı. Dosya : ") + path_ + QStringLiteral(" Hata : ") + cause)
                      .toStdString());
}

void Replacement::append(const char* data, qint64 n) {
  if (done_) fail(EBADF);
  if (!writeAll(fd_.get(), data, n)) fail(errno ? errno : EIO);
  size_ += n;
}

void Replacement::commit() {
  if (done_) fail(EBADF);
  // Flushed to the disk first, so a power cut cannot leave the renamed file empty.
  if (::fsync(fd_.get()) != 0) fail(errno);
  {
    const FolderTurn turn(target_);
    // Closed (its lock let go) only while no other writer can take it for
    // a left-over.
    if (fd_.close() != 0) fail(errno);
    struct stat now {};
    const bool exists = ::lstat(target_.constData(), &now) == 0;
    const bool same = exists == existed_ && (!exists || FileStamp::of(now) == old_);
    if (!same) fail(kChangedMeanwhileText);
    // rename() replaces the target in one step.
    if (::rename(temp_.constData(), target_.constData()) != 0) fail(errno);
  }
  done_ = true;
  syncFolderOf(target_);
}

void replaceFile(const QString& path, const QByteArray& bytes, const QString& tempStem, int mode) {
  Replacement r(path, tempStem, mode);
  r.append(bytes);
  r.commit();
}

}  // namespace files
