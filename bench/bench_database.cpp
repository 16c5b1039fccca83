// The cost of the database layer's own work on each call (the client-side
// deadline, the look at an idle connection, the result set) against the
// driver alone, on the same connection.
#include "Bench.h"
#include "TestSupport.h"
#include "platform/DatabaseDeadline.h"

#include <QSqlQuery>

BENCH("database: small calls through the layer against the driver alone") {
  testsupport::TestDatabase t;
  db::Connection& c = t.conn();
  constexpr int kCalls = 5000;
  c.query("SELECT 1");  // the time-out is set once, as in a pass
  const qint64 server = c.query("SELECT pg_backend_pid()").rows[0][0].toLongLong();
  const bench::Pairs calls = bench::alternate(
      5, [&] { for (int i = 0; i < kCalls; ++i) c.query(QStringLiteral("SELECT 1")); },
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          QSqlQuery q(c.handle());
          q.setForwardOnly(true);
          q.exec(QStringLiteral("SELECT 1"));
          q.next();
        }
      },
      {server});
  bench::reportPairs("database: per call, ", "layer", "driver", calls, "", "us", 1e6 / kCalls);
  constexpr int kDeadlines = 200000;
  const double deadlines = bench::secondsOf([&] {
    for (int i = 0; i < kDeadlines; ++i) db::CallDeadline d(0, std::chrono::seconds(35));
  });
  bench::report("database: the client deadline alone, per call", deadlines / kDeadlines * 1e6, "us");
}
