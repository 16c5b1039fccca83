#include "Startup.h"

#include "dmMain.h"
#include "exchange/WinHttpRequestUnit.h"
#include "platform/Prompter.h"
#include "settings/untSettings.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QApplication>

namespace {

void showSettingsWindow(const StartupHooks& hooks) {
  frmSettings = new TfrmSettings();
  if (hooks.showSettings)
    hooks.showSettings(*frmSettings);
  else
    frmSettings->exec();
}

}  // namespace

int RunProgramBlock(const StartupHooks& hooks) {
  if (IsAlreadyRunning(TfrmMain::kCaption)) return 0;

  TdmdPrj dataModule;
  dmdPrj = &dataModule;
  struct Release {
    ~Release() { dmdPrj = nullptr; }
  } release;

  QString ayarlar;
  ReadIniValue(QStringLiteral("DB"), QStringLiteral("AYARLAR"), ayarlar);
  if (ayarlar == QLatin1String("1")) {
    showSettingsWindow(hooks);
    return 0;
  }

  try {
    dmdPrj->ConnDB.close();
    QString connStr, userCode;
    ReadIniValue(QStringLiteral("DB"), QStringLiteral("CONNSTR"), connStr);
    ReadIniValue(QStringLiteral("DB"), QStringLiteral("USERCODE"), userCode);
    dmdPrj->ConnDB.open(connStr + QStringLiteral(";Application Name=") + userCode);
  } catch (...) {
    ui::showMessage(QStringLiteral("Vesk Veri Tabanına Bağlanılamadı.!"));
    showSettingsWindow(hooks);
    return 0;
  }

  frmMain = new TfrmMain();
  frmMain->show();
  const int rc = hooks.runLoop ? hooks.runLoop() : QApplication::exec();
  delete frmMain;  // closed by Ctrl+K, it is freed only now that no pass runs
  // A web request given up on a time-out ends within moments: let it.
  WaitForHttpWorkers(2000);
  return rc;
}
