#pragma once
// Routines every part of the program shares: the settings file, padding,
// the identifier object and the restart. None of them needs a widget: the
// exchange and the passes use them (the windows' helpers are in
// gui/WidgetHelpers.h, the single-instance check in gui/AlreadyRunning.h).
#include <QString>
#include <QStringList>
#include <functional>

// Folder of the executable with its trailing separator. Tests may point it
// elsewhere.
QString ApplicationFolder();
void SetApplicationFolder(const QString& folder);  // empty: the executable's
QString SettingsFilePath();                           // <folder>KovantaSelvo.ini

// One key of the settings file. A read sees the file as it is now (it is
// decoded again only when it changed); a write replaces the file whole. The
// program reads its keys through settings/SettingsStore.h, which names them.
void ReadIniValue(const QString& section, const QString& key, QString& value);
void WriteIniValue(const QString& section, const QString& key, const QString& value);
// Whole-number conversion of a text as the program always did it.
int StrToIntDef(const QString& text, int fallback);

QString PadLeftWith(const QString& text, const QString& pad, int length);
QString PadRightWith(const QString& text, const QString& pad, int length);
QString ZeroPadLeft(const QString& text, int length);
QString SpacePadRight(const QString& text, int length);
// Removes every leading and trailing character of code 32 or less.
QString TrimControl(const QString& text);

// An identifier carried by a list item.
class TID {
 public:
  explicit TID(const QString& id) : fID(id) {}
  const QString& ID() const { return fID; }

 private:
  QString fID;
};

// Starts a new copy with the same arguments in the executable's folder (when
// restart is true), then ends this process at once with exit code 1.
[[noreturn]] void RestartApplication(bool restart);
// The command line as the process received it, before the GUI library took
// its own options out of it; the restart passes it on whole.
void SetCommandLine(const QStringList& arguments);
// Tests replace how the copy is started and how the process ends.
using StartProcessFn = std::function<void(const QString& program, const QStringList& args,
                                          const QString& workingDir)>;
void SetRestartHooks(StartProcessFn start, std::function<void(int)> exitNow);
