// Start-up: settings-only start, no database, normal start, one copy.
#include "Startup.h"
#include "DataPassTestSupport.h"
#include "TestSupport.h"
#include "dmMain.h"
#include "settings/untSettings.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct StartupFixture : ::testing::Test {
  TempDir dir;
  ScriptedPrompter prompter;
  int settingsShown = 0;
  QString settingsConnStr;
  StartupHooks hooks;

  StartupFixture() {
    SetApplicationFolder(dir.path());
    hooks.showSettings = [this](TfrmSettings& w) {
      ++settingsShown;
      w.show();  // loads the fields
      settingsConnStr = w.edtConnStr->text();
      // No main window exists: a second start is not stopped.
      EXPECT_FALSE(IsAlreadyRunning(TfrmMain::kCaption));
      w.close();
    };
  }
  ~StartupFixture() override { SetApplicationFolder(QString()); }
  void ini(const QString& key, const QString& value) { WriteIniValue("DB", key, value); }
};

}  // namespace

TEST_F(StartupFixture, SettingsOnlyStartOpensTheSettingsWindowWithoutConnecting) {
  ini("AYARLAR", "1");
  ini("CONNSTR", "Data Source=127.0.0.1,1;Initial Catalog=master");
  hooks.runLoop = [] { ADD_FAILURE() << "main window must not run"; return 0; };
  EXPECT_EQ(RunProgramBlock(hooks), 0);
  EXPECT_EQ(settingsShown, 1);
  // The settings window tried its own connection; the program block did not.
  EXPECT_EQ(prompter.messages, QStringList({"Tulan Veri Tabanına Bağlanılamadı.!"}));
  EXPECT_EQ(frmMain, nullptr);
}

TEST_F(StartupFixture, AnyOtherAyarlarValueStartsNormally) {
  REQUIRE_TEST_SERVER();
  for (const char* value : {"01", "0", "", "2"}) {
    ini("AYARLAR", value);
    ini("CONNSTR", ConnStr("postgres"));
    bool ran = false;
    hooks.runLoop = [&] {
      ran = true;
      frmMain->FormKeyDown(Qt::Key_K, Qt::ControlModifier);
      return 0;
    };
    RunProgramBlock(hooks);
    EXPECT_TRUE(ran) << value;
    EXPECT_EQ(settingsShown, 0) << value;
  }
}

TEST_F(StartupFixture, MissingSettingsFileFailsToConnectThenShowsSettings) {
  hooks.runLoop = [] { ADD_FAILURE() << "main window must not run"; return 0; };
  EXPECT_EQ(RunProgramBlock(hooks), 0);
  EXPECT_EQ(prompter.messages, QStringList({"Vesk Veri Tabanına Bağlanılamadı.!"}));
  EXPECT_EQ(settingsShown, 1);
  EXPECT_EQ(settingsConnStr, "");
}

TEST_F(StartupFixture, NormalStartConnectsWithTheUserCodeAndShowsTheMainWindowOnce) {
  REQUIRE_TEST_SERVER();
  ini("CONNSTR", ConnStr("postgres"));
  ini("USERCODE", "ARKA OFIS");
  bool ran = false;
  hooks.runLoop = [&] {
    ran = true;
    EXPECT_NE(frmMain, nullptr);
    EXPECT_EQ(frmMain->windowTitle(), "Kovanta Selvo Arabirim");
    EXPECT_EQ(dmdPrj->ConnDB.query("SELECT current_setting('application_name')").rows[0][0].toString(),
              "ARKA OFIS");
    // A second copy is stopped with its message and leaves this one alone.
    EXPECT_TRUE(IsAlreadyRunning(TfrmMain::kCaption));
    EXPECT_EQ(prompter.messages, QStringList({"Bu Yazılım Sistemde Açık Durumda.!"}));
    EXPECT_EQ(prompter.captions, QStringList({"Kovanta"}));
    EXPECT_TRUE(frmMain->isVisible());
    frmMain->FormKeyDown(Qt::Key_K, Qt::ControlModifier);
    return 0;
  };
  EXPECT_EQ(RunProgramBlock(hooks), 0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(settingsShown, 0);
  EXPECT_EQ(dmdPrj, nullptr);
  // The claim ends with the window.
  LetPendingEventsRun();
  EXPECT_FALSE(IsAlreadyRunning(TfrmMain::kCaption));
}
