#pragma once
// One running copy per user and desktop: the main window claims a local
// socket named after its window class and caption; a later start finds it.
#include <QString>

class QLocalServer;

namespace instance {

QString socketName(const QString& caption);
// Tests keep their copies apart from each other with a suffix of their own.
void setNameSuffix(const QString& suffix);
// True when a copy with this caption holds its claim.
bool isRunning(const QString& caption);
// Claims the name for this process; the claim lasts as long as the returned
// server lives (the caller owns it).
QLocalServer* claim(const QString& caption);

}  // namespace instance
