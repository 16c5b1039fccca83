// The settings window: what it loads, what it saves and in which order, and
// its own connection.
#include "TestSupport.h"
#include "platform/TextFile1254.h"
#include "settings/ConnStrDialog.h"
#include "settings/untSettings.h"
#include "untGeneral.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Each test gets a fresh application folder, a prompter that records messages and questions and
// plays back queued answers, and a guarded pointer to the window. exitCode stays -1 until the exit
// hook runs, so -1 means no restart was asked for.
struct SettingsWindowFixture : ::testing::Test {
  TempDir dir;
  ScriptedPrompter prompter;
  // QPointer becomes null if the window is destroyed during a close, so the checks below written
  // as !window and the later delete still work.
  QPointer<TfrmSettings> window;
  int exitCode = -1;

  // The settings file is looked up in the temporary folder, so no test touches a real settings
  // file.
  SettingsWindowFixture() {
    SetApplicationFolder(dir.path());
    // The start-process hook does nothing, so a save never launches a new program.
    SetRestartHooks([](const QString&, const QStringList&, const QString&) {},
                    [this](int code) {
                      // Throwing the exit code stops btnSaveClick right where the process would
                      // end. Nothing after the exit call runs, and the code stays readable in
                      // exitCode.
                      exitCode = code;
                      throw code;  // stands in for the end of the process
                    });
  }
  // The window goes first, while the hooks it may call are still set. The hooks and folder are
  // then cleared so the next test starts from nothing.
  ~SettingsWindowFixture() override {
    delete window;
    SetRestartHooks({}, {});
    SetApplicationFolder(QString());
  }
  // Each call makes a new window and points window at it. Tests that open more than once delete
  // the previous window first.
  TfrmSettings& open() {
    window = new TfrmSettings();
    window->show();
    return *window;
  }
  // Only the int thrown by the exit hook is caught here. A real error such as a write failure
  // still leaves save and reaches the test.
  void save() {
    try {
      window->btnSaveClick();
    } catch (int) {
    }
  }
  // The file's lines as stored, in order, to check which keys were written and in what sequence.
  QStringList iniLines() { return textfile::readLines(SettingsFilePath()); }
};

}  // namespace

// With no settings file, the window shows the declared defaults: HR time 5, meal-voucher credit
// number 1, session code 0. With an empty connection string it neither connects nor reports
// anything.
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

// Keys already in the file keep their places and the window's keys go after them in its fixed
// order. USERCODE, which the window does not edit, survives untouched.
TEST_F(SettingsWindowFixture, SaveWritesNineKeysInOrderAndRestartsWithExitCodeOne) {
  WriteIniValue("DB", "USERCODE", "KASA");
  WriteIniValue("DB", "IADEHR", "2");
  WriteIniValue("DB", "HRTIME", "abc");
  WriteIniValue("DB", "YMKKREDINO", "150");
  WriteIniValue("DB", "AYARLAR", "1");
  TfrmSettings& w = open();
  // Any stored IADEHR other than the empty or zero case shows as checked. Here "2" is checked, and
  // it is saved back as "1".
  EXPECT_TRUE(w.chkIade->isChecked());
  // "abc" is not a number, so the field falls back to the default 5 and 5 is what gets saved.
  EXPECT_EQ(w.edtHrTime->value(), 5);
  EXPECT_EQ(w.edtYMKKrediNo->value(), 150);
  w.SetConnStr("Data Source=h;Initial Catalog=x");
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

// Negative values and 2000000000 (below the int maximum of 2147483647) are shown and saved
// unchanged. A bounded spin box would have clamped them.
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

// In a file with no keys, all nine are written under [DB] in the window's order, each with its
// current or default value.
TEST_F(SettingsWindowFixture, SaveIntoAnEmptyFileWritesTheKeysInTheirFixedOrder) {
  TfrmSettings& w = open();
  save();
  EXPECT_EQ(iniLines(), QStringList({"[DB]", "CONNSTR=", "PATHDATA=", "PATHHAREKET=", "PATHMESAJ=",
                                     "HRTIME=5", "IADEHR=0", "AYARLAR=0", "YMKKREDINO=1",
                                     "OTURUMKODU=0"}));
  EXPECT_EQ(exitCode, 1);
  (void)w;
}

// With the folder missing, the write fails. The error leaves btnSaveClick as an exception, so the
// call is made directly rather than through save(), which only catches the restart's int.
TEST_F(SettingsWindowFixture, UnwritableFileStopsTheSaveWithoutRestart) {
  SetApplicationFolder("/nonexistent-folder");
  open();
  try {
    window->btnSaveClick();
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Dosya Yazılamadı. Dosya : /nonexistent-folder/KovantaSelvo.ini Hata : Dosya ya da klasör "
                           "bulunamadı");
  }
  EXPECT_EQ(exitCode, -1);
}

// A full disk (a 64-byte file-size limit here): the save says it could not
// write, does not restart, and the file keeps every key it had.
TEST_F(SettingsWindowFixture, AFailedSaveLeavesTheFileAsItWasAndSaysSo) {
  WriteIniValue("DB", "CONNSTR", "Data Source=127.0.0.1,5432;Initial Catalog=TELMA_VTB");
  WriteIniValue("DB", "PATHDATA", "/veri/data");
  const QByteArray before = testsupport::ReadBytes(SettingsFilePath());
  TfrmSettings& w = open();
  // Opening the window tried the stored connection and reported a failure. That message is dropped
  // so only the save's message is compared.
  prompter.messages.clear();  // no server there
  w.edtPathData->setText("/veri/yeni");
  {
    // The limit lasts only for this block, so the file is read back without it.
    FileSizeLimit limit(64);
    // A click goes through the button's slot, which shows the write error through the prompter
    // instead of throwing it, and keeps the window open.
    w.btnSave->click();
  }
  EXPECT_EQ(prompter.messages,
            QStringList({"Dosya Yazılamadı. Dosya : " + SettingsFilePath() + " Hata : Dosya boyu sınırı aşıldı"}));
  EXPECT_EQ(exitCode, -1);
  EXPECT_EQ(testsupport::ReadBytes(SettingsFilePath()), before);
  EXPECT_TRUE(w.isVisible());
}

// The stored connection string is tried when the window opens. ConnectSettingsDatabase then uses
// the text set afterwards, and port 1 refuses, so the connection ends closed with one message.
TEST_F(SettingsWindowFixture, ConnectsWithTheFieldTextAndReportsAFailure) {
  REQUIRE_TEST_SERVER();
  WriteIniValue("DB", "CONNSTR", ConnStr("postgres"));
  TfrmSettings& w = open();
  EXPECT_TRUE(w.ConnDB.isOpen());
  EXPECT_TRUE(prompter.messages.isEmpty());
  w.SetConnStr("Data Source=127.0.0.1,1;Initial Catalog=master");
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

// The secret holds both quote kinds and a semicolon, so it must be quoted in storage. The field
// shows only stars, while ConnStr() and the saved file keep the exact stored text.
TEST_F(SettingsWindowFixture, ConnectionFieldShowsThePasswordMaskedAndSavesTheRealOne) {
  const QString secret = "gi\"z'li;1";
  const QString stored = "Provider=SQLOLEDB.1;Password=" + db::quoteConnValue(secret) +
                         ";User ID=sa;Initial Catalog=TELMA_VTB;Data Source=h,1";
  WriteIniValue("DB", "CONNSTR", stored);
  TfrmSettings& w = open();
  EXPECT_EQ(w.edtConnStr->text(),
            "Provider=SQLOLEDB.1;Password=***;User ID=sa;Initial Catalog=TELMA_VTB;Data Source=h,1");
  EXPECT_TRUE(w.edtConnStr->isReadOnly());
  EXPECT_EQ(w.ConnStr(), stored);
  save();
  QString written;
  ReadIniValue("DB", "CONNSTR", written);
  EXPECT_EQ(written, stored);
}

// Keys are matched without regard to case, "pwd" counts as a password key, and spaces around '='
// and the value disappear from the shown form. An empty password is left as it is. A string that
// cannot be parsed is shown as "***" alone, so no part of it appears.
TEST(ConnStrMask, PasswordReadsStarsWhateverItsForm) {
  struct Case { const char* stored; const char* shown; } cases[] = {
      {"Data Source=h;Password=gizli;Initial Catalog=x", "Data Source=h;Password=***;Initial Catalog=x"},
      {"Data Source=h;pwd = 'a;b' ;Initial Catalog=x", "Data Source=h;pwd=***;Initial Catalog=x"},
      {"PASSWORD=\"x\"\"y\";User ID=u", "PASSWORD=***;User ID=u"},
      {"Password=;User ID=u", "Password=;User ID=u"},               // nothing to hide
      {"Data Source=h;Initial Catalog=x", "Data Source=h;Initial Catalog=x"},
      {"Data Source=h;Password=\"gizli;Initial Catalog=x", "***"},  // unreadable: shown whole as stars
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(settings::MaskedConnStr(c.stored), c.shown) << c.stored;
}

// The folder and connection fields sit in a parent widget together with their button, so it is the
// parent's width that is checked.
TEST_F(SettingsWindowFixture, FieldsAre272PixelsWideAndOnlyHrTime121) {
  TfrmSettings& w = open();
  // Folder and connection fields carry their button inside that width.
  for (QWidget* field : {w.edtConnStr->parentWidget(), w.edtPathData->parentWidget(),
                         w.edtPathMesaj->parentWidget(), w.edtPathHareket->parentWidget(),
                         static_cast<QWidget*>(w.edtFirmaAdi), static_cast<QWidget*>(w.edtVergiDairesi),
                         static_cast<QWidget*>(w.edtVergiNo), static_cast<QWidget*>(w.edtYMKKrediNo),
                         static_cast<QWidget*>(w.edtOturumKodu)})
    EXPECT_EQ(field->width(), 272) << field->metaObject()->className();
  EXPECT_EQ(w.edtHrTime->width(), 121);
}

// ApplyConnStrParts replaces the four values in place and keeps every other pair and its order.
// Missing keys are appended Password first, then User ID, and only when the value is not empty. An
// empty or unreadable original gives BuildConnStr's form.
TEST(ConnStrDialogParts, KeepsThePairsItDoesNotShowAndQuotesWhatNeedsIt) {
  auto parts = [](const QString& server, const QString& user, const QString& password, const QString& database) {
    settings::ConnStrParts p;
    p.server = server;
    p.user = user;
    p.password = password;
    p.database = database;
    return p;
  };
  struct Case { QString stored; settings::ConnStrParts given; QString result; } cases[] = {
      {"Provider=SQLOLEDB.1;Data Source=h;Initial Catalog=db;User ID=sa;Password=x;Connect Timeout=5;"
       "Application Name=foo",
       parts("h2,1433", "sa", "y", "db"),
       "Provider=SQLOLEDB.1;Data Source=h2,1433;Initial Catalog=db;User ID=sa;Password=y;Connect Timeout=5;"
       "Application Name=foo"},
      // Other spellings of the four keys are kept; missing ones are added.
      {"server=h;database=db;Connect Timeout=5", parts("h", "u", "p;1", "db"),
       "server=h;database=db;Connect Timeout=5;Password=\"p;1\";User ID=u"},
      {"Data Source=h;Initial Catalog=db;Application Name=\"a;b\"", parts("h", "", "", "db"),
       "Data Source=h;Initial Catalog=db;Application Name=\"a;b\""},
      // Empty or unreadable: the dialog's own form.
      {"", parts("h", "u", "p", "db"),
       "Provider=SQLOLEDB.1;Password=p;Persist Security Info=True;User ID=u;Initial Catalog=db;Data Source=h"},
      {"Password=\"open", parts("h", "u", "p", "db"),
       "Provider=SQLOLEDB.1;Password=p;Persist Security Info=True;User ID=u;Initial Catalog=db;Data Source=h"},
      // Quotes: ADO's rules, the enclosing quote doubled inside.
      {"Password=x", parts("", "", "it's", ""), "Password=\"it's\""},
      {"Password=x", parts("", "", "say \"hi\"", ""), "Password='say \"hi\"'"},
      {"Password=x", parts("", "", "a'b\"c;d", ""), "Password=\"a'b\"\"c;d\""},
      {"Password=x", parts("", "", " pad ", ""), "Password=\" pad \""},
  };
  // Each result is split again to show that the quoting chosen reads back as the given password
  // and server.
  for (const auto& c : cases) {
    const QString result = settings::ApplyConnStrParts(c.stored, c.given);
    EXPECT_EQ(result, c.result) << c.stored.toStdString();
    const auto back = settings::SplitConnStr(result);
    EXPECT_EQ(back.password, c.given.password) << result.toStdString();
    EXPECT_EQ(back.server, c.given.server) << result.toStdString();
  }
}

// Each password must survive three readers: the dialog's splitter, the database parser, and that
// parser after withCatalog has changed the catalog.
TEST(ConnStrDialogParts, PasswordsWithQuotesAndSemicolonsRoundTrip) {
  for (const QString pw : {"a'b\"c;d", "\"\"", "''", "'", "\"", ";", "x\"\"y", "'a\";'", "ş\"İ;'ğ", "=;="}) {
    settings::ConnStrParts p;
    p.server = "h";
    p.database = "db";
    p.password = pw;
    const QString s = settings::BuildConnStr(p);
    EXPECT_EQ(settings::SplitConnStr(s).password, pw) << s.toStdString();
    EXPECT_EQ(db::parseConnectionString(s).password, pw) << s.toStdString();
    EXPECT_EQ(db::parseConnectionString(db::withCatalog(s, "X")).password, pw) << s.toStdString();
  }
}

TEST_F(SettingsWindowFixture, TheDialogChangesOnlyWhatItShows) {
  WriteIniValue("DB", "CONNSTR", "Data Source=127.0.0.1,1;Initial Catalog=master;Password=eski;"
                                 "Connect Timeout=5;Application Name=foo");
  TfrmSettings& w = open();
  prompter.messages.clear();
  // The zero timer fires inside the modal loop that edtConnStrButtonClick starts. It fills only
  // the password fields and accepts, leaving server and database as the dialog loaded them.
  QTimer::singleShot(0, [] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    for (QLineEdit* e : dlg->findChildren<QLineEdit*>())
      if (e->echoMode() == QLineEdit::Password) e->setText("a'b\"c;d");
    dlg->accept();
  });
  w.edtConnStrButtonClick();
  // Only the password pair changed. The value holds both quote kinds, so it is enclosed in double
  // quotes with the inner double quote doubled.
  EXPECT_EQ(w.ConnStr(), "Data Source=127.0.0.1,1;Initial Catalog=master;Password=\"a'b\"\"c;d\";"
                         "Connect Timeout=5;Application Name=foo");
  EXPECT_EQ(w.edtConnStr->text(), "Data Source=127.0.0.1,1;Initial Catalog=master;Password=***;"
                                  "Connect Timeout=5;Application Name=foo");
  // Accepting the dialog reconnects with the new string. Port 1 refuses, which gives the one
  // failure message.
  EXPECT_EQ(prompter.messages, QStringList({"Tulan Veri Tabanına Bağlanılamadı.!"}));
}

// A number field left empty is refused by name, as in the editors: it would
// otherwise save the value it showed before.
TEST_F(SettingsWindowFixture, AnEmptiedNumberFieldIsRefusedByName) {
  struct Case {
    const char* label;
    // A pointer to a member lets one loop clear each spin box in turn.
    QSpinBox* TfrmSettings::*field;
  } cases[] = {
      {"HR Zamanı (Sn)", &TfrmSettings::edtHrTime},
      {"Yemek Çeki Kredi No", &TfrmSettings::edtYMKKrediNo},
      {"Kasiyer Oturum Kodu", &TfrmSettings::edtOturumKodu},
  };
  WriteIniValue("DB", "HRTIME", "7");
  WriteIniValue("DB", "YMKKREDINO", "3");
  WriteIniValue("DB", "OTURUMKODU", "4");
  const QByteArray before = testsupport::ReadBytes(SettingsFilePath());
  for (const Case& c : cases) {
    TfrmSettings& w = open();
    (w.*c.field)->clear();
    ASSERT_EQ((w.*c.field)->text(), "");
    prompter.messages.clear();
    w.btnSave->click();
    EXPECT_EQ(prompter.messages, QStringList({QString(c.label) + " boş bırakılamaz."})) << c.label;
    EXPECT_EQ(exitCode, -1) << c.label;
    EXPECT_EQ(testsupport::ReadBytes(SettingsFilePath()), before) << c.label;
    // The field is still changed, so closing asks. A queued yes lets it close before the next
    // window opens.
    prompter.answers = {true};
    w.close();
    delete window;
  }
}

// Escape, "Kapat" and the close box ask before changes are dropped ("Hayır"
// keeps the window and the change); with nothing changed they close at once.
TEST_F(SettingsWindowFixture, ClosingAfterAChangeAsksFirst) {
  WriteIniValue("DB", "CONNSTR", "Data Source=h;Password=eski");
  const std::function<void(TfrmSettings&)> changes[] = {
      [](TfrmSettings& w) { w.edtPathMesaj->setText("/veri/yeni"); },
      [](TfrmSettings& w) { w.chkIade->setChecked(true); },
      [](TfrmSettings& w) { w.edtYMKKrediNo->clear(); },
      [](TfrmSettings& w) { w.edtHrTime->setValue(9); },
      [](TfrmSettings& w) { w.SetConnStr("Data Source=h;Password=yeni"); },  // shown the same, masked
  };
  const std::function<void(TfrmSettings&)> ways[] = {
      [](TfrmSettings& w) { QTest::keyClick(&w, Qt::Key_Escape); },
      [](TfrmSettings& w) { w.btnCancel->click(); },
      [](TfrmSettings& w) { w.close(); },  // the close box
  };
  for (const auto& way : ways) {
    open();
    prompter.questions.clear();
    way(*window);
    // With nothing changed, each way of closing closes at once without asking.
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_TRUE(!window || !window->isVisible());
    delete window;
    for (const auto& change : changes) {
      open();
      change(*window);
      const QString state = window->edtPathMesaj->text() + window->ConnStr() + window->edtYMKKrediNo->text();
      prompter.questions.clear();
      // With no answer queued, the prompter counts as "Hayır": the window stays open and the
      // change stays.
      way(*window);  // no answer: "Hayır"
      EXPECT_EQ(prompter.questions, QStringList({"Değişiklikler kaydedilmedi. Çıkılsın mı?"}));
      ASSERT_TRUE(window);
      EXPECT_TRUE(window->isVisible());
      // Capturing these fields before and comparing after shows that refusing to close neither
      // reverts nor loses the edits.
      EXPECT_EQ(window->edtPathMesaj->text() + window->ConnStr() + window->edtYMKKrediNo->text(), state);
      prompter.answers = {true};
      way(*window);
      EXPECT_TRUE(!window || !window->isVisible());
      delete window;
    }
  }
  // No way of closing, asked or not, restarts the program.
  EXPECT_EQ(exitCode, -1);
}
