/*
 * Shows a message box when another copy is already running, or when the single-instance claim
 * could not be made, and then asks the application to end with exit code 0.
 */
#include "gui/AlreadyRunning.h"

#include "platform/Prompter.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>

bool IsAlreadyRunning(const QString& caption) {
  if (!instance::isRunning(caption)) return false;
  TellAlreadyRunning();
  return true;
}

void TellAlreadyRunning() {
  ui::showMessage(QStringLiteral("Bu Yazılım Sistemde Açık Durumda.!"), QStringLiteral("Kovanta"),
                  ui::Icon::Information);
  // exit(0) ends the running event loop with code 0, and control first returns to the caller,
  // which gets true from IsAlreadyRunning.
  QCoreApplication::exit(0);
}

QString NoClaimText(const QStringList& problems) {
  QString text = QStringLiteral("Yazılımın Açık Olup Olmadığı Denetlenemedi; Yazılım Açılmadı.!");
  for (const QString& p : problems) text += u'\n' + p;
  return text;
}

void TellNoClaim(const QStringList& problems) {
  ui::showMessage(NoClaimText(problems), QStringLiteral("Kovanta"), ui::Icon::Warning);
  QCoreApplication::exit(0);
}
