#pragma once
// Shared set-up of the transaction-file tests: a company database with
// registers 1 to 3 (codes KASA000001 ...), the program folder and a
// transaction folder, both named in the settings file.
#include "../tools/DemoReceipts.h"
#include "TestSupport.h"
#include "untGeneral.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace testsupport {

struct TransactionFixture {
  TempDir appDir;
  TempDir hareketDir;
  std::unique_ptr<TestDatabase> database;

  TransactionFixture() {
    SetApplicationFolder(appDir.path());
    WriteIniValue("DB", "PATHHAREKET", hareketDir.path());
  }
  ~TransactionFixture() { SetApplicationFolder(QString()); }

  db::Connection& conn() {
    if (!database) {
      database = std::make_unique<TestDatabase>();
      database->conn().exec(
          "INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) "
          "VALUES (1, 'KASA000001'), (2, 'KASA000002'), (3, 'KASA000003')");
    }
    return database->conn();
  }
  // Names in the transaction folder, sorted.
  QStringList files() const { return QDir(hareketDir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
  QString path(const QString& name) const { return hareketDir.file(name); }
  QByteArray bytes(const QString& name) const { return ReadBytes(path(name)); }
  // The lines SP_HAREKET_LIST gives, as the file holds them.
  QByteArray expected(const QString& tip, int kasaNo, const QDate& day, bool iadeHr = false) {
    QByteArray out;
    for (const auto& row : conn().callProc("SP_HAREKET_LIST", {{"@TIP", tip}, {"@KASANO", kasaNo},
                                                               {"@TARIH", day}, {"@YMKODEMETIPI", 1},
                                                               {"@IADEHR", iadeHr}}).rows)
      out += row[0].toString().toLatin1() + "\r\n";
    return out.isEmpty() ? out : out + "\r\n";
  }
  // Every line-building call of the day pass waits this long first.
  void slowDown(double seconds) {
    conn().exec("ALTER FUNCTION SP_HAREKET_GUN_LIST(varchar, int[], date, tinyint, boolean) "
                "RENAME TO sp_hareket_gun_list_real");
    conn().exec(QStringLiteral(
        "CREATE FUNCTION SP_HAREKET_GUN_LIST(\"@TIP\" varchar(2) DEFAULT NULL, \"@KASALAR\" int[] DEFAULT NULL, "
        "\"@TARIH\" date DEFAULT NULL, \"@YMKODEMETIPI\" tinyint DEFAULT NULL, \"@IADEHR\" boolean DEFAULT false) "
        "RETURNS TABLE (KASANO int, SATIR bigint, DATA text) LANGUAGE plpgsql AS $f$ BEGIN PERFORM pg_sleep(%1); "
        "RETURN QUERY SELECT * FROM sp_hareket_gun_list_real(\"@TIP\", \"@KASALAR\", \"@TARIH\", \"@YMKODEMETIPI\", "
        "\"@IADEHR\"); END $f$").arg(seconds));
  }
};

// A login of the test server made by its superuser for one test, with what
// `grants` gives it in the test database (CONNECT only when empty), dropped
// with everything it was given at the end.
class TestLogin {
 public:
  TestLogin(const QString& database, const QString& grants) : database_(database) {
    name_ = QStringLiteral("selvo_l_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    password_ = QUuid::createUuid().toString(QUuid::Id128);
    db::Connection admin;
    admin.open(AdminConnStr(database_));
    admin.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(name_, password_));
    if (!grants.isEmpty()) admin.exec(QString(grants).replace(QStringLiteral("<login>"), name_));
  }
  ~TestLogin() {
    try {
      db::Connection admin;
      admin.open(AdminConnStr(database_));
      admin.exec(QStringLiteral("DROP OWNED BY %1").arg(name_));
      admin.exec(QStringLiteral("DROP ROLE %1").arg(name_));
    } catch (...) {
    }
  }
  QString connStr() const {
    return QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1,%2;Initial Catalog=%3;User ID=%4;Password=%5")
        .arg(qEnvironmentVariable("SELVO_TEST_PGHOST"), qEnvironmentVariable("SELVO_TEST_PGPORT"), database_, name_,
             password_);
  }

 private:
  QString database_, name_, password_;
};

// Gates before the day's line-building calls: call n waits while another
// session holds advisory lock (7301, n).
class LineBuildingGates {
 public:
  explicit LineBuildingGates(db::Connection& c) {
    c.exec("CREATE SEQUENCE test_gate_calls");
    c.exec("ALTER FUNCTION SP_HAREKET_GUN_LIST(varchar, int[], date, tinyint, boolean) "
           "RENAME TO sp_hareket_gun_list_gated");
    c.exec("CREATE FUNCTION SP_HAREKET_GUN_LIST(\"@TIP\" varchar(2) DEFAULT NULL, \"@KASALAR\" int[] DEFAULT NULL, "
           "\"@TARIH\" date DEFAULT NULL, \"@YMKODEMETIPI\" tinyint DEFAULT NULL, \"@IADEHR\" boolean DEFAULT false) "
           "RETURNS TABLE (KASANO int, SATIR bigint, DATA text) LANGUAGE plpgsql AS $f$ BEGIN "
           "PERFORM pg_advisory_xact_lock_shared(7301, nextval('test_gate_calls')::int); "
           "RETURN QUERY SELECT * FROM sp_hareket_gun_list_gated(\"@TIP\", \"@KASALAR\", \"@TARIH\", "
           "\"@YMKODEMETIPI\", \"@IADEHR\"); END $f$");
  }
  // Holds gate n for the session of c until released or the session ends.
  static void hold(db::Connection& c, int n) { c.query("SELECT pg_advisory_lock(7301, ?)", {n}); }
  static void release(db::Connection& c, int n) { c.query("SELECT pg_advisory_unlock(7301, ?)", {n}); }
  // True while a call waits at gate n.
  static bool waitingAt(db::Connection& c, int n) {
    return c.query("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND classid = 7301 AND objid::int = ? "
                   "AND NOT granted",
                   {n})
               .rows[0][0]
               .toInt() > 0;
  }
};

}  // namespace testsupport
