#pragma once
// Server-side outages for the tests of lost connections.
#include "TestSupport.h"

namespace testsupport {

// Ends the server process of another connection as a server restart does
// ("terminating connection due to administrator command") and waits until
// it is gone, so the other connection's next call finds it closed.
inline void TerminateBackend(db::Connection& admin, const QVariant& pid) {
  admin.query("SELECT pg_terminate_backend(?, 5000)", {pid});
}

// The database refuses new connections while this lives, as a server that
// is still restarting does; connections already open go on.
class RefusedConnections {
 public:
  explicit RefusedConnections(const QString& database) : database_(database) {
    admin_.open(ConnStr(QStringLiteral("postgres")));
    admin_.exec(QStringLiteral("ALTER DATABASE \"%1\" WITH ALLOW_CONNECTIONS false").arg(database_));
  }
  ~RefusedConnections() {
    try {
      admin_.exec(QStringLiteral("ALTER DATABASE \"%1\" WITH ALLOW_CONNECTIONS true").arg(database_));
    } catch (const db::DbError&) {
    }
  }
  RefusedConnections(const RefusedConnections&) = delete;
  RefusedConnections& operator=(const RefusedConnections&) = delete;

 private:
  db::Connection admin_;
  QString database_;
};

}  // namespace testsupport
