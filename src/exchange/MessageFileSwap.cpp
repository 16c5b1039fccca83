// The swap at the heart of a marking and of its repair: the new file takes
// the message file's name while the old file keeps a second name until what
// the partner appended to it meanwhile stands in the new one.
#include "exchange/MessageFileSteps.h"

#include "platform/FileLayer.h"

#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace exchange::filesteps {

namespace {

// A kill of the program must not end it because a lease on a file it marks
// was broken (the kernel then signals SIGIO, which ends a process that does
// not handle it); the lease is checked by polling instead.
void quietLeaseSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa{};
    if (::sigaction(SIGIO, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL) ::signal(SIGIO, SIG_IGN);
  });
}

// A write lease on the new file: whoever opens it waits until it is let go
// (or the kernel's lease-break time passes). False where the file system
// offers none; the marking then goes on without it.
bool takeLease(int fd) {
  quietLeaseSignal();
  return ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
}
void releaseLease(int fd) { (void)::fcntl(fd, F_SETLEASE, F_UNLCK); }

enum class OldFile { Free, Open, Unknown };

// Whether anyone but this program still has the old file open: a write
// lease is granted only on a file nobody else has open.
OldFile oldFileState(int fd) {
  quietLeaseSignal();
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    releaseLease(fd);
    return OldFile::Free;
  }
  return errno == EAGAIN ? OldFile::Open : OldFile::Unknown;
}

QString keepPathFor(const QString& path, qint64 copied, qint64 newEnd, const FileId& id) {
  const QFileInfo fi(path);
  return fi.path() + QStringLiteral("/.~") + fi.fileName() + u'.' + QString::number(copied) + u'.' +
         QString::number(newEnd) + u'.' + QString::number(id.ino) + u'.' + QString::number(id.born) +
         QStringLiteral(".eski");
}

void syncFolder(const QString& path) { files::syncFolderOf(local(path)); }

// Copies what the partner appended to the old file after its first `taken`
// bytes were read to the end of the new one, until nobody has the old file
// open any more. Where that cannot be told, until it stopped growing for a
// few milliseconds; one that someone keeps open without writing (a reader,
// a partner that holds it) is left after 50 ms; in any case after 3 s.
void mergeTail(const QString& path, int oldFd, qint64 taken, int newFd) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto lastGrowth = start;
  const qint64 readBefore = taken;
  QByteArray chunk(1 << 20, Qt::Uninitialized);
  for (int quiet = 0;;) {
    const OldFile state = oldFileState(oldFd);
    qint64 got = 0;
    for (;;) {
      const qint64 n = readAt(oldFd, chunk.data(), chunk.size(), taken);
      if (n < 0) failRead(path, errno);
      if (n == 0) break;
      if (!writeAll(newFd, chunk.constData(), n)) failWrite(path, errno);
      taken += n;
      got += n;
    }
    if (state == OldFile::Free) break;  // nobody can add to it any more
    const auto now = Clock::now();
    if (got > 0) lastGrowth = now;
    quiet = got > 0 ? 0 : quiet + 1;
    if (state == OldFile::Unknown && quiet >= 2) break;
    if (now - lastGrowth > std::chrono::milliseconds(50) || now - start > std::chrono::seconds(3)) break;
    ::usleep(state == OldFile::Open ? 500 : 2000);
  }
  if (taken > readBefore && ::fsync(newFd) != 0) failWrite(path, errno);
}

}  // namespace

FileId fileIdOf(int fd) {
  struct statx sx{};
  FileId id;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) == 0) {
    id.ino = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME) id.born = quint64(sx.stx_btime.tv_sec) * 1000000000ULL + sx.stx_btime.tv_nsec;
  }
  return id;
}

std::optional<KeepName> parseKeepName(const QString& name) {
  if (!name.startsWith(QLatin1String(".~")) || !name.endsWith(QLatin1String(".eski"))) return std::nullopt;
  QStringView rest = QStringView(name).mid(2).chopped(5);
  quint64 numbers[4] = {};
  for (int i = 3; i >= 0; --i) {
    const qsizetype dot = rest.lastIndexOf(u'.');
    if (dot <= 0) return std::nullopt;
    const QStringView digits = rest.mid(dot + 1);
    bool ok = !digits.isEmpty();
    for (QChar c : digits) ok = ok && c >= u'0' && c <= u'9';
    if (ok) numbers[i] = digits.toULongLong(&ok);
    if (!ok) return std::nullopt;
    rest = rest.left(dot);
  }
  return KeepName{rest.toString(), qint64(numbers[0]), qint64(numbers[1]), {numbers[2], numbers[3]}};
}

// Puts the new file (written beside the old one as temp, open as newFd)
// under the old one's name. The old file (open as oldFd, its first `read`
// bytes read) must still be the one read and hold no more; on the last
// attempt bytes added meanwhile are taken over as its tail. What the old
// file holds from `copied` on (up to `read` and beyond) is its tail, copied
// after the new file's end; the new file starts with the old one's first
// `copied` bytes. The old file keeps a second name until its tail is copied
// over, a name that says where the tail starts and where it goes.
Swap swapKeepingTail(const QString& path, int oldFd, const struct stat& st0, qint64 read, qint64 copied,
                     const QString& temp, int newFd, bool lastAttempt, const ReplaceHooks& hooks) {
  const auto step = [&](MarkStep s) {
    if (hooks.at) hooks.at(s);
  };
  const auto dropTemp = [&] {
    releaseLease(newFd);
    removeQuietly(temp);
  };
  struct stat st1{};
  if (::fstat(newFd, &st1) != 0) {
    const int e = errno;
    dropTemp();
    failWrite(path, e);
  }
  const bool leased = takeLease(newFd);
  step(MarkStep::TempWritten);
  if (hooks.beforeRename) hooks.beforeRename();

  // Just before the rename: still the same file, nothing added meanwhile?
  struct stat now{};
  if (::lstat(local(path).constData(), &now) != 0) {
    const int e = errno;
    dropTemp();
    if (e == ENOENT) return Swap::Gone;
    failRead(path, e);
  }
  // A file that only grew is read again, but a partner that keeps
  // appending must not keep it from being marked: the last attempt lets
  // the bytes added meanwhile follow the added line.
  if (now.st_dev != st0.st_dev || now.st_ino != st0.st_ino || now.st_size < read ||
      (now.st_size != read && !lastAttempt)) {
    dropTemp();
    return Swap::Changed;
  }
  step(MarkStep::Checked);
  if (hooks.afterCheck) hooks.afterCheck();

  const QString keep = keepPathFor(path, copied, st1.st_size, fileIdOf(newFd));
  removeQuietly(keep);
  // Where the file system has no hard links the marking goes on without the
  // second name.
  bool kept = ::link(local(path).constData(), local(keep).constData()) == 0;
  if (kept) {
    struct stat k{};
    if (::lstat(local(keep).constData(), &k) != 0 || k.st_ino != st0.st_ino || k.st_dev != st0.st_dev) {
      removeQuietly(keep);  // the name was taken over meanwhile: start again
      dropTemp();
      return Swap::Changed;
    }
  }
  step(MarkStep::Linked);
  if (::rename(local(temp).constData(), local(path).constData()) != 0) {
    const int e = errno;
    if (kept) removeQuietly(keep);
    dropTemp();
    failWrite(path, e);
  }
  syncFolder(path);
  step(MarkStep::Renamed);
  mergeTail(path, oldFd, copied, newFd);
  step(MarkStep::TailMerged);
  if (kept) removeQuietly(keep);
  step(MarkStep::KeepRemoved);
  if (leased) releaseLease(newFd);
  return Swap::Done;
}

// A new file beside the message file, with the old one's owner where this
// user may give it (as root, or the owner itself) and always its group and
// mode. Opened for appending, so bytes are only ever added at its end.
int createTemp(const QString& path, const QString& temp, const struct stat& st0) {
  // A left-over of an earlier, killed attempt (or anything planted under
  // that name) is removed, never written through. An entry that cannot be
  // (a folder) is named in the report: it is what keeps the file unmarked.
  const int tfd = files::createFresh(local(temp), O_RDWR | O_APPEND, 0600);
  if (tfd < 0) failWrite(errno == EISDIR || errno == EEXIST || errno == EPERM ? temp : path, errno);
  (void)::fchown(tfd, st0.st_uid, -1);
  (void)::fchown(tfd, -1, st0.st_gid);
  if (::fchmod(tfd, st0.st_mode & 07777) != 0) {
    const int e = errno;
    ::close(tfd);
    removeQuietly(temp);
    failWrite(path, e);
  }
  return tfd;
}

}  // namespace exchange::filesteps
