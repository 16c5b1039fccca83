#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace instance {
namespace {
QString nameSuffix;
}

void setNameSuffix(const QString& suffix) { nameSuffix = suffix; }

QString socketName(const QString& caption) {
  const QByteArray hash =
      QCryptographicHash::hash(caption.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
  return QStringLiteral("TfrmMain-%1-%2%3")
      .arg(QString::number(getuid()), QString::fromLatin1(hash), nameSuffix);
}

bool isRunning(const QString& caption) {
  QLocalSocket socket;
  socket.connectToServer(socketName(caption));
  const bool found = socket.waitForConnected(1000);
  socket.abort();
  return found;
}

QLocalServer* claim(const QString& caption) {
  const QString name = socketName(caption);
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
