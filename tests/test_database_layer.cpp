// The database layer: connection strings, procedure calls by name, error
// texts, time and the reopening of a lost connection (more in
// test_connection_limits.cpp).
#include "TestSupport.h"

#include <QDateTime>
#include <gtest/gtest.h>

using testsupport::ConnStr;
using testsupport::TestDatabase;

TEST(ConnectionString, ParsesTheAdoForm) {
  const auto p = db::parseConnectionString(
      "Provider=SQLOLEDB.1;Password=\"pa;ss\";Persist Security Info=True;User ID=sa;"
      "Initial Catalog=TELMA_VTB;Data Source=10.1.2.3,1450;Application Name=KASA1");
  EXPECT_EQ(p.host, "10.1.2.3");
  EXPECT_EQ(p.port, 1450);
  EXPECT_EQ(p.database, "TELMA_VTB");
  EXPECT_EQ(p.user, "sa");
  EXPECT_EQ(p.password, "pa;ss");
  EXPECT_EQ(p.applicationName, "KASA1");
  const auto local = db::parseConnectionString("Data Source=(local);Initial Catalog=master");
  EXPECT_EQ(local.host, "localhost");
  EXPECT_EQ(local.port, 5432);
}

// Each string must throw DbError, not yield empty fields: the empty string, a pair with an empty
// value and no catalog, a port that is not a number, a part with no "=", and a quote left open.
TEST(ConnectionString, MalformedOrEmptyIsAnError) {
  for (const char* s : {"", ";Application Name=", "Data Source=x,notaport;Initial Catalog=a",
                        "garbage;Initial Catalog=a", "Password=\"open;Initial Catalog=a"})
    EXPECT_THROW(db::parseConnectionString(s), db::DbError) << s;
}

// Only the value of the Initial Catalog pair is replaced, found by its key. "master" inside the
// password or host stays, and the other pairs keep their order and spelling. With no catalog pair,
// one is appended after a semicolon, as the second check shows.
TEST(ConnectionString, WithCatalogKeepsEveryOtherPairAsWritten) {
  // A password or host holding "master" is left alone.
  const QString s = "Provider=SQLOLEDB.1;Password=mastermind;User ID=postgres;Initial Catalog=master;"
                    "Data Source=masterhost,5433";
  EXPECT_EQ(db::withCatalog(s, "TELMA_VTB"),
            "Provider=SQLOLEDB.1;Password=mastermind;User ID=postgres;Initial Catalog=TELMA_VTB;"
            "Data Source=masterhost,5433");
  EXPECT_EQ(db::withCatalog("Data Source=h", "X"), "Data Source=h;Initial Catalog=X");
}

// The first line's severity word and its two blanks are dropped, and so are the CONTEXT, LINE and
// caret lines and the SQLSTATE in parentheses. The severity is matched whatever word names it, so
// "HATA:" is stripped like "ERROR:".
TEST(ErrorText, PrimaryMessageOnly) {
  EXPECT_EQ(db::primaryMessage("ERROR:  HATA : X\nCONTEXT:  PL/pgSQL function f() line 3 at RAISE\n(P0001)"),
            "HATA : X");
  EXPECT_EQ(db::primaryMessage("ERROR:  relation \"x\" does not exist\nLINE 1: select * from x\n"
                               "                      ^\n"),
            "relation \"x\" does not exist");
  // A server speaking another language names the severity in it.
  EXPECT_EQ(db::primaryMessage("HATA:  HATA : Y\nCONTEXT:  PL/pgSQL function f() line 3 at RAISE\n(P0001)"),
            "HATA : Y");
}

// A round trip over awkward passwords: semicolons, both quote kinds, a leading blank and an "=".
// Each is quoted with quoteConnValue and must parse back unchanged, both as written and after
// withCatalog has rewritten the string around it.
TEST(ConnectionString, ValuesReadBackUnchangedAfterTheCatalogIsSet) {
  for (const QString pw : {"plain", "a;b", "\"q\"", "'q'", " lead", "a;\"b", "x\"y", "=eq"}) {
    const QString s = "Provider=SQLOLEDB.1;Password=" + db::quoteConnValue(pw) +
                      ";User ID=u;Initial Catalog=master;Data Source=h";
    EXPECT_EQ(db::parseConnectionString(s).password, pw) << s.toStdString();
    const auto p = db::parseConnectionString(db::withCatalog(s, "TELMA_VTB"));
    EXPECT_EQ(p.password, pw) << s.toStdString();
    EXPECT_EQ(p.database, "TELMA_VTB");
  }
}

// The function declares "@X" while the call passes "@x", so the parameter name is matched
// regardless of letter case. The caller gets the raised message alone, with its "%" unchanged and
// the argument 7 appended by the function.
TEST(Database, ServerErrorReachesTheCallerAsItsOwnText) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  t.conn().exec(R"(CREATE FUNCTION fails("@X" int DEFAULT 1) RETURNS void LANGUAGE plpgsql AS $$
    BEGIN RAISE EXCEPTION USING MESSAGE = 'HATA : 100% bozuk ' || "@X"; END $$)");
  try {
    t.conn().callProc("FAILS", {{"@x", 7}});
    FAIL() << "no error";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.text(), "HATA : 100% bozuk 7");
  }
}

// procParameters lists the names as declared. callProc passes only the named ones, so "@B" takes
// its default of 5. A result column is found by name in any letter case ("a" for A). An unknown
// parameter or procedure throws DbError rather than being ignored.
TEST(Database, CallsByNameWithDefaultsAndRejectsUnknownParameters) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  t.conn().exec(R"(CREATE FUNCTION echo("@A" text, "@B" int DEFAULT 5)
    RETURNS TABLE (A text, B int) LANGUAGE sql AS $$ SELECT "@A", "@B" $$)");
  EXPECT_EQ(t.conn().procParameters("ECHO"), QStringList({"@A", "@B"}));
  auto rs = t.conn().callProc("ECHO", {{"@A", "İşçi"}});
  ASSERT_EQ(rs.size(), 1);
  EXPECT_EQ(rs.value(0, "a").toString(), "İşçi");
  EXPECT_EQ(rs.value(0, "B").toInt(), 5);
  EXPECT_THROW(t.conn().callProc("ECHO", {{"@C", 1}}), db::DbError);
  EXPECT_THROW(t.conn().callProc("NO_SUCH_PROC"), db::DbError);
}

// ALTER DATABASE only affects sessions opened afterwards, hence the new Connection c. The query
// then compares GETDATE with the server's clock in that zone, which must match to the whole second
// (difference 0).
TEST(Database, GetDateIsTheServersLocalTime) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  t.conn().exec(QStringLiteral("ALTER DATABASE \"%1\" SET TimeZone = 'Europe/Istanbul'").arg(t.name()));
  db::Connection c;
  c.open(t.connStr());
  const auto rs = c.query("SELECT current_setting('TimeZone'), "
                          "extract(epoch from (GETDATE() - (now() AT TIME ZONE 'Europe/Istanbul')))::int");
  EXPECT_EQ(rs.rows[0][0].toString(), "Europe/Istanbul");
  EXPECT_EQ(rs.rows[0][1].toInt(), 0);
}

// The Application Name pair appended to the connection string, with its blank and apostrophe, must
// reach the server's application_name unchanged.
TEST(Database, ApplicationNameCarriesTheUserCode) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  db::Connection c;
  c.open(t.connStr() + ";Application Name=KASA O'NE");
  EXPECT_EQ(c.query("SELECT current_setting('application_name')").rows[0][0].toString(), "KASA O'NE");
}

// A connection of its own is used, so that killing its backend leaves t.conn() free to kill it a
// second time.
TEST(Database, ReopensAfterTheLinkWasLost) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  db::Connection c;
  c.open(t.connStr());
  // Lost during a call: the call fails as a lost link, the next one opens again.
  try {
    // The backend ends itself in mid-statement. The error carries the Turkish lost-link prefix
    // before the server's text and is flagged linkLost, and the next query succeeds on a new link.
    c.query("SELECT pg_terminate_backend(pg_backend_pid())");
    FAIL() << "no error";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.text(), "Veritabanı bağlantısı koptu: terminating connection due to administrator command");
    EXPECT_TRUE(e.linkLost);
  }
  EXPECT_EQ(c.query("SELECT 41 + 1").rows[0][0].toInt(), 42);
  // Closed by the server between calls (a restart): the next call does not
  // notice.
  const int pid = c.query("SELECT pg_backend_pid()").rows[0][0].toInt();
  // This time the backend is ended from another connection, which waits up to 5000 ms for it. The
  // next call on c reopens without the caller seeing any error.
  t.conn().query("SELECT pg_terminate_backend(?, 5000)", {pid});
  EXPECT_EQ(c.query("SELECT 41 + 1").rows[0][0].toInt(), 42);
}

// The third argument is a per-call statement timeout in seconds, so 1 s fails the 2 s sleep. A
// call without it runs under the default, read back as "30s". 600000 s reads back as "10000min".
TEST(Database, StatementTimeoutIsPerCall) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  EXPECT_THROW(t.conn().query("SELECT pg_sleep(2)", {}, 1), db::DbError);
  EXPECT_NO_THROW(t.conn().query("SELECT pg_sleep(0.1)"));
  EXPECT_EQ(t.conn().query("SHOW statement_timeout").rows[0][0].toString(), "30s");
  // A time-out set inside a transaction that is rolled back is set again.
  t.conn().begin();
  t.conn().query("SELECT 1", {}, 600000);
  t.conn().rollback();
  EXPECT_EQ(t.conn().query("SHOW statement_timeout", {}, 600000).rows[0][0].toString(), "10000min");
  // So is one set inside a transaction whose commit fails.
  t.conn().exec("CREATE TEMP TABLE once (a int UNIQUE DEFERRABLE INITIALLY DEFERRED)");
  // The deferred UNIQUE check lets the duplicate insert through and fails only at commit. After
  // that failed commit, a call asking for 5 s must see "5s" in force again.
  t.conn().begin();
  t.conn().exec("INSERT INTO once VALUES (1), (1)", 5);
  EXPECT_THROW(t.conn().commit(), db::DbError);
  EXPECT_EQ(t.conn().query("SHOW statement_timeout", {}, 5).rows[0][0].toString(), "5s");
}

// A failed statement inside a transaction leaves it aborted. rollback must end it, undo the insert
// (count 0) and leave the 5 s timeout applied on the next call.
TEST(Database, RollbackAfterAFailedStatementLeavesTheConnectionUsable) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  db::Connection& c = t.conn();
  c.exec("CREATE TABLE rb (a int)");
  c.query("SELECT 1", {}, 5);  // a time-out other than the one the next calls set
  c.begin();
  c.exec("INSERT INTO rb VALUES (1)");
  EXPECT_THROW(c.exec("SELECT 1 / 0"), db::DbError);
  c.rollback();
  EXPECT_FALSE(c.inTransaction());
  EXPECT_EQ(c.query("SELECT count(*) FROM rb").rows[0][0].toInt(), 0);
  EXPECT_EQ(c.query("SHOW statement_timeout", {}, 5).rows[0][0].toString(), "5s");
}
