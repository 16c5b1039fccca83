/*
 * Creates a new company database from a connection to master, then fills it and records its first
 * company. CreateCompanyDatabase checks the three firm fields and asks for confirmation. It then
 * requires an open connection whose current database is master and runs CREATE DATABASE there. It
 * reopens the same connection on the new catalog, runs the carried script and calls
 * SP_FIRMA_TANIM_INSERT. Last, it writes the script's failure log to DBLOG.TXT and calls the
 * caller's reconnect. CreateFailureText builds the message for a failed create, and
 * SaveCreationScript writes the same script lines to SCRIPT.TXT.
 */
#include "settings/CompanyDatabase.h"

#include "platform/Database.h"
#include "platform/Prompter.h"
#include "platform/TextFile1254.h"
#include "settings/CreationScript.h"
#include "untGeneral.h"

namespace settings {
namespace {

// Step 8's message: our own text first, the server's after it.
QString CreateFailureText(db::Connection& conn, const QString& serverText) {
  bool exists = false;
  try {
    // A lookup that throws leaves exists false, so the message then reads as a plain failure to
    // create rather than as a name already taken.
    exists = !conn.query(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {kCompanyDatabase}).isEmpty();
  } catch (const db::DbError&) {
  }
  const QString lead = exists ? QStringLiteral("%1 veritabanı zaten var.").arg(kCompanyDatabase)
                              : QStringLiteral("%1 Veri Tabanı Oluşturulamadı.!").arg(kCompanyDatabase);
  // Our lead text, then CR LF, then the server's own error text.
  return lead + QStringLiteral("\r\n") + serverText;
}

}  // namespace

bool CreateCompanyDatabase(db::Connection& conn, const FirmInput& firm, QString& connStrField,
                           const std::function<void()>& reconnect) {
  // The comma operator shows the message and then yields false. The fields are checked in the
  // order name, tax office, tax no, so only the first empty one is reported.
  if (firm.name.isEmpty()) return ui::showMessage(QStringLiteral("Lütfen Firma Adı Giriniz")), false;
  if (firm.taxOffice.isEmpty()) return ui::showMessage(QStringLiteral("Lütfen Vergi Dairesini Giriniz")), false;
  if (firm.taxNo.isEmpty()) return ui::showMessage(QStringLiteral("Lütfen Vergi No Giriniz")), false;
  // Declining stops before the connection is touched.
  if (!ui::askYesNoDefaultYes(QStringLiteral("Yeni Bir Firma Açmak İstediğinize Emin misiniz ?"),
                              QStringLiteral("KOVANTA")))
    return false;
  QString log;
  if (!conn.isOpen()) {
    ui::showMessage(QStringLiteral("Lütfen Önce master Veri Tabanına Bağlantı Kurun.!"));
    return false;
  }
  QString current;
  try {
    // A query that throws leaves current empty, which fails the master check below and gives its
    // message.
    current = conn.currentDatabase();
  } catch (const db::DbError&) {
  }
  // The comparison is exact and case-sensitive.
  if (current != QLatin1String("master")) {
    ui::showMessage(QStringLiteral("Yeni Bir firma Açabilmek İçin master Veri Tabanına Bağlantı Kurmalısınız.!"));
    return false;
  }
  try {
    // The name is double-quoted, so the server keeps its case as written.
    conn.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'").arg(kCompanyDatabase));
  } catch (const db::DbError& e) {
    // The existence lookup runs on the same connection, still on master.
    ui::showMessage(CreateFailureText(conn, e.text()));
    return false;
  }
  // The new database is named as the catalog itself; the rest of the
  // string (server, password) is kept exactly.
  const QString newConnStr = db::withCatalog(conn.connectionString(), kCompanyDatabase);
  try {
    // The connection is closed before the new open. When the open fails, it stays closed and
    // connStrField is left as it was.
    conn.close();
    conn.open(newConnStr);
  } catch (const db::DbError& e) {
    ui::showMessage(QStringLiteral("%1 Veri Tabanına Bağlanılamadı.!\r\n%2").arg(kCompanyDatabase, e.text()));
    return false;
  }
  // Failing batches do not stop the steps after this; they only end up in log.
  log = RunCreationScript(conn, CreationScriptLines(), ApplicationFolder());
  // This is set before the procedure call. A caller watching the field therefore already sees the
  // new string if SP_FIRMA_TANIM_INSERT throws.
  connStrField = newConnStr;
  conn.callProc(QStringLiteral("SP_FIRMA_TANIM_INSERT"), {{QStringLiteral("@NAME"), firm.name},
                                                           {QStringLiteral("@TAXOFFICE"), firm.taxOffice},
                                                           {QStringLiteral("@TAXNO"), firm.taxNo}});
  ui::showMessage(QStringLiteral("Yeni Veri Tabanı Oluşturuldu."));
  // The log file is written even when every batch ran and log is empty.
  textfile::writeText(ApplicationFolder() + QStringLiteral("DBLOG.TXT"), log);
  // Reconnect comes last, after the success message and the log file.
  reconnect();
  return true;
}

void SaveCreationScript() {
  // These are the same lines RunCreationScript is given when a database is created.
  textfile::writeLines(ApplicationFolder() + QStringLiteral("SCRIPT.TXT"), CreationScriptLines());
  ui::showMessage(ApplicationFolder() + QStringLiteral("SCRIPT.TXT Kaydedildi."));
}

}  // namespace settings
