// Sample data for the demo installation: registers 1 to 3 where missing, and
// when the company database holds no receipt of today, a day of receipts with
// their Z reports, so the transaction folder fills on the first timer pass.
// The connection comes from the settings file next to the program (no
// password on the command line). Used by scripts/run.sh.
//
//   selvo_seed <program folder>
#include "DemoReceipts.h"
#include "platform/Database.h"
#include "settings/SettingsStore.h"
#include "untGeneral.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: selvo_seed <program folder>\n");
    return 2;
  }
  SetApplicationFolder(app.arguments()[1]);
  try {
    db::Connection conn;
    conn.open(settings::ConnStr());
    conn.exec(QStringLiteral(
        "INSERT INTO SERVER_CASHREGISTER (SERVERCOMPANYID, CASHREGISTERNO, REGISTERCODE, STATUS, ISDELETED, ISPASSIVE) "
        "SELECT 1, g, 'DEMO' || lpad(g::text, 6, '0'), 1, false, false FROM generate_series(1, 3) g "
        "WHERE NOT EXISTS (SELECT 1 FROM SERVER_CASHREGISTER R WHERE R.CASHREGISTERNO = g)"));
    const QDate today = QDate::currentDate();
    const bool hasToday = !conn.query(QStringLiteral("SELECT 1 FROM BELGE WHERE Tarih >= ? AND Tarih < ?::date + 1 "
                                                     "LIMIT 1"), {today, today}).isEmpty();
    if (!hasToday) {
      InsertDemoReceipts(conn, 3, 40, today, true);
      std::printf("Sample receipts of %s added for registers 1 to 3\n", qPrintable(today.toString("dd.MM.yyyy")));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
