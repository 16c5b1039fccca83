#include "TestSupport.h"

#include "settings/CreationScript.h"
#include "platform/TextFile1254.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>
#include <cstdio>
#include <stdexcept>

namespace testsupport {
namespace {

QString env(const char* name) { return qEnvironmentVariable(name); }

// Builds the template database from the carried script once per server.
QString TemplateName() {
  static QString name;
  if (!name.isEmpty()) return name;
  const QByteArray hash = QCryptographicHash::hash(settings::CreationScriptText().toUtf8(),
                                                   QCryptographicHash::Sha1).toHex().left(10);
  name = QStringLiteral("selvo_template_") + QString::fromLatin1(hash);
  db::Connection admin;
  admin.open(ConnStr(QStringLiteral("postgres")));
  admin.exec(QStringLiteral("SELECT pg_advisory_lock(424242)"));
  const bool exists = !admin.query(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"),
                                   {name}).isEmpty();
  if (!exists) {
    const QString building = name + QStringLiteral("_b");
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(building));
    admin.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'").arg(building));
    QString log;
    {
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

bool ServerAvailable() { return !env("SELVO_TEST_PGPORT").isEmpty(); }

QString ConnStr(const QString& database, const QString& appName) {
  QString s = QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1,%2;Initial Catalog=%3;User ID=%4;Password=%5")
                  .arg(env("SELVO_TEST_PGHOST"), env("SELVO_TEST_PGPORT"), database,
                       env("SELVO_TEST_PGUSER"), env("SELVO_TEST_PGPASSWORD"));
  if (!appName.isEmpty()) s += QStringLiteral(";Application Name=") + appName;
  return s;
}

TestDatabase::TestDatabase() {
  const QString tmpl = TemplateName();
  name_ = QStringLiteral("selvo_t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
  {
    db::Connection admin;
    admin.open(ConnStr(QStringLiteral("postgres")));
    admin.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2\"").arg(name_, tmpl));
  }
  conn_ = std::make_unique<db::Connection>();
  conn_->open(connStr());
}

TestDatabase::~TestDatabase() {
  conn_.reset();
  try {
    db::Connection admin;
    admin.open(ConnStr(QStringLiteral("postgres")));
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name_));
  } catch (...) {
  }
}

TempDir::TempDir() {
  QString base = env("SELVO_TEST_TMP");
  if (base.isEmpty()) base = QDir::tempPath();
  path_ = base + QStringLiteral("/d_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
  QDir().mkpath(path_);
  QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                   QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                   QFile::ExeOther);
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

void ScriptedPrompter::message(const QString& text, const QString& caption, ui::Icon) {
  messages << text;
  captions << caption;
}

bool ScriptedPrompter::ask(const QString& text, const QString& caption, ui::Icon) {
  questions << text;
  captions << caption;
  if (answers.empty()) return false;
  const bool a = answers.front();
  answers.pop_front();
  return a;
}

}  // namespace testsupport
