#pragma once
// Server-side outages for the tests of lost connections.
#include "TestSupport.h"

#include <csignal>
#include <sys/types.h>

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

// Stops a server process (as a hung server or a dead network looks to its
// client) and lets it go on when resumed, or at the end whatever the test did.
class StoppedProcess {
 public:
  explicit StoppedProcess(int pid) : pid_(pid), stopped_(::kill(pid, SIGSTOP) == 0) {}
  ~StoppedProcess() { resume(); }
  StoppedProcess(const StoppedProcess&) = delete;
  StoppedProcess& operator=(const StoppedProcess&) = delete;
  bool stopped() const { return stopped_; }
  void resume() {
    if (stopped_) ::kill(pid_, SIGCONT);
    stopped_ = false;
  }

 private:
  int pid_;
  bool stopped_;
};

// The server process of the one session of admin's database that is neither
// admin's own nor besides (a window's own connection, say); 0 unless there
// is exactly one.
inline int OtherBackend(db::Connection& admin, int besides) {
  const auto others = admin.query(
      "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND pid NOT IN (pg_backend_pid(), ?)",
      {besides});
  return others.size() == 1 ? others.rows[0][0].toInt() : 0;
}

}  // namespace testsupport
