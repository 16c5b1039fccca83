// The settings window: what it loads, what it saves and in which order, and
// its own connection.
#include "TestSupport.h"
#include "platform/TextFile1254.h"
#include "settings/ConnStrDialog.h"
#include "settings/untSettings.h"
#include "untGeneral.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct SettingsWindowFixture : ::testing::Test {
  TempDir dir;
  ScriptedPrompter prompter;
  QPointer<TfrmSettings> window;
  int exitCode = -1;

  SettingsWindowFixture() {
    SetApplicationFolder(dir.path());
    SetRestartHooks([](const QString&, const QStringList&, const QString&) {},
                    [this](int code) {
                      exitCode = code;
                      throw code;  // stands in for the end of the process
                    });
  }
  ~SettingsWindowFixture() override {
    delete window;
    SetRestartHooks({}, {});
    SetApplicationFolder(QString());
  }
  TfrmSettings& open() {
    window = new TfrmSettings();
    window->show();
    return *window;
  }
  void save() {
    try {
      window->btnSaveClick();
    } catch (int) {
    }
  }
  QStringList iniLines() { return textfile::readLines(SettingsFilePath()); }
};

}  // namespace

TEST_F(SettingsWindowFixture, MissingFileShowsTheDefaultsAndDoesNotConnect) {
  TfrmSettings& w = open();
  EXPECT_EQ(w.edtConnStr->text(), "");
  EXPECT_EQ(w.edtPathData->text(), "");
  EXPECT_EQ(w.edtHrTime->value(), 5);
  EXPECT_FALSE(w.chkIade->isChecked());
  EXPECT_EQ(w.edtYMKKrediNo->value(), 1);
  EXPECT_EQ(w.edtOturumKodu->value(), 0);
  EXPECT_TRUE(prompter.messages.isEmpty());
  EXPECT_FALSE(w.ConnDB.isOpen());
}

TEST_F(SettingsWindowFixture, SaveWritesNineKeysInOrderAndRestartsWithExitCodeOne) {
  WriteIniValue("DB", "USERCODE", "KASA");
  WriteIniValue("DB", "IADEHR", "2");
  WriteIniValue("DB", "HRTIME", "abc");
  WriteIniValue("DB", "YMKKREDINO", "150");
  WriteIniValue("DB", "AYARLAR", "1");
  TfrmSettings& w = open();
  EXPECT_TRUE(w.chkIade->isChecked());
  EXPECT_EQ(w.edtHrTime->value(), 5);
  EXPECT_EQ(w.edtYMKKrediNo->value(), 150);
  w.edtConnStr->setText("Data Source=h;Initial Catalog=x");
  w.edtPathData->setText("/veri/data");
  w.edtPathHareket->setText("/veri/hareket");
  w.edtPathMesaj->setText("/veri/mesaj");
  w.edtOturumKodu->setValue(7);
  save();
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(iniLines(), QStringList({"[DB]", "USERCODE=KASA", "IADEHR=1", "HRTIME=5", "YMKKREDINO=150",
                                     "AYARLAR=0", "CONNSTR=Data Source=h;Initial Catalog=x",
                                     "PATHDATA=/veri/data", "PATHHAREKET=/veri/hareket",
                                     "PATHMESAJ=/veri/mesaj", "OTURUMKODU=7"}));
}

TEST_F(SettingsWindowFixture, NumberFieldsHaveNoBoundsSoValuesComeBackAsStored) {
  WriteIniValue("DB", "HRTIME", "-3");
  WriteIniValue("DB", "YMKKREDINO", "-1");
  WriteIniValue("DB", "OTURUMKODU", "2000000000");
  TfrmSettings& w = open();
  save();
  QString hr, ymk, oturum;
  ReadIniValue("DB", "HRTIME", hr);
  ReadIniValue("DB", "YMKKREDINO", ymk);
  ReadIniValue("DB", "OTURUMKODU", oturum);
  EXPECT_EQ(QStringList({hr, ymk, oturum}), QStringList({"-3", "-1", "2000000000"}));
  (void)w;
}

TEST_F(SettingsWindowFixture, SaveIntoAnEmptyFileWritesTheKeysInTheirFixedOrder) {
  TfrmSettings& w = open();
  save();
  EXPECT_EQ(iniLines(), QStringList({"[DB]", "CONNSTR=", "PATHDATA=", "PATHHAREKET=", "PATHMESAJ=",
                                     "HRTIME=5", "IADEHR=0", "AYARLAR=0", "YMKKREDINO=1",
                                     "OTURUMKODU=0"}));
  EXPECT_EQ(exitCode, 1);
  (void)w;
}

TEST_F(SettingsWindowFixture, UnwritableFileStopsTheSaveWithoutRestart) {
  SetApplicationFolder("/nonexistent-folder");
  open();
  try {
    window->btnSaveClick();
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Unable to write to /nonexistent-folder/KovantaSelvo.ini");
  }
  EXPECT_EQ(exitCode, -1);
}

TEST_F(SettingsWindowFixture, ConnectsWithTheFieldTextAndReportsAFailure) {
  REQUIRE_TEST_SERVER();
  WriteIniValue("DB", "CONNSTR", ConnStr("postgres"));
  TfrmSettings& w = open();
  EXPECT_TRUE(w.ConnDB.isOpen());
  EXPECT_TRUE(prompter.messages.isEmpty());
  w.edtConnStr->setText("Data Source=127.0.0.1,1;Initial Catalog=master");
  w.ConnectSettingsDatabase();
  EXPECT_FALSE(w.ConnDB.isOpen());
  EXPECT_EQ(prompter.messages, QStringList({"Tulan Veri Tabanına Bağlanılamadı.!"}));
}

TEST(ConnStrDialogParts, RoundTripKeepsServerLogOnAndDatabase) {
  const auto p = settings::SplitConnStr(
      "Provider=SQLOLEDB.1;Password=gizli;Persist Security Info=True;User ID=sa;"
      "Initial Catalog=TELMA_VTB;Data Source=192.168.1.5,1433");
  EXPECT_EQ(p.server, "192.168.1.5,1433");
  EXPECT_EQ(p.user, "sa");
  EXPECT_EQ(p.password, "gizli");
  EXPECT_EQ(p.database, "TELMA_VTB");
  const auto back = db::parseConnectionString(settings::BuildConnStr(p));
  EXPECT_EQ(back.host, "192.168.1.5");
  EXPECT_EQ(back.port, 1433);
  EXPECT_EQ(back.user, "sa");
  EXPECT_EQ(back.password, "gizli");
  EXPECT_EQ(back.database, "TELMA_VTB");
  // A malformed string starts the dialog empty.
  EXPECT_EQ(settings::SplitConnStr("Password=\"open").server, "");
}
