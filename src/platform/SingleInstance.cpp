#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace instance {
namespace {

QString nameSuffix;

// A real folder (no link) of this user that nobody else may enter.
bool isPrivateFolder(const QByteArray& path, uid_t uid) {
  struct stat st {};
  if (lstat(path.constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

}  // namespace

QString sessionKey(const QString& platformName, const QString& xDisplay, const QString& waylandDisplay) {
  if (platformName == u"wayland" && !waylandDisplay.isEmpty()) return QStringLiteral("wayland:") + waylandDisplay;
  if (!xDisplay.isEmpty()) {
    // ":1", ":1.0" and "unix:1" are one display.
    static const QRegularExpression form(QStringLiteral("^(.*):(\\d+)(\\.\\d+)?$"));
    const auto m = form.match(xDisplay);
    if (!m.hasMatch()) return QStringLiteral("x:") + xDisplay;
    const QString host = m.captured(1) == u"unix" ? QString() : m.captured(1);
    return QStringLiteral("x:") + host + u':' + m.captured(2);
  }
  if (!waylandDisplay.isEmpty()) return QStringLiteral("wayland:") + waylandDisplay;
  return {};
}

QString claimFolder() {
  const uid_t uid = getuid();
  const QByteArray runtime = "/run/user/" + QByteArray::number(uid);
  if (isPrivateFolder(runtime, uid)) return QString::fromLocal8Bit(runtime);
  const QByteArray own = "/tmp/kovantaselvo-" + QByteArray::number(uid);
  mkdir(own.constData(), 0700);  // fails when it exists; checked below
  if (isPrivateFolder(own, uid)) return QString::fromLocal8Bit(own);
  return {};
}

QString claimFileName(const QString& caption) {
  const QString folder = claimFolder();
  if (folder.isEmpty()) return {};
  const QString session =
      sessionKey(QGuiApplication::platformName(), qEnvironmentVariable("DISPLAY"),
                 qEnvironmentVariable("WAYLAND_DISPLAY"));
  const QByteArray hash = QCryptographicHash::hash((caption + u'\n' + session).toUtf8(), QCryptographicHash::Sha1)
                              .toHex()
                              .left(16);
  return folder + QStringLiteral("/TfrmMain-%1%2.lock").arg(QString::fromLatin1(hash), nameSuffix);
}

void setNameSuffix(const QString& suffix) { nameSuffix = suffix; }

namespace {

// The claim file, opened (never through a link; never handed to a child
// process); -1 when there is none.
int openClaimFile(const QString& caption) {
  const QString name = claimFileName(caption);
  if (name.isEmpty()) return -1;
  return ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// A write lock on the whole file, owned by the open file (not the process),
// so two claims conflict even within one process.
struct flock wholeFile(short type) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  return l;
}

}  // namespace

bool isRunning(const QString& caption) {
  const int fd = openClaimFile(caption);
  if (fd < 0) return false;
  struct flock l = wholeFile(F_WRLCK);
  const bool held = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

Claim::Claim(const QString& caption) {
  fd_ = openClaimFile(caption);
  if (fd_ < 0) return;
  struct flock l = wholeFile(F_WRLCK);
  int rc;
  while ((rc = ::fcntl(fd_, F_OFD_SETLK, &l)) != 0 && errno == EINTR) {
  }
  if (rc == 0) {
    state_ = State::Held;
    return;
  }
  state_ = errno == EAGAIN || errno == EACCES ? State::Taken : State::Unavailable;
  ::close(fd_);
  fd_ = -1;
}

Claim::~Claim() { release(); }

void Claim::release() {
  if (fd_ >= 0) ::close(fd_);  // the lock goes with the last descriptor of the open file
  fd_ = -1;
  if (state_ == State::Held) state_ = State::Unavailable;
}

}  // namespace instance
