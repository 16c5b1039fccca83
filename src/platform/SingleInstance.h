#pragma once
// One running copy per user and desktop session: the main window claims a
// local socket named after its window class, its caption and the display it
// shows on; a later start on the same display finds it. The socket lies in
// the user's private runtime folder, never under TMPDIR, so every copy of one
// user looks in the same place.
#include <QString>

class QLocalServer;

namespace instance {

// The desktop session: "wayland:<name>" when the program shows on Wayland,
// else "x:<host>:<display>" (screen number dropped), else the Wayland
// display; empty when there is none (then the user alone is the key).
QString sessionKey(const QString& platformName, const QString& xDisplay, const QString& waylandDisplay);
// The user's folder for claims: /run/user/<uid> when it is the user's own
// private folder, else /tmp/kovantaselvo-<uid> (made private to the user);
// empty when neither is safe to use, and then no claim is made or found.
QString claimFolder();
// Full path of the claim for this caption on this process's display.
QString socketName(const QString& caption);
// Tests keep their copies apart from each other with a suffix of their own.
void setNameSuffix(const QString& suffix);
// True when a copy with this caption holds its claim.
bool isRunning(const QString& caption);
// Claims the name for this process; the claim lasts as long as the returned
// server lives (the caller owns it; nullptr when no claim could be made).
QLocalServer* claim(const QString& caption);

}  // namespace instance
