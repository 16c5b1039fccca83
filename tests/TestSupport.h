#pragma once
// Shared test fixtures: the private PostgreSQL server that scripts/test.sh
// starts, the program's own login on it (no superuser, no right to read the
// server's files), fresh company databases cloned from one built by the
// carried script, temporary folders, and a scripted prompter.
#include "platform/Database.h"
#include "platform/Prompter.h"

#include <QString>
#include <QStringList>
#include <csignal>
#include <deque>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace testsupport {

// The login the program's connections use in the tests: LOGIN and CREATEDB,
// no superuser, no pg_read_server_files. It owns the test databases.
inline const QString kProgramLogin = QStringLiteral("selvo_program");

// ADO-style connection string for a database of the test server, as the
// program's login.
QString ConnStr(const QString& database, const QString& appName = QString());
// The same as the test server's superuser, for what only a superuser may do.
QString AdminConnStr(const QString& database);
bool ServerAvailable();  // false when the test command did not start one
// Drops a database of the test server if it is there, ending the sessions on
// it (the program's, the superuser's, an autovacuum worker's) as the server's
// superuser, and waiting for them to go; throws db::DbError when it is still
// there after a minute. The test command fails when a test database is left.
void DropDatabase(const QString& name);

// A new company database made from the carried script, owned by the
// program's login and connected as it, dropped at the end (a drop that fails
// fails the test).
class TestDatabase {
 public:
  TestDatabase();
  ~TestDatabase();
  db::Connection& conn() { return *conn_; }
  const QString& name() const { return name_; }
  QString connStr() const { return ConnStr(name_); }

 private:
  QString name_;
  std::unique_ptr<db::Connection> conn_;
};

// A new folder that only this process's user may read (the database server
// never reads data files itself), removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const QString& path() const { return path_; }
  QString file(const QString& name) const { return path_ + u'/' + name; }

 private:
  QString path_;
};

// Writes bytes / 1254 text to a file.
void WriteBytes(const QString& path, const QByteArray& bytes);
void WriteText1254(const QString& path, const QString& text);
// The file's bytes; throws when it cannot be read.
QByteArray ReadBytes(const QString& path);

// Helpers of the import tests.
// The text cut or filled with blanks to the width (one fixed-width field).
QString Pad(const QString& text, int width);
// Writes the lines, each followed by eol, to path in code page 1254 and has
// the server import the file as fileType; the server's error text, empty on
// success.
QString ImportLines(db::Connection& conn, const QString& path, int fileType, const QStringList& lines,
                    const QString& eol = QStringLiteral("\r\n"));
// Imports the file as the program does (its bytes read here, sent with the
// call); the error text, empty on success.
QString ImportFile(db::Connection& conn, const QString& path, int fileType);
// Rows of a query as "a|b|c" lines, NULL shown as <NULL>.
QStringList Rows(db::Connection& conn, const QString& sql, const QVariantList& binds = {});
// Queued register messages of a code.
int MessageCount(db::Connection& conn, int code);
// Registers numbered 1 to count.
void AddRegisters(db::Connection& conn, int count);
// Makes every statement of the event (DELETE, INSERT, UPDATE) on the table
// fail with the text "reddedildi", and takes that back.
void RefuseStatements(db::Connection& conn, const QString& table, const QString& event);
void AllowStatements(db::Connection& conn, const QString& table);

// Records every prompt; questions take their answers from a queue (No when
// it is empty).
class ScriptedPrompter : public ui::Prompter {
 public:
  ScriptedPrompter() { ui::setPrompter(this); }
  ~ScriptedPrompter() override { ui::setPrompter(nullptr); }
  void message(const QString& text, const QString& caption, ui::Icon icon) override;
  bool ask(const QString& text, const QString& caption, ui::Icon icon) override;
  // The messages shown since the last call; the questions asked meanwhile
  // are forgotten too.
  QStringList takeMessages();

  std::deque<bool> answers;
  QStringList messages;   // texts of messages, in order
  QStringList questions;  // texts of questions, in order
  QStringList captions;   // captions of both, in order
};

// A file-size limit for this process: writes beyond it fail with EFBIG (the
// signal ignored) as on a full disk; restored at the end.
struct FileSizeLimit {
  rlimit old{};
  void (*oldHandler)(int);
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = old;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
  }
};

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM", ...); -1 when it
// cannot be read.
long StatusKb(int pid, const std::string& key);

}  // namespace testsupport

// Skips a test when no test server runs.
#define REQUIRE_TEST_SERVER()                                           \
  if (!testsupport::ServerAvailable()) GTEST_SKIP() << "no test server"
