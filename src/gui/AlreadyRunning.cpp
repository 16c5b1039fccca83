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
  QCoreApplication::exit(0);
}
