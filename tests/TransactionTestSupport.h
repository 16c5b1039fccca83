#pragma once
// Shared set-up of the transaction-file tests: a company database with
// registers 1 to 3 (codes KASA000001 ...), the program folder and a
// transaction folder, both named in the settings file.
#include "../tools/DemoReceipts.h"
#include "TestSupport.h"
#include "untGeneral.h"

#include <QDir>
#include <QFileInfo>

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

}  // namespace testsupport
