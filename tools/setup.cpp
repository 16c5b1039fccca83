// Set-up for a demo installation: creates the company database on a server
// through its "master" database, with the same code the settings window runs,
// and writes the settings file next to the program. Used by scripts/run.sh.
//
//   SELVO_MASTER_CONNSTR=<master connection string> selvo_setup <program folder> <data> <mesaj> <hareket>
//
// The connection string names the program's own login (scripts/run.sh makes
// it: no superuser), which then owns the company database and is written into
// the settings file. It holds a password, so it comes through the
// environment (readable by the owner only), never the command line.
#include "platform/Database.h"
#include "platform/Prompter.h"
#include "platform/TextFile1254.h"
#include "settings/CompanyDatabase.h"
#include "settings/CreationScript.h"
#include "untGeneral.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

// Says yes and prints what the window would show.
class ConsolePrompter : public ui::Prompter {
 public:
  void message(const QString& text, const QString&, ui::Icon) override {
    std::printf("%s\n", qPrintable(text));
  }
  bool ask(const QString& text, const QString&, ui::Icon) override {
    std::printf("%s Evet\n", qPrintable(text));
    return true;
  }
};

void writeIfMissing(const QString& key, const QString& value) {
  QString current;
  ReadIniValue(QStringLiteral("DB"), key, current);
  if (current.isEmpty()) WriteIniValue(QStringLiteral("DB"), key, value);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString masterConnStr = qEnvironmentVariable("SELVO_MASTER_CONNSTR");
  qunsetenv("SELVO_MASTER_CONNSTR");
  if (argc != 5 || masterConnStr.isEmpty()) {
    std::fprintf(stderr,
                 "usage: SELVO_MASTER_CONNSTR=<master connection string> selvo_setup <program folder> <data> <mesaj> "
                 "<hareket>\n");
    return 2;
  }
  QStringList a = app.arguments();
  a.insert(2, masterConnStr);  // the rest keeps its place
  SetApplicationFolder(a[1]);
  ConsolePrompter prompter;
  ui::setPrompter(&prompter);
  try {
    db::Connection conn;
    conn.open(a[2]);
    QString companyConnStr = db::withCatalog(a[2], settings::kCompanyDatabase);
    const bool exists = !conn.query(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"),
                                    {settings::kCompanyDatabase}).isEmpty();
    if (exists) {
      // Made by an earlier version: the carried script (every step of which
      // may run again) brings its tables and procedures up to date.
      db::Connection company;
      company.open(companyConnStr);
      const QString failed = settings::RunCreationScript(company, settings::CreationScriptLines(), a[1] + u'/');
      if (!failed.isEmpty()) {
        textfile::writeText(ApplicationFolder() + QStringLiteral("DBLOG.TXT"), failed);
        std::fprintf(stderr, "The company database could not be brought up to date: see %sDBLOG.TXT\n",
                     qPrintable(ApplicationFolder()));
        return 1;
      }
    } else {
      if (!settings::CreateCompanyDatabase(conn, {QStringLiteral("Demo Market"), QStringLiteral("Merkez"),
                                                  QStringLiteral("1111111111")},
                                           companyConnStr, [] {}))
        return 1;
      const QFileInfo log(QString(a[1]).append(QStringLiteral("/DBLOG.TXT")));
      if (log.size() > 0)
        std::fprintf(stderr, "Some batches of the creation script failed: see %s\n",
                     qPrintable(log.absoluteFilePath()));
      // Two demo registers, so the message list has something to show.
      conn.exec(QStringLiteral("INSERT INTO SERVER_CASHREGISTER (SERVERCOMPANYID, CASHREGISTERNO, REGISTERCODE, "
                               "STATUS, ISDELETED, ISPASSIVE) VALUES (1, 1, 'DEMO000001', 1, false, false), "
                               "(1, 2, 'DEMO000002', 1, false, false)"));
    }
    WriteIniValue(QStringLiteral("DB"), QStringLiteral("CONNSTR"), companyConnStr);
    writeIfMissing(QStringLiteral("PATHDATA"), a[3]);
    writeIfMissing(QStringLiteral("PATHMESAJ"), a[4]);
    writeIfMissing(QStringLiteral("PATHHAREKET"), a[5]);
    writeIfMissing(QStringLiteral("HRTIME"), QStringLiteral("5"));
    writeIfMissing(QStringLiteral("IADEHR"), QStringLiteral("0"));
    writeIfMissing(QStringLiteral("AYARLAR"), QStringLiteral("0"));
    writeIfMissing(QStringLiteral("YMKKREDINO"), QStringLiteral("1"));
    writeIfMissing(QStringLiteral("OTURUMKODU"), QStringLiteral("0"));
    writeIfMissing(QStringLiteral("USERCODE"), QStringLiteral("KovantaSelvo"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
