// The program block: one copy per desktop, the settings-only start, the
// database connection (or the settings window when it fails), then the main
// window and the message loop.
#include "dmMain.h"
#include "platform/Prompter.h"
#include "settings/untSettings.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("KovantaSelvo"));
  if (IsAlreadyRunning(TfrmMain::kCaption)) return 0;

  TdmdPrj dataModule;
  dmdPrj = &dataModule;

  QString ayarlar;
  ReadIniValue(QStringLiteral("DB"), QStringLiteral("AYARLAR"), ayarlar);
  bool settingsOnly = ayarlar == QLatin1String("1");
  if (!settingsOnly) {
    try {
      QString connStr, userCode;
      ReadIniValue(QStringLiteral("DB"), QStringLiteral("CONNSTR"), connStr);
      ReadIniValue(QStringLiteral("DB"), QStringLiteral("USERCODE"), userCode);
      dmdPrj->ConnDB.close();
      dmdPrj->ConnDB.open(connStr + QStringLiteral(";Application Name=") + userCode);
    } catch (...) {
      ui::showMessage(QStringLiteral("Vesk Veri Tabanına Bağlanılamadı.!"));
      settingsOnly = true;
    }
  }
  if (settingsOnly) {
    frmSettings = new TfrmSettings();
    frmSettings->exec();
    return 0;
  }

  frmMain = new TfrmMain();
  frmMain->show();
  const int rc = app.exec();
  dmdPrj = nullptr;
  return rc;
}
