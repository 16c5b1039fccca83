// A new company database from the carried script: the checks before it, the
// creation itself, the log of failed batches and the saved script.
#include "TestSupport.h"
#include "platform/TextFile1254.h"
#include "settings/CompanyDatabase.h"
#include "settings/CreationScript.h"
#include "untGeneral.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Tells the questions with Yes as their default button apart.
struct CountingPrompter : ScriptedPrompter {
  QStringList defaultYesCaptions;
  // Records the caption, then answers from the same scripted queue as any other question, so a
  // test can tell which questions were shown as default-Yes boxes.
  bool askDefaultYes(const QString& text, const QString& caption, ui::Icon icon) override {
    defaultYesCaptions << caption;
    return ask(text, caption, icon);
  }
};

struct CompanyDbFixture : ::testing::Test {
  TempDir dir;
  CountingPrompter prompter;
  db::Connection conn;
  // Starts as "untouched" so a test can see whether creation wrote the new connection string into
  // it; `reconnects` counts calls of the callback given to creation.
  QString field = "untouched";
  int reconnects = 0;
  // The company database has one name on the server: the tests that make
  // it, or expect it missing, run one at a time (the lock goes with the
  // link), each finding it missing and leaving it so, passed or failed.
  db::Connection companyNameLock;

  CompanyDbFixture() {
    SetApplicationFolder(dir.path());
    if (!ServerAvailable()) return;
    // The lock is taken on a session to "postgres", held for the fixture's lifetime, and waited
    // for up to 600 s, so fixtures in other test processes line up behind it.
    companyNameLock.open(AdminConnStr("postgres"));
    companyNameLock.exec("SELECT pg_advisory_lock(hashtext('TELMA_VTB'))", 600);
    // Dropped on entry too, so a database left by a crashed run does not break this test.
    DropDatabase("TELMA_VTB");
  }
  ~CompanyDbFixture() override {
    SetApplicationFolder(QString());
    if (!ServerAvailable()) return;
    // Closed first: PostgreSQL refuses to drop a database that still has a session on it, and
    // after a successful creation `conn` points at TELMA_VTB.
    conn.close();
    try {
      DropDatabase("TELMA_VTB");
    } catch (const std::exception& e) {
      // Reported as a test failure rather than thrown, since it runs in a destructor.
      ADD_FAILURE() << "TELMA_VTB not dropped: " << e.what();
    }
  }
  bool create(const settings::FirmInput& firm) {
    return settings::CreateCompanyDatabase(conn, firm, field, [this] { ++reconnects; });
  }
};

// Name, tax office, tax number, in that order; the SERVER_COMPANY check below reads them back as
// NAME, TAXOFFICE, TAXNO.
const settings::FirmInput kFirm{"Selvo Gıda", "Kadıköy", "1234567890"};

}  // namespace

// Needs no server: `conn` is never opened. The first three cases stop at an empty field before any
// question. The fourth answers No. The fifth shows that a name of spaces passes the empty check
// and fails only on the missing connection.
TEST_F(CompanyDbFixture, ChecksBeforeAnythingIsCreated) {
  struct Case {
    settings::FirmInput firm;
    std::deque<bool> answers;
    QStringList messages;
  } cases[] = {
      {{"", "a", "b"}, {}, {"Lütfen Firma Adı Giriniz"}},
      {{"a", "", "b"}, {}, {"Lütfen Vergi Dairesini Giriniz"}},
      {{"a", "b", ""}, {}, {"Lütfen Vergi No Giriniz"}},
      {{"a", "b", "c"}, {false}, {}},
      {{"   ", "b", "c"}, {true}, {"Lütfen Önce master Veri Tabanına Bağlantı Kurun.!"}},
  };
  for (auto& c : cases) {
    // Only the messages are reset; questions and captions pile up across cases and are counted
    // after the loop.
    prompter.messages.clear();
    prompter.answers = c.answers;
    EXPECT_FALSE(create(c.firm));
    EXPECT_EQ(prompter.messages, c.messages);
  }
  // Two, from the fourth and fifth cases, the only ones past the field checks.
  EXPECT_EQ(prompter.questions.size(), 2);
  EXPECT_EQ(prompter.questions.front(), "Yeni Bir Firma Açmak İstediğinize Emin misiniz ?");
  // A plain Yes/No box: Yes is its default button.
  EXPECT_EQ(prompter.defaultYesCaptions, QStringList({"KOVANTA", "KOVANTA"}));
  EXPECT_EQ(field, "untouched");
  EXPECT_FALSE(QFileInfo::exists(dir.file("DBLOG.TXT")));
}

TEST_F(CompanyDbFixture, RefusesAConnectionToAnotherDatabase) {
  REQUIRE_TEST_SERVER();
  conn.open(ConnStr("postgres"));
  prompter.answers = {true};
  EXPECT_FALSE(create(kFirm));
  EXPECT_EQ(prompter.messages,
            QStringList({"Yeni Bir firma Açabilmek İçin master Veri Tabanına Bağlantı Kurmalısınız.!"}));
}

TEST_F(CompanyDbFixture, CreatesTheDatabaseWithTheFirstCompanyThenRefusesASecondOne) {
  REQUIRE_TEST_SERVER();
  conn.open(ConnStr("master"));
  prompter.answers = {true};
  ASSERT_TRUE(create(kFirm));
  EXPECT_EQ(prompter.messages, QStringList({"Yeni Veri Tabanı Oluşturuldu."}));
  // The master connection string with only its catalog swapped to TELMA_VTB; the callback ran once
  // and `conn` now sits on the new database.
  EXPECT_EQ(field, db::withCatalog(ConnStr("master"), "TELMA_VTB"));
  EXPECT_EQ(reconnects, 1);
  EXPECT_EQ(conn.currentDatabase(), "TELMA_VTB");
  QFile log(dir.file("DBLOG.TXT"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // The log file is written even on success; it is only empty.
  EXPECT_EQ(log.readAll(), QByteArray()) << "failed batches were logged";

  const auto company = conn.query("SELECT NAME, TAXOFFICE, TAXNO, STATUS, ISDELETED, ENTEGRATIONTYPE, "
                                  "MODULEDEPENDENCY, USEAFFILIATEPRICE FROM SERVER_COMPANY");
  ASSERT_EQ(company.size(), 1);
  EXPECT_EQ(company.rows[0][0].toString(), "Selvo Gıda");
  EXPECT_EQ(company.rows[0][1].toString(), "Kadıköy");
  EXPECT_EQ(company.rows[0][2].toString(), "1234567890");
  EXPECT_EQ(company.rows[0][3].toInt(), 1);
  EXPECT_FALSE(company.rows[0][4].toBool());
  EXPECT_EQ(company.rows[0][5].toInt(), 1);
  // This cross join gives one row only because each table holds one row; the third column ties the
  // region to that company.
  const auto region = conn.query("SELECT R.NAME, R.REGIONNO, R.SERVERCOMPANYID = C.SERVERCOMPANYID "
                                 "FROM SERVER_REGION R, SERVER_COMPANY C");
  ASSERT_EQ(region.size(), 1);
  EXPECT_EQ(region.rows[0][0].toString(), "MERKEZ");
  EXPECT_EQ(region.rows[0][1].toInt(), 1);
  EXPECT_TRUE(region.rows[0][2].toBool());

  // Pointed at "master" again, the existing database stops it at once.
  conn.open(ConnStr("master"));
  prompter.messages.clear();
  prompter.answers = {true};
  EXPECT_FALSE(create(kFirm));
  ASSERT_EQ(prompter.messages.size(), 1);
  // Creation's own text and the server's message, joined by CRLF.
  EXPECT_EQ(prompter.messages[0], "TELMA_VTB veritabanı zaten var.\r\ndatabase \"TELMA_VTB\" already exists");
}

TEST_F(CompanyDbFixture, ALoginThatMayNotCreateDatabasesGetsTheCreateFailureText) {
  REQUIRE_TEST_SERVER();
  // The process id keeps the role name apart from that of other test processes running at the same
  // time.
  const QString role = "selvo_nocreate_" + QString::number(QCoreApplication::applicationPid());
  db::Connection admin;
  admin.open(AdminConnStr("postgres"));
  admin.exec(QString("DROP ROLE IF EXISTS %1; CREATE ROLE %1 LOGIN NOCREATEDB PASSWORD 'pw-nocreate'").arg(role));
  {
    auto pairs = db::connectionPairs(ConnStr("master"));
    QStringList parts;
    for (auto& [k, v] : pairs)
      parts << k + "=" + (k == "User ID" ? role : k == "Password" ? QString("pw-nocreate") : v);
    conn.open(parts.join(';'));
    prompter.answers = {true};
    EXPECT_FALSE(create(kFirm));
    EXPECT_EQ(prompter.messages,
              QStringList({"TELMA_VTB Veri Tabanı Oluşturulamadı.!\r\npermission denied to create database"}));
    conn.close();
  }
  admin.exec(QString("DROP ROLE %1").arg(role));
}

TEST(CreationScript, RunnerLogsFailedBatchesAndSkipsWhatItMust) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  const QStringList lines = {
      "/* a header comment is skipped */",
      "CREATE TABLE runner_ok (a text)",
      "GO",
      "INSERT INTO runner_ok VALUES ('[PATH]')",
      "  /* not at the start: part of the batch */",
      "GO",
      "SELECT * FROM no_such_table",
      "-- last line of the failing batch",
      "GO",
      "INSERT INTO runner_ok VALUES ('after the last GO')",
      ""};
  // Lines are grouped into batches ended by "GO", and "[PATH]" is replaced by the third argument.
  // A comment line opening the script is skipped, but one inside a batch stays in it. Only the
  // failing batch is logged, as "Hata : ", the server text and its lines, each ended by CRLF.
  const QString log = settings::RunCreationScript(t.conn(), lines, "/opt/selvo/");
  EXPECT_EQ(log, "Hata : relation \"no_such_table\" does not exist\r\n"
                 "SELECT * FROM no_such_table\r\n-- last line of the failing batch\r\n");
  const auto rows = t.conn().query("SELECT a FROM runner_ok");
  // One row: the text after the last GO, with no GO of its own, is never run.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.rows[0][0].toString(), "/opt/selvo/");
}

TEST(CreationScript, RunsIntoAnEmptyDatabaseWithoutAFailedBatch) {
  REQUIRE_TEST_SERVER();
  db::Connection admin;
  admin.open(ConnStr("postgres"));
  const QString name = "selvo_script_check_" + QString::number(QCoreApplication::applicationPid());
  DropDatabase(name);
  // template0 with UTF8, so the script meets an empty database.
  admin.exec(QString("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'").arg(name));
  {
    db::Connection c;
    c.open(ConnStr(name));
    EXPECT_EQ(settings::RunCreationScript(c, settings::CreationScriptLines(), "/tmp/"), "");
    // Running it again over the same database fails no batch either.
    EXPECT_EQ(settings::RunCreationScript(c, settings::CreationScriptLines(), "/tmp/"), "");
  }
  DropDatabase(name);
}

TEST(CreationScript, ItsShapeIsWhatTheRunnerExpects) {
  const QStringList lines = settings::CreationScriptLines();
  // The script ends with GO and an empty line, because the runner drops text after the last GO, as
  // the runner test above shows.
  EXPECT_EQ(lines.last(), "");
  EXPECT_EQ(lines[lines.size() - 2], "GO");
  for (const QString& l : lines) {
    if (l.startsWith("/*")) {
      EXPECT_TRUE(l.trimmed().endsWith("*/")) << qPrintable(l);
    }
    // Each line must survive a round trip through code page 1254, the encoding SCRIPT.TXT is
    // written in.
    EXPECT_EQ(textfile::decode1254(textfile::encode1254(l)), l) << "not code page 1254: " << qPrintable(l);
  }
}

TEST_F(CompanyDbFixture, SavesTheScriptAsCarried) {
  // Needs no server: the fixture constructor only sets the application folder, where the file
  // lands.
  settings::SaveCreationScript();
  const QStringList expected = settings::CreationScriptLines();
  QFile f(dir.file("SCRIPT.TXT"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
  // No BOM, lines joined by CRLF with a closing CRLF, encoded in code page 1254.
  EXPECT_EQ(bytes, textfile::encode1254(expected.join("\r\n") + "\r\n"));
  EXPECT_EQ(prompter.messages, QStringList({dir.path() + "/SCRIPT.TXT Kaydedildi."}));
}
