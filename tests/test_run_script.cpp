// The run command and the test command: they never put a database password
// on a command line (every local user sees those in ps), build only what they
// run, and start the private server as it must run.
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The script's commands, continuation lines joined, comments left out.
QStringList Commands(const QString& script) {
  QFile f(QStringLiteral(SELVO_SOURCE_DIR) + "/scripts/" + script);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << script.toStdString();
  QStringList out;
  QString current;
  for (const QString& raw : QString::fromUtf8(f.readAll()).split('\n')) {
    if (raw.trimmed().startsWith('#')) continue;
    current += raw;
    if (current.endsWith('\\')) {
      current.chop(1);
      continue;
    }
    out << current;
    current.clear();
  }
  return out;
}

// The arguments given to a program: what follows its name on the line.
QStringList ArgumentsOf(const QStringList& commands, const QString& program) {
  QStringList out;
  for (const QString& c : commands)
    if (const qsizetype at = c.indexOf(program); at >= 0) out << c.mid(at + program.size());
  return out;
}

}  // namespace

TEST(RunScript, NoPasswordOnACommandLine) {
  const QRegularExpression secret(QStringLiteral("password|pwd"), QRegularExpression::CaseInsensitiveOption);
  const struct {
    const char* script;
    const char* program;
  } cases[] = {{"run.sh", "selvo_setup"}, {"run.sh", "pg.sh start"}, {"run.sh", "pg.sh sql"},
               {"with-pg.sh", "pg.sh\" start"}};
  for (const auto& c : cases) {
    const QStringList args = ArgumentsOf(Commands(c.script), c.program);
    EXPECT_FALSE(args.isEmpty()) << c.script << ": " << c.program;
    for (const QString& a : args) EXPECT_FALSE(a.contains(secret)) << c.script << ":" << a.toStdString();
  }
}

// The run command builds what it runs, the test command the tests; no build
// step builds everything.
TEST(RunScript, EachCommandBuildsOnlyItsTargets) {
  EXPECT_EQ(ArgumentsOf(Commands("run.sh"), "scripts/install.sh"),
            QStringList({" KovantaSelvo selvo_setup selvo_seed"}));
  EXPECT_EQ(ArgumentsOf(Commands("test.sh"), "scripts/install.sh"), QStringList({" selvo_tests"}));
  const QStringList builds = ArgumentsOf(Commands("install.sh"), "cmake --build");
  EXPECT_FALSE(builds.isEmpty());
  for (const QString& b : builds) EXPECT_TRUE(b.contains("--target")) << b.toStdString();
}

namespace {

QString PgScript(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
            const QByteArray& input = {}) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(SELVO_SOURCE_DIR) + "/scripts/pg.sh", args);
  p.write(input);
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished(120000)) << args.join(' ').toStdString();
  EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << ": " << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

// A port in the kernel's range for outgoing connections may be held by a
// client's socket, open or lately closed: a server could not bind it.
TEST(PrivateServer, AFreePortIsNoneTheKernelGivesOutgoingConnections) {
  QFile range("/proc/sys/net/ipv4/ip_local_port_range");
  ASSERT_TRUE(range.open(QIODevice::ReadOnly));
  const QStringList bounds = QString::fromLatin1(range.readAll()).simplified().split(' ');
  ASSERT_EQ(bounds.size(), 2);
  for (int i = 0; i < 20; ++i) {
    const int port = PgScript({"free-port"}).toInt();
    EXPECT_GT(port, 1024);
    EXPECT_TRUE(port < bounds[0].toInt() || port > bounds[1].toInt()) << port;
  }
}

// The private server as the run command starts it keeps fsync on (a shop's
// company database lives there); only the tests' throw-away server runs
// without it. Neither server carries the password it was started with.
TEST(PrivateServer, FsyncOnUnlessThrowAwayAndNoPasswordInItsEnvironment) {
  // The run command starts its server as a shop's, the test command as a
  // throw-away one.
  for (const QString& a : ArgumentsOf(Commands("run.sh"), "pg.sh start"))
    EXPECT_FALSE(a.contains("--throwaway")) << a.toStdString();
  for (const QString& a : ArgumentsOf(Commands("with-pg.sh"), "pg.sh\" start"))
    EXPECT_TRUE(a.startsWith(" --throwaway ")) << a.toStdString();
  REQUIRE_TEST_SERVER();
  const struct {
    QStringList option;
    const char* fsync;
  } cases[] = {{{}, "on"}, {{"--throwaway"}, "off"}};
  for (const auto& c : cases) {
    testsupport::TempDir parent;
    QFile::setPermissions(parent.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString dir = parent.file("pg"), port = PgScript({"free-port"});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SELVO_PG_PASSWORD", "pw-not-for-the-server-4711");
    PgScript(QStringList{"start"} + c.option + QStringList{dir, port}, env);
    EXPECT_EQ(PgScript({"sql", dir, port}, QProcessEnvironment::systemEnvironment(), "SHOW fsync"), c.fsync);
    QFile pidFile(dir + "/data/postmaster.pid");
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const QByteArray pid = pidFile.readLine().trimmed();
    QFile environ("/proc/" + QString::fromLatin1(pid) + "/environ");
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    const QByteArray serverEnv = environ.readAll();
    EXPECT_FALSE(serverEnv.isEmpty());
    EXPECT_FALSE(serverEnv.contains("SELVO_PG_PASSWORD")) << c.fsync;
    EXPECT_FALSE(serverEnv.contains("pw-not-for-the-server-4711")) << c.fsync;
    PgScript({"stop", dir});
  }
}
