/*
 * Keeps the process-wide state these helpers share in file-local variables: a folder override, the
 * command line and the restart hooks, each set by its own setter. The settings path comes from the
 * application folder, so SetApplicationFolder also moves where ini reads and writes go.
 */
#include "untGeneral.h"

#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <cstdlib>

namespace {
QString folderOverride;
StartProcessFn startHook;
std::function<void(int)> exitHook;
QStringList commandLine;
}  // namespace

QString ApplicationFolder() {
  QString f = folderOverride.isEmpty() ? QCoreApplication::applicationDirPath() : folderOverride;
  // The trailing slash is added only when it is missing, so a file name can be appended: /opt/app
  // gives /opt/app/.
  if (!f.endsWith(u'/')) f += u'/';
  return f;
}

void SetApplicationFolder(const QString& folder) { folderOverride = folder; }

QString SettingsFilePath() { return ApplicationFolder() + QStringLiteral("KovantaSelvo.ini"); }

void ReadIniValue(const QString& section, const QString& key, QString& value) {
  // What value holds on entry is passed as the default for the read.
  value = ini::readValue(SettingsFilePath(), section, key, value);
}

void WriteIniValue(const QString& section, const QString& key, const QString& value) {
  ini::writeValue(SettingsFilePath(), section, key, value);
}

int StrToIntDef(const QString& text, int fallback) {
  bool ok = false;
  const int v = text.toInt(&ok);
  // Text that is not a whole number, the empty text included, gives fallback.
  return ok ? v : fallback;
}

QString TrimControl(const QString& text) {
  qsizetype b = 0, e = text.size();
  while (b < e && text[b].unicode() <= 32) ++b;
  while (e > b && text[e - 1].unicode() <= 32) --e;
  return text.mid(b, e - b);
}

QString PadLeftWith(const QString& text, const QString& pad, int length) {
  QString t = TrimControl(text);
  const qsizetype missing = length - t.size();
  // ZeroPadLeft(" 7", 3) trims to "7", finds 2 missing and gives "007". Text at or over length
  // comes back trimmed but not cut.
  return missing > 0 ? pad.repeated(missing) + t : t;
}

QString PadRightWith(const QString& text, const QString& pad, int length) {
  QString t = TrimControl(text);
  const qsizetype missing = length - t.size();
  return missing > 0 ? t + pad.repeated(missing) : t;
}

QString ZeroPadLeft(const QString& text, int length) { return PadLeftWith(text, QStringLiteral("0"), length); }

QString SpacePadRight(const QString& text, int length) { return PadRightWith(text, QStringLiteral(" "), length); }

void SetCommandLine(const QStringList& arguments) { commandLine = arguments; }

void SetRestartHooks(StartProcessFn start, std::function<void(int)> exitNow) {
  startHook = std::move(start);
  exitHook = std::move(exitNow);
}

void RestartApplication(bool restart) {
  if (restart) {
    const QString program = QCoreApplication::applicationFilePath();
    // The saved command line is preferred over the one the GUI library kept; mid(1) drops the
    // program entry.
    const QStringList args = (commandLine.isEmpty() ? QCoreApplication::arguments() : commandLine).mid(1);
    const QString dir = ApplicationFolder();
    if (startHook)
      startHook(program, args, dir);
    else
      QProcess::startDetached(program, args, dir);  // failure is ignored
  }
  // The hook runs first; _Exit then ends the process at once, without exit handlers or
  // destructors, even when the hook returns.
  if (exitHook) exitHook(1);
  std::_Exit(1);
}
