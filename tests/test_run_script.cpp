// The run command and the test command never put a database password on a
// command line (every local user sees those in ps): it goes through the
// environment.
#include <QFile>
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
  } cases[] = {{"run.sh", "selvo_setup"}, {"run.sh", "pg.sh start"}, {"with-pg.sh", "pg.sh\" start"}};
  for (const auto& c : cases) {
    const QStringList args = ArgumentsOf(Commands(c.script), c.program);
    EXPECT_FALSE(args.isEmpty()) << c.script << ": " << c.program;
    for (const QString& a : args) EXPECT_FALSE(a.contains(secret)) << c.script << ":" << a.toStdString();
  }
}
