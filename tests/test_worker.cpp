// The one way every background pass runs: jobs one after the other on a
// thread with its own connection, results back on the GUI thread while their
// context lives, errors into the result.
#include "TestSupport.h"
#include "platform/Database.h"
#include "platform/Worker.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <thread>

using namespace testsupport;

namespace {

struct Result {
  int backend = 0;
  int order = 0;
  bool onWorker = false;
  QString error;
};

// Only a guarded context can be handed back: a raw pointer, taken on a
// worker thread, may name a window freed before it would be guarded again.
template <class P>
concept CanHandBack = requires(P p) { platform::HandBack(p, std::function<void()>{}); };
static_assert(!CanHandBack<QObject*>);
static_assert(!CanHandBack<QTimer*>);
static_assert(CanHandBack<QPointer<QObject>>);
static_assert(CanHandBack<QPointer<QTimer>>);

// Lets every call posted to the GUI thread so far arrive.
bool DeliverHandedBack() {
  bool arrived = false;
  platform::PostToGuiThread([&] { arrived = true; });
  return QTest::qWaitFor([&] { return arrived; }, 10000);
}

}  // namespace

TEST(Worker, JobsRunInOrderOnOneThreadWithItsOwnConnectionAndResultsComeBack) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  const int own = t.conn().query("SELECT pg_backend_pid()").rows[0][0].toInt();
  platform::Worker worker("TestWorker", t.connStr());
  QObject context;
  std::atomic<int> running{0}, overlapped{0};
  QVector<Result> results;
  for (int i = 0; i < 5; ++i) {
    worker.Run<Result>(
        &context,
        [&, i](db::Connection& conn) {
          if (++running > 1) ++overlapped;
          Result r;
          r.backend = conn.query("SELECT pg_backend_pid() FROM pg_sleep(0.02)").rows[0][0].toInt();
          r.order = i;
          r.onWorker = QThread::currentThread() != QCoreApplication::instance()->thread();
          --running;
          return r;
        },
        &Result::error,
        [&](const Result& r) {
          EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
          results << r;
        });
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 5; }, 10000));
  EXPECT_EQ(overlapped, 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(results[i].order, i);
    EXPECT_TRUE(results[i].onWorker);
    EXPECT_NE(results[i].backend, own);
    EXPECT_EQ(results[i].backend, results[0].backend);  // one connection, kept
  }
}

TEST(Worker, AnErrorGoesIntoTheResultAndAGoneContextGetsNothing) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  platform::Worker worker("TestWorker", t.connStr());
  QObject context;
  QString error;
  bool done = false;
  worker.Run<Result>(
      &context, [](db::Connection& conn) -> Result { conn.exec("SELECT no_such_function()"); return {}; },
      &Result::error, [&](const Result& r) { error = r.error, done = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  EXPECT_TRUE(error.contains("no_such_function")) << error.toStdString();

  auto gone = std::make_unique<QObject>();
  bool called = false;
  std::atomic<bool> ran{false};
  worker.Run<Result>(
      gone.get(), [&](db::Connection&) { ran = true; return Result{}; }, &Result::error,
      [&](const Result&) { called = true; });
  gone.reset();
  // A later job's result comes back after it: by then the first one's would
  // have arrived.
  bool later = false;
  worker.Run<Result>(
      &context, [](db::Connection&) { return Result{}; }, &Result::error, [&](const Result&) { later = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 10000));
  EXPECT_TRUE(ran);
  EXPECT_FALSE(called);

  // A connection that cannot be opened is an error of the job, not a crash.
  platform::Worker nowhere("TestWorker", "Data Source=127.0.0.1,1;Initial Catalog=x;User ID=u;Password=p");
  done = false;
  nowhere.Run<Result>(
      &context, [](db::Connection&) { return Result{}; }, &Result::error,
      [&](const Result& r) { error = r.error, done = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
  EXPECT_FALSE(error.isEmpty());
}

// A context freed at any point after a worker thread took its guard gets
// nothing, also when a new object is made at its address meanwhile; a living
// one gets its call.
TEST(Worker, AContextFreedWhileAThreadHoldsItsGuardGetsNothing) {
  enum class FreedWhen { WhileHeld, AfterHandingBack, Never };
  for (const FreedWhen when : {FreedWhen::WhileHeld, FreedWhen::AfterHandingBack, FreedWhen::Never}) {
    SCOPED_TRACE(static_cast<int>(when));
    auto* context = new QTimer;
    QPointer<QTimer> guard(context);
    std::latch held(1), freed(1);
    int called = 0;
    std::thread worker([&, guard] {
      held.count_down();
      if (when == FreedWhen::WhileHeld) freed.wait();
      platform::HandBack(guard, [&] { ++called; });
    });
    held.wait();
    std::unique_ptr<QTimer> newcomer;
    if (when == FreedWhen::WhileHeld) {
      delete context;
      newcomer = std::make_unique<QTimer>();  // often where the old one was
      freed.count_down();
    }
    worker.join();
    if (when == FreedWhen::AfterHandingBack) {
      delete context;
      newcomer = std::make_unique<QTimer>();
    }
    ASSERT_TRUE(DeliverHandedBack());
    EXPECT_EQ(called, when == FreedWhen::Never ? 1 : 0);
    if (when == FreedWhen::Never) delete context;
  }
}
