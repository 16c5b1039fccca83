// The one way every background pass runs: jobs one after the other on a
// thread with its own connection, results back on the GUI thread while their
// context lives, errors into the result.
#include "TestSupport.h"
#include "platform/Database.h"
#include "platform/Worker.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

using namespace testsupport;

namespace {

struct Result {
  int backend = 0;
  int order = 0;
  bool onWorker = false;
  QString error;
};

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
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran.load(); }, 10000));
  QTest::qWait(50);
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
