#pragma once
// The main window as the window tests open it. A fixture derives from
// ProgramFolder (or sets the program folder itself before) and then from
// MainWindowScene; its own prompter and data module are members, and its
// destructor frees the window (closeMain) before they go.
#include "TestSupport.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QPointer>
#include <QTimer>

namespace testsupport {

// A program folder of the test's own, in use while it lives.
struct ProgramFolder {
  TempDir dir;
  ProgramFolder() { SetApplicationFolder(dir.path()); }
  ~ProgramFolder() { SetApplicationFolder(QString()); }
};

// In the program folder in use: the message and data folders named in the
// settings file and no timed transaction pass (a test that wants one names
// its period); the window shown with its data passes driven by hand, freed
// as the program frees it after its message loop.
struct MainWindowScene {
  TempDir mesaj, data;
  QPointer<TfrmMain> window;

  MainWindowScene() {
    WriteIniValue("DB", "PATHMESAJ", mesaj.path());
    WriteIniValue("DB", "PATHDATA", data.path());
    WriteIniValue("DB", "HRTIME", "0");
    CanCloseMain = false;
  }
  ~MainWindowScene() { closeMain(); }
  MainWindowScene(const MainWindowScene&) = delete;
  MainWindowScene& operator=(const MainWindowScene&) = delete;

  TfrmMain& openMain() {
    CanCloseMain = false;
    window = new TfrmMain();
    window->show();
    window->tmrData->stop();
    return *window;
  }
  void closeMain() {
    CanCloseMain = true;
    delete window;
    CanCloseMain = false;
  }
  QByteArray message(const QString& name = QStringLiteral("MESAJ.1")) const { return ReadBytes(mesaj.file(name)); }
};

}  // namespace testsupport
