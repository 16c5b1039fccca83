#pragma once
// The single-instance check as the user meets it: a copy that finds another
// one running says so in a box and ends.
#include <QString>

// True when a copy showing the caption runs already; then tells the user.
bool IsAlreadyRunning(const QString& caption);
// Tells the user that another copy runs ("Bu Yazılım Sistemde Açık
// Durumda.!") and asks the application to end.
void TellAlreadyRunning();
