/*
 * Builds everything the tests need on the private PostgreSQL server named by the SELVO_TEST_PG*
 * environment variables. It makes connection strings for the program's login, creating that login
 * the first time a string is asked for. It builds one template database per creation script,
 * clones a fresh database for each TestDatabase and drops it with the superuser's rights. Static
 * flags keep the set-up to once per process, and advisory locks stop test processes that share the
 * server from racing in it. Folder, file, import, query and prompter helpers fill out the rest.
 */
#include "TestSupport.h"

#include "exchange/ImportTriggers.h"
#include "settings/CreationScript.h"
#include "platform/TextFile1254.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testsupport {
namespace {

QString env(const char* name) { return qEnvironmentVariable(name); }

// The test server's superuser connection string (the test command's login).
QString AdminConnStrOf(const QString& database) {
  return QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1,%2;Initial Catalog=%3;User ID=%4;Password=%5")
      .arg(env("SELVO_TEST_PGHOST"), env("SELVO_TEST_PGPORT"), database, env("SELVO_TEST_PGUSER"),
           env("SELVO_TEST_PGPASSWORD"));
}

// The program's login: made once per server by the superuser; its password
// follows from the superuser's, so every test process knows it.
QString ProgramPassword() {
  // The first 24 hex digits of SHA-256 over the superuser's password plus "/program", so each
  // process works out the same password without storing it; hex only, so it can sit inside the
  // quoted literal of CREATE ROLE.
  return QString::fromLatin1(QCryptographicHash::hash(env("SELVO_TEST_PGPASSWORD").toUtf8() + "/program",
                                                      QCryptographicHash::Sha256).toHex().left(24));
}

void EnsureProgramLogin() {
  // Once per process; the advisory lock below covers the processes that share one server.
  static bool done = false;
  if (done) return;
  db::Connection admin;
  admin.open(AdminConnStrOf(QStringLiteral("postgres")));
  // Without this lock, two processes could both find no role, and the second CREATE ROLE would
  // fail.
  admin.exec(QStringLiteral("SELECT pg_advisory_lock(424241)"));
  const bool exists = !admin.query(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"),
                                   {kProgramLogin}).isEmpty();
  // The password is hex digits only.
  if (!exists)
    admin.exec(QStringLiteral("CREATE ROLE %1 LOGIN CREATEDB NOSUPERUSER NOCREATEROLE PASSWORD '%2'")
                   .arg(kProgramLogin, ProgramPassword()));
  admin.exec(QStringLiteral("SELECT pg_advisory_unlock(424241)"));
  done = true;
}

// Builds the template database from the carried script once per server, as
// the program's login: it owns the template and every database cloned from it.
QString TemplateName() {
  // Cached per process; empty until the first call has found or built the template.
  static QString name;
  if (!name.isEmpty()) return name;
  // The name carries 10 hex digits of the script's SHA-1, so a changed script gets a template of
  // its own instead of reusing a stale one.
  const QByteArray hash = QCryptographicHash::hash(settings::CreationScriptText().toUtf8(),
                                                   QCryptographicHash::Sha1).toHex().left(10);
  name = QStringLiteral("selvo_template_") + QString::fromLatin1(hash);
  db::Connection admin;
  admin.open(ConnStr(QStringLiteral("postgres")));
  admin.exec(QStringLiteral("SELECT pg_advisory_lock(424242)"));
  const bool exists = !admin.query(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"),
                                   {name}).isEmpty();
  if (!exists) {
    // Built under a "_b" name and renamed only when complete, so a process that died half way
    // leaves a leftover that the next build drops, not a half-built template that the existence
    // check would accept.
    const QString building = name + QStringLiteral("_b");
    DropDatabase(building);
    admin.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'").arg(building));
    QString log;
    {
      // Scoped so this session is closed before the rename, which PostgreSQL refuses while anyone
      // is connected to the database.
      db::Connection c;
      c.open(ConnStr(building));
      log = settings::RunCreationScript(c, settings::CreationScriptLines(), QStringLiteral("/tmp/"));
    }
    // A failing batch must not stop every other test; the creation-script
    // test reports it.
    if (!log.isEmpty()) fprintf(stderr, "creation script batches failed:\n%s\n", qPrintable(log));
    admin.exec(QStringLiteral("ALTER DATABASE \"%1\" RENAME TO \"%2\"").arg(building, name));
  }
  admin.exec(QStringLiteral("SELECT pg_advisory_unlock(424242)"));
  return name;
}

}  // namespace

// Only the port variable decides; the host, user and password are not checked here.
bool ServerAvailable() { return !env("SELVO_TEST_PGPORT").isEmpty(); }

QString ConnStr(const QString& database, const QString& appName) {
  // The login must exist before any string naming it is used; with no server, the string is built
  // without touching one.
  if (ServerAvailable()) EnsureProgramLogin();
  QString s = QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1,%2;Initial Catalog=%3;User ID=%4;Password=%5")
                  .arg(env("SELVO_TEST_PGHOST"), env("SELVO_TEST_PGPORT"), database, kProgramLogin,
                       ProgramPassword());
  // For example appName "bench" appends ";Application Name=bench".
  if (!appName.isEmpty()) s += QStringLiteral(";Application Name=") + appName;
  return s;
}

QString AdminConnStr(const QString& database) { return AdminConnStrOf(database); }

void DropDatabase(const QString& name) {
  // Only a superuser may end every session: the program's login may not end
  // an autovacuum worker's, and the drop is then refused. A session ended
  // takes a moment to go; the server waits 5 s for it, longer under load.
  db::Connection admin;
  admin.open(AdminConnStrOf(QStringLiteral("postgres")));
  // Only error 55006 is retried, every 200 ms, until a minute has passed; any other error is
  // rethrown at once.
  QDeadlineTimer deadline(std::chrono::minutes(1));
  for (;;) {
    try {
      admin.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name), 90);
      return;
    } catch (const db::DbError& e) {
      // 55006: still being accessed by other users.
      if (e.sqlState != QStringLiteral("55006") || deadline.hasExpired()) throw;
    }
    QThread::msleep(200);
  }
}

TestDatabase::TestDatabase() {
  const QString tmpl = TemplateName();
  // For example "selvo_t_" followed by the first 16 of the 32 hex digits of a random UUID.
  name_ = QStringLiteral("selvo_t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
  {
    // Connected to "postgres", not to the template, because a database cannot be cloned while
    // sessions are open on its template.
    db::Connection admin;
    admin.open(ConnStr(QStringLiteral("postgres")));
    admin.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2\"").arg(name_, tmpl));
  }
  conn_ = std::make_unique<db::Connection>();
  conn_->open(connStr());
}

TestDatabase::~TestDatabase() {
  // The test's own session is closed first, so the drop has only foreign sessions to end.
  conn_.reset();
  try {
    DropDatabase(name_);
  } catch (const std::exception& e) {
    // A destructor must not throw, so the failure is recorded against the running test and the run
    // goes on.
    ADD_FAILURE() << "test database " << name_.toStdString() << " not dropped: " << e.what();
  }
}

TempDir::TempDir() {
  QString base = env("SELVO_TEST_TMP");
  if (base.isEmpty()) base = QDir::tempPath();
  // For example a base of "/tmp" gives "/tmp/d_" followed by 12 hex digits.
  path_ = base + QStringLiteral("/d_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
  QDir().mkpath(path_);
  // The owner's alone: the database server never reads the files itself.
  QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TempDir::~TempDir() { QDir(path_).removeRecursively(); }

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write fixture");
  f.write(bytes);
  f.close();
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

void WriteText1254(const QString& path, const QString& text) {
  WriteBytes(path, textfile::encode1254(text));
}

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return f.readAll();
}

// For example Pad("ABC", 5) gives "ABC  " and Pad("ABCDEF", 4) gives "ABCD".
QString Pad(const QString& text, int width) { return text.left(width).leftJustified(width, u' '); }

QString ImportLines(db::Connection& conn, const QString& path, int fileType, const QStringList& lines,
                    const QString& eol) {
  QString text;
  // Every line gets eol, the last one included.
  for (const QString& l : lines) text += l + eol;
  WriteText1254(path, text);
  return ImportFile(conn, path, fileType);
}

QString ImportFile(db::Connection& conn, const QString& path, int fileType) {
  // Errors come back as text for the tests to compare; a DbError gives its own text() rather than
  // what().
  try {
    exchange::ServerImport(conn)(path, fileType);
    return {};
  } catch (const db::DbError& e) {
    return e.text();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
}

QStringList Rows(db::Connection& conn, const QString& sql, const QVariantList& binds) {
  QStringList out;
  for (const auto& row : conn.query(sql, binds).rows) {
    QStringList cells;
    // For example the row (1, NULL, "x") becomes "1|<NULL>|x".
    for (const QVariant& v : row) cells << (v.isNull() ? QStringLiteral("<NULL>") : v.toString());
    out << cells.join(u'|');
  }
  return out;
}

int MessageCount(db::Connection& conn, int code) {
  return conn.query(QStringLiteral("SELECT count(*) FROM SERVER_MESSAGE WHERE CODE = ?"), {code})
      .rows[0][0].toInt();
}

void AddRegisters(db::Connection& conn, int count) {
  for (int i = 1; i <= count; ++i)
    conn.query(QStringLiteral("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO) VALUES (?)"), {i});
}

void RefuseStatements(db::Connection& conn, const QString& table, const QString& event) {
  // CREATE OR REPLACE lets every call reuse the one function; the trigger keeps the fixed name
  // test_refuse, so a table takes one refusal at a time until AllowStatements drops it.
  conn.exec(QStringLiteral("CREATE OR REPLACE FUNCTION test_refuse() RETURNS trigger LANGUAGE plpgsql AS"
                           " $f$ BEGIN RAISE EXCEPTION 'reddedildi'; END $f$"));
  conn.exec(QStringLiteral("CREATE TRIGGER test_refuse BEFORE %1 ON %2 FOR EACH STATEMENT"
                           " EXECUTE FUNCTION test_refuse()").arg(event, table));
}

void AllowStatements(db::Connection& conn, const QString& table) {
  // Only the trigger goes; the function stays for later calls.
  conn.exec(QStringLiteral("DROP TRIGGER test_refuse ON %1").arg(table));
}

void ScriptedPrompter::message(const QString& text, const QString& caption, ui::Icon) {
  messages << text;
  captions << caption;
}

bool ScriptedPrompter::ask(const QString& text, const QString& caption, ui::Icon) {
  questions << text;
  captions << caption;
  // An empty queue answers No.
  if (answers.empty()) return false;
  const bool a = answers.front();
  answers.pop_front();
  return a;
}

QStringList ScriptedPrompter::takeMessages() {
  // Captions are left as they are; only messages and questions are cleared.
  QStringList m = messages;
  messages.clear();
  questions.clear();
  return m;
}

long StatusKb(int pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  // Also returned when the file cannot be opened, because the loop then reads no line.
  return -1;
}

}  // namespace testsupport
