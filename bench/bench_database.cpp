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
  const double driver = bench::secondsOf([&] {
    for (int i = 0; i < kCalls; ++i) {
      QSqlQuery q(c.handle());
      q.setForwardOnly(true);
      q.exec(QStringLiteral("SELECT 1"));
      q.next();
    }
  });
  const double layer = bench::secondsOf([&] {
    for (int i = 0; i < kCalls; ++i) c.query(QStringLiteral("SELECT 1"));
  });
  bench::report("database: driver alone, per call", driver / kCalls * 1e6, "us");
  bench::report("database: through the layer, per call", layer / kCalls * 1e6, "us");
  bench::report("database: layer / driver", layer / driver, "x");
  constexpr int kDeadlines = 200000;
  const double deadlines = bench::secondsOf([&] {
    for (int i = 0; i < kDeadlines; ++i) db::CallDeadline d(0, std::chrono::seconds(35));
  });
  bench::report("database: the client deadline alone, per call", deadlines / kDeadlines * 1e6, "us");
}
