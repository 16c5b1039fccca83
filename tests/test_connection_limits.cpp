// The client's own limits on the database connection: a server that stops
// answering is given up after the call's time-out plus a margin, a
// connection the server closed is opened again before the next call, and a
// transaction lost before its COMMIT is run once more.
#include "ConnectionOutage.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDriver>
#include <gtest/gtest.h>
#include <libpq-fe.h>

using testsupport::RefusedConnections;
using testsupport::StoppedProcess;
using testsupport::TerminateBackend;
using testsupport::TempDir;
using testsupport::TestDatabase;

namespace {

// A call given up with noAnswer was ended by its own deadline (time-out plus
// the client's margin), which shut its socket; the connection's keep-alives
// (idle 10 s, then 3 probes 5 s apart) would report a lost link without it.

int BackendPid(db::Connection& c, int timeoutSec = db::kDefaultTimeoutSec) {
  return c.query("SELECT pg_backend_pid()", {}, timeoutSec).rows[0][0].toInt();
}

// A server of the test's own, which it may restart while others' tests go on.
class OwnServer {
 public:
  OwnServer() : dir_(dirs_.file("pg")) {
    // The server's own account must reach its folder.
    QFile::setPermissions(dirs_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadOther | QFileDevice::ExeOther);
    // A port found free may be taken by another test's server before ours
    // binds it: then another one.
    for (int attempt = 1;; ++attempt) {
      port_ = QString::fromLatin1(pgScript({"free-port"})).trimmed();
      try {
        pgScript({"start", "--throwaway", dir_, port_});
        return;
      } catch (const std::runtime_error&) {
        if (attempt == 5) throw;
        pgScript({"stop", dir_});
      }
    }
  }
  ~OwnServer() {
    try {
      pgScript({"stop", dir_});
    } catch (...) {
    }
  }
  void restart() {
    pgScript({"stop", dir_});
    pgScript({"start", "--throwaway", dir_, port_});
  }
  QString connStr() const {
    return QStringLiteral("Data Source=127.0.0.1,%1;Initial Catalog=postgres;User ID=postgres;Password=%2")
        .arg(port_, password_);
  }

 private:
  QByteArray pgScript(const QStringList& args) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SELVO_PG_PASSWORD", password_);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SELVO_SOURCE_DIR "/scripts/pg.sh"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
      throw std::runtime_error("pg.sh " + args.join(' ').toStdString() + ": " + p.readAllStandardError().toStdString());
    return p.readAllStandardOutput();
  }

  TempDir dirs_;
  QString dir_;
  QString port_;
  QString password_ = QStringLiteral("restart-test");
};

int Count(db::Connection& c, const QString& table) {
  return c.query("SELECT count(*) FROM " + table).rows[0][0].toInt();
}

}  // namespace

TEST(ConnectionLimits, KeepAlivesAndConnectTimeoutAreSet) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  db::Connection c;
  c.open(t.connStr());
  PGconn* pg = *static_cast<PGconn* const*>(c.handle().driver()->handle().data());
  const QStringList wanted = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval",
                              "keepalives_count", "tcp_user_timeout"};
  QStringList set;
  PQconninfoOption* options = PQconninfo(pg);
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (o->val && wanted.contains(o->keyword)) set << QString("%1=%2").arg(o->keyword, o->val);
  PQconninfoFree(options);
  EXPECT_EQ(set, QStringList({"connect_timeout=10", "keepalives=1", "keepalives_idle=10", "keepalives_interval=5",
                              "keepalives_count=3", "tcp_user_timeout=30000"}));
}

TEST(ConnectionLimits, AServerThatStopsAnsweringIsGivenUpAfterTheTimeoutAndMargin) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  db::Connection c;
  c.open(t.connStr());
  const int pid = BackendPid(c, 2);
  StoppedProcess stop(pid);
  ASSERT_TRUE(stop.stopped()) << "the test cannot stop the server's process";
  QElapsedTimer clock;
  clock.start();
  try {
    c.query("SELECT 1", {}, 2);
    FAIL() << "a stopped server answered";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.text(), "Veritabanı bağlantısı koptu: sunucu 7 saniye içinde yanıt vermedi.");
    EXPECT_TRUE(e.linkLost);
    EXPECT_TRUE(e.noAnswer);
  }
  // Not before the time-out and margin (a bound no load can break).
  EXPECT_GE(clock.elapsed(), (2 + db::kClientMarginSec) * 1000);
  // The next call opens a new connection, while the old process still sleeps.
  EXPECT_NE(BackendPid(c), pid);
  EXPECT_EQ(c.query("SELECT 41 + 1").rows[0][0].toInt(), 42);
}

TEST(ConnectionLimits, ACopyIsBoundedAndReportedLikeAnyOther) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  db::Connection c;
  c.open(t.connStr());
  c.exec("CREATE TEMPORARY TABLE copied (a text)");
  const auto lines = [](int count) {
    return [count](const db::Connection::CopyPut& put) {
      for (int i = 0; i < count; ++i) put("satır\n");
    };
  };
  c.copyIn("COPY copied FROM STDIN", lines(3), 2);
  EXPECT_EQ(Count(c, "copied"), 3);
  // The data reach the server byte for byte, in whatever pieces they are
  // put: one bytea holding a zero byte and 0xFF, in the binary format.
  c.exec("CREATE TEMPORARY TABLE copied_bytes (b bytea)");
  c.copyIn("COPY copied_bytes FROM STDIN (FORMAT binary)", [](const db::Connection::CopyPut& put) {
    put(QByteArray("PGCOPY\n\xFF\r\n\0", 11));
    put(QByteArray(8, '\0'));                 // no flags, no header extension
    put(QByteArray("\0\x01\0\0\0\x03", 6));  // one field of three bytes
    put(QByteArray("\0", 1));
    put(QByteArray("\x01\xFF", 2));
    put(QByteArray("\xFF\xFF", 2));  // the end of the rows
  }, 2);
  EXPECT_EQ(testsupport::Rows(c, "SELECT encode(b, 'hex') FROM copied_bytes"), QStringList({"0001ff"}));
  // The server's error, the link kept.
  try {
    c.copyIn("COPY copied FROM STDIN (FORMAT binary)", lines(1), 2);
    FAIL() << "bad COPY data passed";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.text(), "COPY file signature not recognized");
    EXPECT_FALSE(e.linkLost);
  }
  // The writer's own error ends the COPY and comes through as it is.
  try {
    c.copyIn("COPY copied FROM STDIN", [](const db::Connection::CopyPut& put) {
      put("yarım\n");
      throw std::runtime_error("okunamadı");
    }, 2);
    FAIL() << "the writer's error was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "okunamadı");
  }
  EXPECT_EQ(Count(c, "copied"), 3);
  // The server process stops while the data flow: the sending waits for
  // room on the socket until the deadline ends it.
  const int pid = BackendPid(c, 2);
  std::unique_ptr<StoppedProcess> stop;
  try {
    c.copyIn("COPY copied FROM STDIN", [&](const db::Connection::CopyPut& put) {
      const QByteArray block = QByteArray(1 << 20, 'x') + '\n';
      put(block);
      stop = std::make_unique<StoppedProcess>(pid);
      ASSERT_TRUE(stop->stopped()) << "the test cannot stop the server's process";
      for (int i = 0; i < 1024; ++i) put(block);
    }, 2);
    FAIL() << "a stopped server took a GB";
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.linkLost) << e.what();
    EXPECT_TRUE(e.noAnswer) << e.what();
  }
  stop.reset();
  EXPECT_EQ(c.query("SELECT 41 + 1").rows[0][0].toInt(), 42);
}

TEST(ConnectionLimits, ASilentServerInsideATransactionIsNotAskedTwice) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  t.conn().exec("CREATE TABLE silent (a int)");
  db::Connection c;
  c.open(t.connStr());
  int runs = 0;
  std::unique_ptr<StoppedProcess> stop;
  try {
    c.transaction([&] {
      ++runs;
      c.exec("INSERT INTO silent VALUES (1)", 1);
      stop = std::make_unique<StoppedProcess>(BackendPid(c, 1));
      c.exec("INSERT INTO silent VALUES (2)", 1);
    });
    FAIL() << "a stopped server answered";
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.noAnswer) << e.what();
  }
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(c.inTransaction());
  stop.reset();
  EXPECT_EQ(Count(c, "silent"), 0);
}

TEST(ConnectionLimits, EveryKindOfCallWorksOnAConnectionTheServerClosedWhileIdle) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  t.conn().exec(R"(CREATE TABLE idle (a int);
    CREATE FUNCTION idle_add("@A" int) RETURNS void LANGUAGE sql AS $$ INSERT INTO idle VALUES ("@A") $$)");
  const std::vector<std::pair<const char*, std::function<void(db::Connection&)>>> calls = {
      {"exec", [](db::Connection& c) { c.exec("INSERT INTO idle VALUES (1)"); }},
      {"query", [](db::Connection& c) { c.query("INSERT INTO idle VALUES (1)"); }},
      {"query with values", [](db::Connection& c) { c.query("INSERT INTO idle VALUES (?)", {1}); }},
      {"procedure", [](db::Connection& c) { c.callProc("IDLE_ADD", {{"@A", 1}}); }},
      {"new time-out", [](db::Connection& c) { c.exec("INSERT INTO idle VALUES (1)", 7); }},
      {"begin and commit",
       [](db::Connection& c) {
         c.begin();
         c.exec("INSERT INTO idle VALUES (1)");
         c.commit();
       }},
      {"transaction", [](db::Connection& c) { c.transaction([&] { c.exec("INSERT INTO idle VALUES (1)"); }); }},
      {"copy", [](db::Connection& c) { c.copyIn("COPY idle FROM STDIN", [](const auto& put) { put("1\n"); }); }},
  };
  db::Connection c;
  c.open(t.connStr());
  int expected = 0;
  for (const auto& [kind, call] : calls) {
    TerminateBackend(t.conn(), BackendPid(c));
    EXPECT_NO_THROW(call(c)) << kind;
    EXPECT_EQ(Count(t.conn(), "idle"), ++expected) << kind;  // once, not twice
  }
}

TEST(ConnectionLimits, ALinkLostInsideATransactionIsReportedAndNothingGoesOnOutsideIt) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  t.conn().exec("CREATE TABLE half (a int)");
  db::Connection c;
  c.open(t.connStr());
  c.begin();
  c.exec("INSERT INTO half VALUES (1)");
  TerminateBackend(t.conn(), BackendPid(c));
  try {
    c.exec("INSERT INTO half VALUES (2)");
    FAIL() << "the second half ran without the first";
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.text().startsWith("Veritabanı bağlantısı koptu: ")) << e.what();
    EXPECT_TRUE(e.linkLost);
  }
  EXPECT_FALSE(c.inTransaction());
  // Its remaining statements never run on their own.
  EXPECT_THROW(c.exec("INSERT INTO half VALUES (3)"), db::DbError);
  EXPECT_NO_THROW(c.rollback());  // nothing left to roll back
  EXPECT_EQ(Count(c, "half"), 0);
  c.begin();
  c.exec("INSERT INTO half VALUES (4)");
  c.commit();
  EXPECT_EQ(Count(c, "half"), 1);
}

TEST(ConnectionLimits, ATransactionLostBeforeItsCommitRunsOnceMore) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  t.conn().exec("CREATE TABLE twice (a int)");
  db::Connection c;
  c.open(t.connStr());
  int runs = 0;
  c.transaction([&] {
    ++runs;
    c.exec("INSERT INTO twice VALUES (1)");
    if (runs == 1) TerminateBackend(t.conn(), BackendPid(c));
    c.exec("INSERT INTO twice VALUES (2)");
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(Count(t.conn(), "twice"), 2);
  EXPECT_FALSE(c.inTransaction());
}

TEST(ConnectionLimits, ATransactionIsNotRunAgainAfterAServerErrorOrALinkLostDuringItsCommit) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  // A row with a = 0 ends its own server process when the transaction commits.
  t.conn().exec(R"(CREATE TABLE once (a int);
    CREATE FUNCTION end_self() RETURNS trigger LANGUAGE plpgsql AS $$
      BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(1); RETURN NULL; END $$;
    CREATE CONSTRAINT TRIGGER end_self AFTER INSERT ON once DEFERRABLE INITIALLY DEFERRED
      FOR EACH ROW WHEN (NEW.a = 0) EXECUTE FUNCTION end_self())");
  db::Connection c;
  c.open(t.connStr());
  struct Case {
    const char* name;
    const char* statement;
    bool linkLost;
  };
  for (const Case& k : {Case{"server error", "SELECT 1 / 0", false},
                        Case{"lost during commit", "INSERT INTO once VALUES (0)", true}}) {
    int runs = 0;
    try {
      c.transaction([&] {
        ++runs;
        c.exec("INSERT INTO once VALUES (1)");
        c.exec(k.statement);
      });
      ADD_FAILURE() << k.name << ": no error";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.linkLost, k.linkLost) << k.name << ": " << e.what();
    }
    EXPECT_EQ(runs, 1) << k.name;
    EXPECT_FALSE(c.inTransaction()) << k.name;
    EXPECT_EQ(Count(c, "once"), 0) << k.name;
  }
}

TEST(ConnectionLimits, AFailedReopenIsReportedAsTheLostLinkAndTheNextCallWorks) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  db::Connection c;
  c.open(t.connStr());
  {
    RefusedConnections refused(t.name());
    TerminateBackend(t.conn(), BackendPid(c));
    try {
      c.query("SELECT 1");
      FAIL() << "a refused connection worked";
    } catch (const db::DbError& e) {
      EXPECT_TRUE(e.text().startsWith("Veritabanı bağlantısı koptu: ")) << e.what();
      EXPECT_TRUE(e.text().contains("not currently accepting connections")) << e.what();
      EXPECT_FALSE(e.text().contains(u'\n')) << e.what();
      EXPECT_TRUE(e.linkLost);
    }
  }
  EXPECT_EQ(c.query("SELECT 41 + 1").rows[0][0].toInt(), 42);
}

TEST(ConnectionLimits, TheFirstCallAndTheFirstSaveAfterAServerRestartWork) {
  REQUIRE_TEST_SERVER();
  OwnServer server;
  db::Connection reader, editor;
  reader.open(server.connStr());
  editor.open(server.connStr());
  editor.exec("CREATE TABLE saved (a int)");
  server.restart();
  EXPECT_EQ(reader.query("SELECT 41 + 1").rows[0][0].toInt(), 42);
  editor.transaction([&] { editor.exec("INSERT INTO saved VALUES (1)"); });
  EXPECT_EQ(Count(reader, "saved"), 1);
}

namespace {

// Qt's warnings while it lives.
class WarningLog {
 public:
  WarningLog() {
    lines().clear();
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
      lines() << text;
    });
  }
  ~WarningLog() { qInstallMessageHandler(previous_); }
  static QStringList& lines() {
    static QStringList l;
    return l;
  }

 private:
  QtMessageHandler previous_;
};

}  // namespace

TEST(ConnectionLimits, AStatementThatFailedInATransactionIsFreedWhenItEnds) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  t.conn().exec("CREATE TABLE kept (a int)");
  db::Connection c;
  c.open(t.connStr());
  WarningLog log;
  for (const bool inTransaction : {false, true}) {
    if (inTransaction) c.begin();
    c.query("INSERT INTO kept VALUES (?)", {1});
    EXPECT_THROW(c.query("SELECT 1 / ?", {0}), db::DbError);
    if (inTransaction) c.rollback();
    EXPECT_EQ(c.query("SELECT count(*) FROM pg_prepared_statements").rows[0][0].toInt(), 0) << inTransaction;
  }
  EXPECT_EQ(Count(c, "kept"), 1);
  EXPECT_EQ(log.lines().join('\n').toStdString(), "");
}
