#include "Startup.h"

#include "dmMain.h"
#include "exchange/WinHttpRequestUnit.h"
#include "gui/AlreadyRunning.h"
#include "platform/Prompter.h"
#include "platform/SingleInstance.h"
#include "settings/SettingsStore.h"
#include "settings/untSettings.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void showSettingsWindow(const StartupHooks& hooks) {
  frmSettings = new TfrmSettings();
  if (hooks.showSettings)
    hooks.showSettings(*frmSettings);
  else
    frmSettings->exec();
}

// A folder of this user's alone: a real folder (no link), owned by this user,
// mode 0700 (set so when only the mode was wider).
bool isPrivateFolder(const QByteArray& path) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  return (st.st_mode & 07777) == 0700 || ::chmod(path.constData(), 0700) == 0;
}

}  // namespace

bool DisableCoreDumps() {
  // Only system calls: safe before anything else has run.
  const rlimit none{0, 0};
  const bool noCore = ::setrlimit(RLIMIT_CORE, &none) == 0;
  return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && noCore;
}

QString EnsureRuntimeFolder() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return {};
  // The name the GUI library itself would pick, then a fresh one when that
  // is taken by someone else.
  QByteArray path = QFile::encodeName(QDir::tempPath()) + "/runtime-" + QByteArray::number(::getuid());
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) path.clear();
  if (!path.isEmpty() && !isPrivateFolder(path)) path.clear();
  if (path.isEmpty()) {
    QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/runtime-XXXXXX";
    if (!::mkdtemp(pattern.data())) return {};
    path = pattern;
  }
  qputenv("XDG_RUNTIME_DIR", path);
  return QFile::decodeName(path);
}

int RunProgramBlock(const StartupHooks& hooks) {
  // Claim first, then decide: of copies started together exactly one holds
  // the claim, and it keeps it while its main window runs.
  instance::setProgramFolder(ApplicationFolder());
  instance::Claim claim(TfrmMain::kCaption);
  if (claim.state() == instance::Claim::State::Taken) {
    TellAlreadyRunning();
    return 0;
  }

  TdmdPrj dataModule;
  dmdPrj = &dataModule;
  struct Release {
    ~Release() { dmdPrj = nullptr; }
  } release;

  if (settings::SettingsOnly()) {
    // A copy that shows only its settings window stops no other copy; a
    // save starts a new copy, which claims afresh.
    claim.release();
    showSettingsWindow(hooks);
    return 0;
  }
  // Where no claim can be made a second main window could not be told from
  // the first: none is opened.
  if (claim.state() == instance::Claim::State::Unavailable) {
    TellNoClaim(claim.problems());
    return 0;
  }

  try {
    dmdPrj->ConnDB.close();
    dmdPrj->ConnDB.open(settings::ConnStr() + QStringLiteral(";Application Name=") + settings::UserCode());
  } catch (...) {
    claim.release();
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
