#pragma once
// The single-instance check as the user meets it: a copy that finds another
// one running, or cannot tell because no claim can be made, says so in a box
// and ends.
#include <QString>
#include <QStringList>

// True when a copy showing the caption runs already; then tells the user.
bool IsAlreadyRunning(const QString& caption);
// Tells the user that another copy runs ("Bu Yazılım Sistemde Açık
// Durumda.!") and asks the application to end.
void TellAlreadyRunning();
// The text of a start refused because no claim could be made: the lead,
// then one line per folder with why it was not used.
QString NoClaimText(const QStringList& problems);
// Tells the user so (NoClaimText) and asks the application to end.
void TellNoClaim(const QStringList& problems);
