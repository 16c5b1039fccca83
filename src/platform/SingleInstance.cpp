#include "platform/SingleInstance.h"

#include "platform/FileLayer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace instance {
namespace {

QString nameSuffix;
QString programFolder;
QString runtimeRoot = QStringLiteral("/run/user");
QString sharedRoot = QStringLiteral("/tmp");

enum class Rule {
  Private,   // the user's alone: nobody else may even enter it
  OwnFolder  // the user's, and nobody else may write in it
};

QString modeText(mode_t mode) { return QStringLiteral("%1").arg(uint(mode & 07777), 4, 8, QChar(u'0')); }

// Empty when the folder is fit to hold claims under the rule, else why not.
QString unfit(const QByteArray& path, Rule rule) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return files::SystemErrorText(errno);
  if (S_ISLNK(st.st_mode)) return QStringLiteral("Klasör değil, sembolik bağlantı");
  if (!S_ISDIR(st.st_mode)) return QStringLiteral("Klasör değil");
  if (st.st_uid != ::getuid()) return QStringLiteral("Klasör başka bir kullanıcıya ait");
  const mode_t mode = st.st_mode & 07777;
  if (rule == Rule::Private && (mode & 077) != 0)
    return QStringLiteral("Klasör başkalarına açık (izinler %1)").arg(modeText(mode));
  if (rule == Rule::OwnFolder && (mode & 022) != 0)
    return QStringLiteral("Klasöre başkaları da yazabiliyor (izinler %1)").arg(modeText(mode));
  // The owner's own bits count even where the system would let this user
  // through (root): a folder its owner made read-only is not written.
  if ((mode & 0300) != 0300 || ::access(path.constData(), W_OK | X_OK) != 0)
    return QStringLiteral("Klasör yazılamıyor (izinler %1)").arg(modeText(mode));
  return {};
}

QString trimmed(QString folder) {
  while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
  return folder;
}

// The folders fit for claims, in the order claims are taken; why the others
// are not is added to why.
QStringList claimFolders(QStringList* why) {
  QStringList folders;
  const QString temporary = claimFolder(why);
  if (!temporary.isEmpty()) folders << temporary;
  if (!programFolder.isEmpty()) {
    const QString own = trimmed(programFolder);
    const QString reason = unfit(QFile::encodeName(own), Rule::OwnFolder);
    if (reason.isEmpty())
      folders << own;
    else if (why)
      *why << own + QStringLiteral(" : ") + reason;
  }
  return folders;
}

QString claimName(const QString& caption) {
  const QString session =
      sessionKey(QGuiApplication::platformName(), qEnvironmentVariable("DISPLAY"),
                 qEnvironmentVariable("WAYLAND_DISPLAY"));
  const QByteArray hash = QCryptographicHash::hash((caption + u'\n' + session).toUtf8(), QCryptographicHash::Sha1)
                              .toHex()
                              .left(16);
  return QStringLiteral("TfrmMain-%1%2.lock").arg(QString::fromLatin1(hash), nameSuffix);
}

// The claim file, opened (never through a link; never handed to a child
// process); -1 with errno when it cannot be.
int openClaimFile(const QString& folder, const QString& name) {
  return ::open(QFile::encodeName(folder + u'/' + name).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                0600);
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

QString claimFolder(QStringList* why) {
  const QByteArray uid = QByteArray::number(::getuid());
  const QByteArray runtime = QFile::encodeName(runtimeRoot) + '/' + uid;
  if (unfit(runtime, Rule::Private).isEmpty()) return QFile::decodeName(runtime);
  const QByteArray own = QFile::encodeName(sharedRoot) + "/kovantaselvo-" + uid;
  ::mkdir(own.constData(), 0700);  // fails when it exists; checked below
  const QString reason = unfit(own, Rule::Private);
  if (reason.isEmpty()) return QFile::decodeName(own);
  if (why) *why << QFile::decodeName(own) + QStringLiteral(" : ") + reason;
  return {};
}

void setProgramFolder(const QString& folder) { programFolder = folder; }

QString claimFileName(const QString& caption) {
  const QString folder = claimFolder();
  return folder.isEmpty() ? QString() : folder + u'/' + claimName(caption);
}

void setNameSuffix(const QString& suffix) { nameSuffix = suffix; }

void setClaimRoots(const QString& runtime, const QString& shared) {
  runtimeRoot = runtime.isEmpty() ? QStringLiteral("/run/user") : runtime;
  sharedRoot = shared.isEmpty() ? QStringLiteral("/tmp") : shared;
}

bool isRunning(const QString& caption) {
  const QString name = claimName(caption);
  for (const QString& folder : claimFolders(nullptr)) {
    const files::Descriptor fd(openClaimFile(folder, name));
    if (!fd.valid()) continue;
    struct flock l = wholeFile(F_WRLCK);
    if (::fcntl(fd.get(), F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK) return true;
  }
  return false;
}

Claim::Claim(const QString& caption) {
  const QString name = claimName(caption);
  // Every copy takes the folders in one order, so of copies started together
  // the one that holds the first holds them all.
  for (const QString& folder : claimFolders(&problems_)) {
    const int fd = openClaimFile(folder, name);
    if (fd < 0) {
      problems_ << folder + QStringLiteral(" : ") + files::SystemErrorText(errno);
      continue;
    }
    struct flock l = wholeFile(F_WRLCK);
    int rc;
    while ((rc = ::fcntl(fd, F_OFD_SETLK, &l)) != 0 && errno == EINTR) {
    }
    if (rc == 0) {
      fds_ << fd;
      continue;
    }
    const int e = errno;
    ::close(fd);
    if (e == EAGAIN || e == EACCES) {
      release();
      state_ = State::Taken;
      return;
    }
    problems_ << folder + QStringLiteral(" : ") + files::SystemErrorText(e);
  }
  state_ = fds_.isEmpty() ? State::Unavailable : State::Held;
}

Claim::~Claim() { release(); }

void Claim::release() {
  for (int fd : fds_) ::close(fd);  // the lock goes with the last descriptor of the open file
  fds_.clear();
  if (state_ == State::Held) state_ = State::Unavailable;
}

}  // namespace instance
