#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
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

QString socketName(const QString& caption) {
  const QString folder = claimFolder();
  if (folder.isEmpty()) return {};
  const QString session =
      sessionKey(QGuiApplication::platformName(), qEnvironmentVariable("DISPLAY"),
                 qEnvironmentVariable("WAYLAND_DISPLAY"));
  const QByteArray hash = QCryptographicHash::hash((caption + u'\n' + session).toUtf8(), QCryptographicHash::Sha1)
                              .toHex()
                              .left(16);
  return folder + QStringLiteral("/TfrmMain-%1%2").arg(QString::fromLatin1(hash), nameSuffix);
}

void setNameSuffix(const QString& suffix) { nameSuffix = suffix; }

bool isRunning(const QString& caption) {
  const QString name = socketName(caption);
  if (name.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(name);
  const bool found = socket.waitForConnected(1000);
  socket.abort();
  return found;
}

QLocalServer* claim(const QString& caption) {
  const QString name = socketName(caption);
  if (name.isEmpty()) return nullptr;
  auto* server = new QLocalServer();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(name)) {
    // A socket left behind by a copy that died: nobody answers on it.
    if (!isRunning(caption)) {
      QLocalServer::removeServer(name);
      server->listen(name);
    }
  }
  return server;
}

}  // namespace instance
