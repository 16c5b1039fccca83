// "Kasiyer Tanımları" on the offscreen platform against a real database:
// loading in Turkish order, showing and editing a cashier, new, delete, the
// permission commands, the save in one transaction with its failures; and
// the data timer's cashier step around the editor.
#include "CashierTestSupport.h"
#include "DataPassTestSupport.h"
#include "MainWindowTestSupport.h"
#include "TestSupport.h"
#include "definitions/EditorChecks.h"
#include "definitions/untKasiyer.h"
#include "dmMain.h"
#include "exchange/DataPass.h"
#include "exchange/MessageFiles.h"
#include "platform/TextFile1254.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

QStringList Entries(const TfrmKasiyer& w) {
  QStringList out;
  for (int i = 0; i < w.lstKasiyer->count(); ++i) out << w.lstKasiyer->item(i)->text();
  return out;
}

// Granted codes as the boxes show them, "1,2,14".
QString TickedBoxes(const TfrmKasiyer& w) {
  QStringList out;
  for (int i = 0; i < w.lstYetki->count(); ++i)
    if (w.lstYetki->item(i)->checkState() == Qt::Checked) out << QString::number(i + 1);
  return out.join(',');
}

void Insert(db::Connection& c, int no, const QString& name, const QString& rights, int anahtar = 1,
            const QString& oturum = "OT", int discount = 10) {
  c.callProc("SP_KASIYER_INSERT", {{"@KASIYERNO", no}, {"@KASIYERADI", name}, {"@KASIYERSIFRESI", "S" + name.left(3)},
                                   {"@INDIRIMORANI", discount}, {"@ANAHTAR", anahtar}, {"@ANAHTARZORUNLU", true},
                                   {"@OTURUMKODU", oturum}, {"@YETKILI", false}, {"@YETKIKODS", rights}});
}

// A prompter that also checks, at every box, that no transaction is open.
struct CheckingPrompter : ScriptedPrompter {
  std::function<void()> atBox;
  void message(const QString& text, const QString& caption, ui::Icon icon) override {
    if (atBox) atBox();
    ScriptedPrompter::message(text, caption, icon);
  }
};

// Waits (handling events) until the editor's list is in.
bool WaitForList(TfrmKasiyer* w) {
  return QTest::qWaitFor([w] { return !w->Loading(); }, 60000);
}

// Waits (handling events) until the editor's save has shown its result.
bool WaitForSave(TfrmKasiyer* w) {
  return QTest::qWaitFor([w] { return !w->Saving(); }, 60000);
}

struct CashierEditorFixture : ::testing::Test {
  TempDir dir;
  CheckingPrompter prompter;
  TdmdPrj dataModule;
  std::unique_ptr<TestDatabase> t;
  QPointer<TfrmKasiyer> window;

  CashierEditorFixture() {
    SetApplicationFolder(dir.path());
    dmdPrj = &dataModule;
    if (!ServerAvailable()) return;
    t = std::make_unique<TestDatabase>();
    dataModule.ConnDB.open(t->connStr());
    AddRegisters(c(), 2);
  }
  ~CashierEditorFixture() override {
    delete window;
    dmdPrj = nullptr;
    SetApplicationFolder(QString());
  }
  db::Connection& c() { return t->conn(); }
  // Opens the window and waits until its list is in.
  TfrmKasiyer& open() {
    delete window;
    window = new TfrmKasiyer();
    window->show();
    EXPECT_TRUE(WaitForList(window));
    return *window;
  }
  // Presses "Kaydet ve Kasaya Gönder" and waits for the save's result.
  void save(bool yes = true) {
    prompter.answers.push_back(yes);
    window->sBitBtn2->click();
    EXPECT_TRUE(WaitForSave(window));
  }
  QStringList cashierRows() {
    return Rows(c(), "SELECT Kasiyer_No, Ad, Sifre, Anahtar, AnahtarGirisZorunlu, MaksIndOran, OturumKodu, Yetkili "
                     "FROM POS_KASIYER ORDER BY ID");
  }
  QStringList rightsRows() {
    return Rows(c(), "SELECT Kasiyer_No, string_agg(Yetki_Kodu::text, ',' ORDER BY Yetki_Kodu) FROM POS_KASIYERYETKI "
                     "GROUP BY Kasiyer_No ORDER BY Kasiyer_No");
  }
};

}  // namespace

TEST_F(CashierEditorFixture, LoadsInTurkishOrderAndShowsTheFirstCashier) {
  REQUIRE_TEST_SERVER();
  WriteIniValue("DB", "OTURUMKODU", "AYAR5");
  Insert(c(), 4, "Derya", "1,2");
  Insert(c(), 5, "İpek", "3");
  Insert(c(), 6, "Irmak", "");
  Insert(c(), 7, "Çağrı", "4");
  Insert(c(), 8, "Can", "5");
  Insert(c(), 2, "Zeynep", "1,14,58", 2, "", 42);
  c().exec("INSERT INTO POS_KASIYER (Kasiyer_No, Ad) VALUES (3, NULL)");  // NULLs read as empty, 0, false

  TfrmKasiyer& w = open();
  EXPECT_EQ(w.windowTitle(), "Kasiyer Tanımları");
  EXPECT_EQ(Entries(w), QStringList({"[3] ", "[8] Can", "[7] Çağrı", "[4] Derya", "[6] Irmak",
                                     "[5] İpek", "[2] Zeynep"}));
  EXPECT_EQ(w.lstKasiyer->currentRow(), 0);
  EXPECT_EQ(w.edtPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(w.lstYetki->count(), 58);
  EXPECT_EQ(w.lstYetki->item(26)->text(), "Bağlantı – yok konumunda Z raporu alma");
  // The NULL row: no key level shown, its empty session code takes the setting.
  EXPECT_EQ(w.rgpYetkiItems->checkedId(), -1);
  EXPECT_EQ(w.edtOturumKodu->text(), "AYAR5");
  EXPECT_EQ(w.SelectedKasiyer()->OturumuKodu(), "AYAR5");

  w.lstKasiyer->setCurrentRow(6);
  EXPECT_EQ(w.edtKasiyerNo->value(), 2);
  EXPECT_EQ(w.edtKasiyerAdi->text(), "Zeynep");
  EXPECT_EQ(w.edtPassword->text(), "SZey");
  EXPECT_EQ(w.edtOturumKodu->text(), "AYAR5");
  EXPECT_EQ(w.edtIndirimOrani->value(), 42);
  EXPECT_EQ(w.rgpYetkiItems->checkedId(), 1);
  EXPECT_TRUE(w.chkAnahtar->isChecked());
  EXPECT_FALSE(w.chkYetkili->isChecked());
  EXPECT_EQ(TickedBoxes(w), "1,14,58");

  w.lstKasiyer->setCurrentRow(4);  // a cashier saved without rights (code 0)
  EXPECT_EQ(TickedBoxes(w), "");
  EXPECT_EQ(w.edtOturumKodu->text(), "OT");  // its own code stays
  EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(CashierEditorFixture, EveryEditReachesTheSelectedCashierAndItsEntry) {
  REQUIRE_TEST_SERVER();
  Insert(c(), 1, "Ali", "1");
  Insert(c(), 2, "Berk", "2", 7);  // a key level outside X, R and Z
  TfrmKasiyer& w = open();
  TKasiyer* ali = w.SelectedKasiyer();
  QTest::keyClicks(w.edtKasiyerAdi, "s");
  EXPECT_EQ(w.lstKasiyer->item(0)->text(), "[1] Alis");
  w.edtKasiyerAdi->insert("ş");
  EXPECT_EQ(w.lstKasiyer->item(0)->text(), "[1] Alisş");
  w.edtKasiyerNo->setValue(31);
  EXPECT_EQ(w.lstKasiyer->item(0)->text(), "[31] Alisş");
  EXPECT_EQ(w.lstKasiyer->currentRow(), 0);
  QTest::keyClicks(w.edtPassword, "9");
  QTest::keyClicks(w.edtOturumKodu, "X");
  w.edtIndirimOrani->setValue(77);
  w.chkAnahtar->click();
  w.chkYetkili->click();
  w.rgpYetkiItems->button(2)->click();
  w.lstYetki->item(4)->setCheckState(Qt::Checked);
  w.lstYetki->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(ali->KasiyerNo(), 31);
  EXPECT_EQ(ali->KasiyerAdi(), "Alisş");
  EXPECT_EQ(ali->Password(), "SAli9");
  EXPECT_EQ(ali->OturumuKodu(), "OTX");
  EXPECT_EQ(ali->IndirimOrani(), 77);
  EXPECT_FALSE(ali->AnahtarGirisiZorunlu());
  EXPECT_TRUE(ali->Yetki());
  EXPECT_EQ(ali->Anahtar(), 3);
  EXPECT_EQ(ali->YetkiKods(), "5");

  // The fields keep to their columns' ranges.
  EXPECT_EQ(w.edtKasiyerNo->maximum(), 32767);
  EXPECT_EQ(w.edtKasiyerNo->minimum(), -32768);
  EXPECT_EQ(w.edtIndirimOrani->maximum(), 255);
  EXPECT_EQ(w.edtIndirimOrani->minimum(), 0);
  EXPECT_EQ(w.edtPassword->maxLength(), 10);
  EXPECT_EQ(w.edtKasiyerAdi->maxLength(), 40);
  EXPECT_EQ(w.edtOturumKodu->maxLength(), 250);

  // Level 7 shows no choice and stays through other edits until one is picked.
  w.lstKasiyer->setCurrentRow(1);
  TKasiyer* berk = w.SelectedKasiyer();
  EXPECT_EQ(w.rgpYetkiItems->checkedId(), -1);
  QTest::keyClicks(w.edtKasiyerAdi, "e");
  w.chkYetkili->click();
  EXPECT_EQ(berk->Anahtar(), 7);
  EXPECT_EQ(ali->Anahtar(), 3);  // showing Berk wrote nothing into Ali
  w.rgpYetkiItems->button(0)->click();
  EXPECT_EQ(berk->Anahtar(), 1);
}

TEST_F(CashierEditorFixture, NewCashierTakesTheNextNumberTheSettingsAndEveryRight) {
  REQUIRE_TEST_SERVER();
  // Empty table: both lists empty, nothing selected; the first new one is 1.
  TfrmKasiyer& w = open();
  EXPECT_EQ(w.lstKasiyer->count(), 0);
  EXPECT_EQ(w.lstYetki->count(), 0);
  EXPECT_EQ(w.SelectedKasiyer(), nullptr);
  WriteIniValue("DB", "OTURUMKODU", "OTR");
  w.btnNew->click();
  EXPECT_EQ(Entries(w), QStringList({"[1] Yeni Kasiyer"}));
  TKasiyer* k = w.SelectedKasiyer();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->Password(), "74926");
  EXPECT_EQ(k->OturumuKodu(), "OTR");
  EXPECT_EQ(k->IndirimOrani(), 0);
  EXPECT_EQ(k->Anahtar(), 3);
  EXPECT_FALSE(k->AnahtarGirisiZorunlu());
  EXPECT_TRUE(k->Yetki());
  EXPECT_EQ(k->YetkiKods().count(',') + 1, 58);
  EXPECT_EQ(TickedBoxes(w).count(',') + 1, 58);
  EXPECT_EQ(w.edtKasiyerAdi->text(), "Yeni Kasiyer");
  EXPECT_EQ(w.rgpYetkiItems->checkedId(), 2);
  EXPECT_EQ(Rows(c(), "SELECT count(*) FROM POS_KASIYER"), QStringList({"0"}));

  // The starting password comes from KASIYERSIFRE; numbers go on from the
  // largest, and stop at the column's largest.
  WriteIniValue("DB", "KASIYERSIFRE", "5150");
  w.edtKasiyerNo->setValue(40);
  w.btnNew->click();
  EXPECT_EQ(w.SelectedKasiyer()->KasiyerNo(), 41);
  EXPECT_EQ(w.SelectedKasiyer()->Password(), "5150");
  w.edtKasiyerNo->setValue(32767);
  w.btnNew->click();
  EXPECT_EQ(w.SelectedKasiyer()->KasiyerNo(), 32767);
  EXPECT_EQ(w.lstKasiyer->currentRow(), 2);
}

TEST_F(CashierEditorFixture, AfterADeleteEditsAndCommandsReachNoSavedCashier) {
  REQUIRE_TEST_SERVER();
  Insert(c(), 1, "Ali", "1");
  Insert(c(), 2, "Berk", "2");
  Insert(c(), 3, "Cem", "3");
  TfrmKasiyer& w = open();
  w.lstKasiyer->setCurrentRow(1);
  prompter.answers = {false};
  w.btnDel->click();
  EXPECT_EQ(prompter.questions, QStringList({"Seçili Kasiyeri Silmek İstiyor musunuz?"}));
  EXPECT_EQ(w.lstKasiyer->count(), 3);
  prompter.answers = {true};
  w.btnDel->click();
  EXPECT_EQ(Entries(w), QStringList({"[1] Ali", "[3] Cem"}));
  EXPECT_EQ(w.lstKasiyer->currentRow(), -1);
  EXPECT_EQ(w.SelectedKasiyer(), nullptr);
  EXPECT_EQ(w.edtKasiyerAdi->text(), "Berk");  // still shown
  QTest::keyClicks(w.edtKasiyerAdi, "X");
  w.mnSe1->trigger();
  EXPECT_EQ(TickedBoxes(w).count(',') + 1, 58);
  prompter.questions.clear();
  w.KasiyerYetkileriniTmneUygula1->trigger();
  EXPECT_TRUE(prompter.questions.isEmpty());
  w.btnDel->click();
  EXPECT_TRUE(prompter.questions.isEmpty());
  EXPECT_EQ(Entries(w), QStringList({"[1] Ali", "[3] Cem"}));

  save();
  EXPECT_EQ(Rows(c(), "SELECT Kasiyer_No || ':' || Ad FROM POS_KASIYER ORDER BY ID"),
            QStringList({"1:Ali", "3:Cem"}));
  EXPECT_EQ(rightsRows(), QStringList({"1|1", "3|3"}));
}

TEST_F(CashierEditorFixture, GrantAndWithdrawAllAndApplyToAll) {
  REQUIRE_TEST_SERVER();
  Insert(c(), 1, "Ali", "1,2", 1);
  Insert(c(), 2, "Berk", "3", 2);
  Insert(c(), 3, "Cem", "", 3);
  TfrmKasiyer& w = open();
  w.mnSe1->trigger();
  EXPECT_EQ(w.SelectedKasiyer()->YetkiKods().count(',') + 1, 58);
  w.SeimiTemizle1->trigger();
  EXPECT_EQ(w.SelectedKasiyer()->YetkiKods(), "");
  EXPECT_EQ(TickedBoxes(w), "");
  EXPECT_EQ(w.mnSe1->shortcut(), QKeySequence("Ctrl+U"));
  EXPECT_EQ(w.SeimiTemizle1->shortcut(), QKeySequence("Ctrl+T"));

  w.lstYetki->item(6)->setCheckState(Qt::Checked);
  w.lstYetki->item(57)->setCheckState(Qt::Checked);
  prompter.answers = {false};
  w.KasiyerYetkileriniTmneUygula1->trigger();
  EXPECT_EQ(w.Entries()[1]->YetkiKods(), "3");
  prompter.answers = {true};
  w.KasiyerYetkileriniTmneUygula1->trigger();
  EXPECT_EQ(prompter.questions.last(), "Kasiyerin Yetkilerini Tüm Kasiyerlere Uygulamak İstiyor musunuz?");
  EXPECT_EQ(w.lblInfo->text(), "Yetkiler Tüm Kasiyerlere Uygulandı.");
  for (const TKasiyer* k : w.Entries()) {
    EXPECT_EQ(k->YetkiKods(), "7,58");
    EXPECT_EQ(k->Anahtar(), 1);
  }
  EXPECT_EQ(w.Entries()[1]->KasiyerAdi(), "Berk");
  EXPECT_EQ(w.Entries()[2]->IndirimOrani(), 10);
  // The boxes shown for another cashier are its own copies.
  w.lstKasiyer->setCurrentRow(2);
  EXPECT_EQ(TickedBoxes(w), "7,58");
  EXPECT_EQ(w.rgpYetkiItems->checkedId(), 0);
}

TEST_F(CashierEditorFixture, SaveRewritesEveryCashierInOneTransactionAndSendsMessageNine) {
  REQUIRE_TEST_SERVER();
  Insert(c(), 1, "Ali", "1,2", 1, "OT1", 5);
  Insert(c(), 2, "Berk", "", 2, "", 6);
  c().exec("INSERT INTO POS_KASIYERYETKI (Kasiyer_No, Yetki_Kodu) VALUES (99, 1)");  // left over: goes too
  TfrmKasiyer& w = open();
  // Berk is never shown, so his empty session code stays empty.
  prompter.answers = {false};
  w.sBitBtn2->click();
  EXPECT_EQ(prompter.questions, QStringList({"Tüm Kasiyerleri Kaydetmek ve Kasaya Göndermek İstiyor musunuz?"}));
  EXPECT_EQ(MessageCount(c(), 9), 0);

  w.btnNew->click();  // 3
  QTest::keyClicks(w.edtKasiyerAdi, " Ö");
  // The window answers during the save, which leaves the shared connection alone.
  bool seenInTransaction = false;
  int ticks = 0;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    ++ticks;
    seenInTransaction |= dataModule.ConnDB.inTransaction();
  });
  probe.start(0);
  save();
  probe.stop();
  EXPECT_GT(ticks, 0);
  EXPECT_FALSE(seenInTransaction);
  EXPECT_EQ(w.lblInfo->text(), "Kasaya Mesaj Gönderildi.");
  EXPECT_TRUE(prompter.messages.isEmpty());
  EXPECT_EQ(cashierRows(), QStringList({"1|Ali|SAli|1|true|5|OT1|false", "2|Berk|SBer|2|true|6||false",
                                        "3|Yeni Kasiyer Ö|74926|3|false|0||true"}));
  QStringList all;
  for (int code = 1; code <= 58; ++code) all << QString::number(code);
  EXPECT_EQ(rightsRows(), QStringList({"1|1,2", "2|0", "3|" + all.join(',')}));
  EXPECT_EQ(Rows(c(), "SELECT count(*) FROM POS_KASIYER WHERE SERVERCOMPANYID = 1 AND Yetki_Grup_No = 0 AND "
                      "Yonetici IS NULL AND Hpwd <> '' AND HCheck <> ''"),
            QStringList({"3"}));
  EXPECT_EQ(Rows(c(), "SELECT Kasiyer_No || '@' || Kasa_No FROM POS_KASIYEROTURUM ORDER BY Kasiyer_No, Kasa_No"),
            QStringList({"1@1", "1@2", "2@1", "2@2", "3@1", "3@2"}));
  EXPECT_EQ(MessageCount(c(), 9), 2);

  // A number above 0 in OTURUMKODU goes out for every cashier; the objects
  // keep their own codes.
  WriteIniValue("DB", "OTURUMKODU", "17");
  save();
  EXPECT_EQ(Rows(c(), "SELECT DISTINCT OturumKodu FROM POS_KASIYER"), QStringList({"17"}));
  EXPECT_EQ(w.Entries()[0]->OturumuKodu(), "OT1");
  for (const char* notAbove : {"0", "-3", "abc"}) {
    WriteIniValue("DB", "OTURUMKODU", notAbove);
    save();
    EXPECT_EQ(Rows(c(), "SELECT OturumKodu FROM POS_KASIYER ORDER BY ID"), QStringList({"OT1", "", ""}))
        << notAbove;
  }
  EXPECT_EQ(MessageCount(c(), 9), 2 * 5);

  // An empty list deletes everything and still tells every register.
  while (w.lstKasiyer->count() > 0) {
    w.lstKasiyer->setCurrentRow(0);
    prompter.answers.push_back(true);
    w.btnDel->click();
  }
  prompter.answers.clear();
  save();
  EXPECT_EQ(Rows(c(), "SELECT (SELECT count(*) FROM POS_KASIYER) + (SELECT count(*) FROM POS_KASIYERYETKI) + "
                      "(SELECT count(*) FROM POS_KASIYEROTURUM)"),
            QStringList({"0"}));
  EXPECT_EQ(MessageCount(c(), 9), 2 * 6);
}

TEST_F(CashierEditorFixture, AFailingSaveRollsBackBeforeItsBoxAndCanBeRepeated) {
  REQUIRE_TEST_SERVER();
  Insert(c(), 1, "Ali", "1,2");
  Insert(c(), 2, "Berk", "3");
  const QStringList before = cashierRows();
  const QStringList rightsBefore = rightsRows();
  db::Connection watcher;  // sees only what is committed
  watcher.open(t->connStr());
  TfrmKasiyer& w = open();
  QTest::keyClicks(w.edtKasiyerAdi, "X");
  bool inTransactionAtBox = true, lockedAtBox = true;
  QStringList seenAtBox;
  prompter.atBox = [&] {
    inTransactionAtBox = dataModule.ConnDB.inTransaction();
    // Nothing is left locked: another session could write the tables.
    try {
      watcher.exec("BEGIN; LOCK TABLE POS_KASIYER, POS_KASIYERYETKI, POS_KASIYEROTURUM IN SHARE MODE NOWAIT");
      lockedAtBox = false;
    } catch (const db::DbError&) {
    }
    watcher.exec("ROLLBACK");
    seenAtBox = Rows(watcher, "SELECT Kasiyer_No, Ad FROM POS_KASIYER ORDER BY ID");
  };
  const struct {
    const char* table;
    const char* event;
    QString text;
  } cases[] = {
      {"POS_KASIYERYETKI", "DELETE", "Kasiyer Yetkileri Silinirken Hata : reddedildi"},
      {"POS_KASIYEROTURUM", "DELETE", "Kasiyer Oturumları Silinirken Hata : reddedildi"},
      {"POS_KASIYER", "DELETE", "Kasiyerler Silinirken Hata : reddedildi"},
      {"POS_KASIYEROTURUM", "INSERT", "reddedildi"},  // inside SP_KASIYER_INSERT: the server's text as it is
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.table) + " " + k.event);
    RefuseStatements(c(), k.table, k.event);
    prompter.messages.clear();
    inTransactionAtBox = lockedAtBox = true;
    WarningCapture log;
    save();
    AllowStatements(c(), k.table);
    EXPECT_EQ(log.warnings().filter("Unable to free statement"), QStringList());
    EXPECT_EQ(prompter.messages, QStringList({k.text}));
    EXPECT_FALSE(inTransactionAtBox);
    EXPECT_FALSE(lockedAtBox);
    EXPECT_EQ(seenAtBox, QStringList({"1|Ali", "2|Berk"}));
    EXPECT_EQ(cashierRows(), before);
    EXPECT_EQ(rightsRows(), rightsBefore);
    EXPECT_EQ(MessageCount(c(), 9), 0);
    // The status line no longer says the save runs.
    EXPECT_EQ(w.lblInfo->text(), "Kayıt Yapılamadı.");
  }
  // The connection goes on; the list in memory is untouched, so a second
  // save stores it.
  prompter.atBox = nullptr;
  save();
  EXPECT_EQ(prompter.messages.size(), 1);  // no new box
  EXPECT_EQ(Rows(c(), "SELECT Kasiyer_No || ':' || Ad FROM POS_KASIYER ORDER BY ID"),
            QStringList({"1:AliX", "2:Berk"}));
  EXPECT_EQ(MessageCount(c(), 9), 2);

  // A failing message leaves the cashiers saved and is shown.
  RefuseStatements(c(), "SERVER_MESSAGE", "INSERT");
  QTest::keyClicks(w.edtKasiyerAdi, "Y");
  prompter.messages.clear();
  save();
  AllowStatements(c(), "SERVER_MESSAGE");
  EXPECT_EQ(prompter.messages, QStringList({"reddedildi"}));
  EXPECT_EQ(Rows(c(), "SELECT Ad FROM POS_KASIYER ORDER BY ID"), QStringList({"AliXY", "Berk"}));
  EXPECT_EQ(MessageCount(c(), 9), 2);
  EXPECT_EQ(w.lblInfo->text(), "Kayıt Yapılamadı.");
}

TEST_F(CashierEditorFixture, AListThatCannotBeReadIsReportedWhenTheWindowOpens) {
  REQUIRE_TEST_SERVER();
  Insert(c(), 1, "Ali", "1");
  c().exec("ALTER TABLE POS_KASIYERYETKI RENAME TO POS_KASIYERYETKI_X");
  TfrmKasiyer& w = open();
  ASSERT_EQ(prompter.messages.size(), 1);
  EXPECT_TRUE(prompter.messages[0].contains("pos_kasiyeryetki")) << prompter.messages[0].toStdString();
  EXPECT_EQ(w.lstKasiyer->count(), 0);
  EXPECT_TRUE(w.isVisible());
}

TEST_F(CashierEditorFixture, AListNotReadWholeIsReportedAndNeverSavedOverTheTables) {
  REQUIRE_TEST_SERVER();
  Insert(c(), 1, "Ali", "1,2");
  Insert(c(), 2, "Berk", "3");
  const QStringList before = cashierRows(), rightsBefore = rightsRows();
  // For the sessions opened from now on: the window reads on a connection of its own.
  c().exec(QStringLiteral("ALTER DATABASE \"%1\" SET lock_timeout = '200ms'").arg(c().currentDatabase()));
  // Another session holds a lock past the time-out: on the cashiers the list
  // is not read, on the rights no cashier is made.
  for (const char* table : {"POS_KASIYER", "POS_KASIYERYETKI"}) {
    SCOPED_TRACE(table);
    db::Connection locker;
    locker.open(t->connStr());
    locker.exec(QStringLiteral("BEGIN; LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table));
    prompter.messages.clear();
    prompter.questions.clear();
    TfrmKasiyer& w = open();
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith("Kasiyerler okunamadı, liste eksik olabilir : "));
    EXPECT_TRUE(prompter.messages[0].contains("lock timeout")) << prompter.messages[0].toStdString();
    EXPECT_TRUE(prompter.messages[0].contains("kilit zaman aşımı")) << prompter.messages[0].toStdString();
    EXPECT_EQ(w.lstKasiyer->count(), 0);
    // The list is not saved: no question, a clear refusal.
    w.sBitBtn2->click();
    EXPECT_FALSE(w.Saving());
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_EQ(prompter.messages.last(), kEksikListeKaydedilmez);
    // Nor once the lock has gone and a cashier was added: the list has not
    // been read again.
    locker.exec("ROLLBACK");
    w.btnNew->click();
    EXPECT_EQ(w.lstKasiyer->count(), 1);
    w.sBitBtn2->click();
    EXPECT_EQ(prompter.messages.size(), 3);
    EXPECT_EQ(prompter.messages.last(), kEksikListeKaydedilmez);
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_EQ(cashierRows(), before);
    EXPECT_EQ(rightsRows(), rightsBefore);
    EXPECT_EQ(MessageCount(c(), 9), 0);
  }
  // Opened again, the window reads the list whole and saves it.
  TfrmKasiyer& w = open();
  EXPECT_EQ(Entries(w), QStringList({"[1] Ali", "[2] Berk"}));
  save();
  EXPECT_EQ(rightsRows(), rightsBefore);
  EXPECT_EQ(MessageCount(c(), 9), 2);
}

// The list is read off the GUI thread: while another session holds the
// cashier table the window is up, its controls wait and it does not close;
// once the table is free the list comes in and the first cashier is shown.
TEST_F(CashierEditorFixture, TheWindowShowsAtOnceAndItsControlsWaitForTheList) {
  REQUIRE_TEST_SERVER();
  Insert(c(), 1, "Ali", "1,2");
  Insert(c(), 2, "Berk", "3");
  db::Connection locker;
  locker.open(t->connStr());
  locker.exec("BEGIN; LOCK TABLE POS_KASIYER IN ACCESS EXCLUSIVE MODE");
  window = new TfrmKasiyer();
  window->show();
  TfrmKasiyer& w = *window;
  // The window's read waits for the table while the window is up.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return Rows(c(), "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                     "AND wait_event_type = 'Lock'") == QStringList({"1"});
  }, 10000));
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.Loading());
  EXPECT_EQ(w.lblInfo->text(), "Lütfen Bekleyiniz Kasiyerler Okunuyor.");
  for (QWidget* control : std::initializer_list<QWidget*>{w.edtKasiyerNo, w.edtKasiyerAdi, w.lstKasiyer, w.lstYetki,
                                                          w.btnNew, w.btnDel, w.sBitBtn2, w.btnCancel})
    EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
  EXPECT_FALSE(w.KasiyerYetkileriniTmneUygula1->isEnabled());
  QTest::keyClick(&w, Qt::Key_Escape);
  w.close();
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(prompter.messages.isEmpty());

  locker.exec("ROLLBACK");
  ASSERT_TRUE(WaitForList(window));
  EXPECT_EQ(Entries(w), QStringList({"[1] Ali", "[2] Berk"}));
  EXPECT_EQ(w.lstKasiyer->currentRow(), 0);
  EXPECT_EQ(w.edtKasiyerAdi->text(), "Ali");
  EXPECT_EQ(TickedBoxes(w), "1,2");
  EXPECT_TRUE(w.btnNew->isEnabled());
  EXPECT_TRUE(w.sBitBtn2->isEnabled());
  EXPECT_EQ(w.lblInfo->text(), "");
  EXPECT_TRUE(prompter.messages.isEmpty());
  // Nothing was changed: it closes without a question.
  w.close();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(prompter.questions.isEmpty());
}

TEST_F(CashierEditorFixture, AStartingPasswordLongerThanItsColumnIsRefusedNotCut) {
  REQUIRE_TEST_SERVER();
  const QString tooLong = "KASIYERSIFRE ayarı en çok 10 karakter olabilir (11 karakter). Yeni kasiyer eklenemez.";
  WriteIniValue("DB", "KASIYERSIFRE", "1234567890Ş");
  TfrmKasiyer& w = open();
  EXPECT_EQ(prompter.messages, QStringList({tooLong}));
  w.btnNew->click();
  EXPECT_EQ(prompter.messages, QStringList({tooLong, tooLong}));
  EXPECT_EQ(w.lstKasiyer->count(), 0);
  WriteIniValue("DB", "KASIYERSIFRE", "123456789Ş");  // at the column's length: taken whole
  w.btnNew->click();
  ASSERT_NE(w.SelectedKasiyer(), nullptr);
  EXPECT_EQ(w.SelectedKasiyer()->Password(), "123456789Ş");
  EXPECT_EQ(w.edtPassword->text(), "123456789Ş");
  save();
  EXPECT_EQ(Rows(c(), "SELECT Sifre FROM POS_KASIYER"), QStringList({"123456789Ş"}));
  EXPECT_EQ(prompter.messages.size(), 2);
}

// A name of 40 of the font's widest letters shows whole; the window keeps
// its height, fits a 1024-pixel screen and keeps its size while a save shows
// its progress.
TEST_F(CashierEditorFixture, ShowsAWholeNameAndKeepsItsSize) {
  REQUIRE_TEST_SERVER();
  Insert(c(), 1, QString(40, u'Ş'), "1");
  TfrmKasiyer& w = open();
  QApplication::processEvents();  // laid out
  const QSize opened = w.size();
  EXPECT_EQ(opened.height(), 572);
  EXPECT_GE(opened.width(), 566);
  EXPECT_LE(opened.width(), 1024);
  EXPECT_EQ(w.edtKasiyerAdi->maxLength(), 40);
  EXPECT_GE(w.edtKasiyerAdi->width(), definitions::WholeValueWidth(w.edtKasiyerAdi, 40, false));
  EXPECT_LE(w.edtKasiyerAdi->geometry().right(), w.width());
  // The widest letters of the font, whole inside the field's text area.
  QString widest;
  for (QChar ch : QStringLiteral("ABCÇDEFGĞHIİJKLMNOÖPQRSŞTUÜVWXYZ@%&"))
    if (w.edtKasiyerAdi->fontMetrics().horizontalAdvance(ch) >
        w.edtKasiyerAdi->fontMetrics().horizontalAdvance(widest.isEmpty() ? QChar(u' ') : widest[0]))
      widest = QString(ch);
  w.edtKasiyerAdi->setText(QString(40, widest[0]));
  EXPECT_LE(w.edtKasiyerAdi->fontMetrics().horizontalAdvance(w.edtKasiyerAdi->text()),
            w.edtKasiyerAdi->contentsRect().width() - 4);
  w.prgKayit->show();
  QApplication::processEvents();
  EXPECT_EQ(w.size(), opened);
}

// The data timer's cashier step with the real main window and editor.
namespace {

// The editor's program folder is set before the main window's settings.
struct CashierTimerFixture : CashierEditorFixture, MainWindowScene {
  ~CashierTimerFixture() override { closeMain(); }
};

// Runs the action once the cashier editor is shown with its list (inside
// its own loop).
void WhenEditorShown(std::function<void(TfrmKasiyer&)> action) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, action] {
    if (!frmKasiyer || !frmKasiyer->isVisible() || frmKasiyer->Loading()) return;
    poll->stop();
    poll->deleteLater();
    action(*frmKasiyer);
  });
  poll->start(10);
}

int OpenEditors() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<TfrmKasiyer*>(w) && w->isVisible()) ++n;
  return n;
}

}  // namespace

TEST_F(CashierTimerFixture, MenuOpensTheEditorAndACashierMessageWaitsUntilItCloses) {
  REQUIRE_TEST_SERVER();
  TfrmMain& m = openMain();
  EXPECT_TRUE(m.KasiyerTanmlar1->isEnabled());
  WriteBytes(data.file("KASIYER.DAT"), " 0005Yeni Biri           123456 10      \r\n");
  WriteBytes(data.file("DOVIZKUR.DAT"), "USD      000350000\r\n");
  WriteBytes(mesaj.file("MESAJ.1"), "109\r\n");
  WriteBytes(mesaj.file("MESAJ.2"), "110\r\n");
  int shown = 0;
  WhenEditorShown([&](TfrmKasiyer& editor) {
    ++shown;
    // The data timer fires under the editor: the currency file goes on, the
    // cashier file waits, no question and no second editor.
    EXPECT_TRUE(RunDataPass(m));
    m.tmrData->stop();
    EXPECT_TRUE(prompter.questions.isEmpty());
    EXPECT_EQ(ReadBytes(mesaj.file("MESAJ.1")), "109\r\n");
    EXPECT_EQ(ReadBytes(mesaj.file("MESAJ.2")), "110\r\n200000000000000\r\n300000000000000\r\n");
    m.KasiyerTanmlar1->trigger();  // the menu again: nothing new
    EXPECT_EQ(frmKasiyer, &editor);
    EXPECT_EQ(OpenEditors(), 1);
    editor.close();
  });
  m.KasiyerTanmlar1->trigger();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(frmKasiyer, nullptr);
  QFile::remove(mesaj.file("MESAJ.2"));

  // Closed: the next pass asks, imports and opens the editor once, showing
  // the imported cashier; its save then sends message 9.
  prompter.answers = {true, true};
  WhenEditorShown([&](TfrmKasiyer& editor) {
    ++shown;
    EXPECT_EQ(OpenEditors(), 1);
    m.tmrDataTimer();  // a pass meanwhile leaves the cashier file to this message
    EXPECT_EQ(ReadBytes(mesaj.file("MESAJ.1")), "109\r\n200000000000000\r\n");
    EXPECT_EQ(Entries(editor), QStringList({"[5] Yeni Biri"}));
    QTest::keyClicks(editor.edtKasiyerAdi, "si");
    editor.sBitBtn2->click();
    EXPECT_TRUE(WaitForSave(&editor));
    editor.close();
  });
  EXPECT_TRUE(RunDataPass(m));
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(prompter.questions, QStringList({"Kasiyer Bilgilerini KASIYER.DAT Dosyasından Aktarmak İstiyor musunuz?",
                                             "Tüm Kasiyerleri Kaydetmek ve Kasaya Göndermek İstiyor musunuz?"}));
  EXPECT_EQ(ReadBytes(mesaj.file("MESAJ.1")), "109\r\n200000000000000\r\n300000000000000\r\n");
  EXPECT_EQ(Rows(c(), "SELECT Ad FROM POS_KASIYER"), QStringList({"Yeni Birisi"}));
  EXPECT_EQ(MessageCount(c(), 9), 2);
  EXPECT_EQ(m.StatusText(), "İşlem Tamamlandı.");
  EXPECT_TRUE(prompter.messages.isEmpty());
}

// "Hayır" imports nothing and a failed import is reported like any other;
// either way the editor opens and the message is answered when it closes.
TEST_F(CashierTimerFixture, ACashierMessageAnsweredNoOrFailingToLoadStillOpensTheEditorAndIsAnswered) {
  REQUIRE_TEST_SERVER();
  TfrmMain& m = openMain();
  int shown = 0;
  // A cashier message for the file, the answer given, the editor closed.
  const auto answer = [&](const QByteArray& file, bool yes) {
    WriteBytes(data.file("KASIYER.DAT"), file);
    WriteBytes(mesaj.file("MESAJ.1"), "109\r\n");
    prompter.answers = {yes};
    WhenEditorShown([&](TfrmKasiyer& editor) {
      ++shown;
      m.tmrData->stop();
      editor.close();
    });
    EXPECT_TRUE(RunDataPass(m));
  };
  answer(" 0005Yeni Biri           123456 10      \r\n", false);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(prompter.questions, QStringList({exchange::kKasiyerQuestion}));
  EXPECT_EQ(Rows(c(), "SELECT Ad FROM POS_KASIYER"), QStringList());
  EXPECT_EQ(ReadBytes(mesaj.file("MESAJ.1")), "109\r\n200000000000000\r\n300000000000000\r\n");
  EXPECT_EQ(m.StatusText(), "İşlem Tamamlandı.");

  // "Evet" with a file the server cannot load.
  answer("\xEF\xBB\xBFXY\r\n", true);
  EXPECT_EQ(shown, 2);
  const QString failure = data.file("KASIYER.DAT") + " İSİMLİ DOSYA IMPORT EDİLİRKEN (BULK INSERT) HATA :";
  EXPECT_TRUE(m.StatusText().startsWith(failure)) << m.StatusText().toStdString();
  const QStringList lines = textfile::readLines(mesaj.file("MESAJ.1"));
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[2], "400000000000000" + m.StatusText());
  EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST(CashierPass, CashierMessagesWaitWhileAnEditorIsOpen) {
  REQUIRE_TEST_SERVER();
  TestDatabase t;
  TempDir mesaj, data;
  WriteBytes(mesaj.file("MESAJ.A"), "109\r\n");
  WriteBytes(mesaj.file("MESAJ.B"), "110\r\n");
  bool editorOpen = true;
  exchange::DataPass pass(t.conn());
  pass.cashierEditorOpen = [&] { return editorOpen; };
  QString aktif;
  // The currency file behind the cashier file goes on; the cashier file waits.
  auto r = pass.Run({mesaj.path(), data.path()}, aktif);
  EXPECT_EQ(r.kind, exchange::kDoviz);
  QFile::remove(mesaj.file("MESAJ.B"));
  r = pass.Run({mesaj.path(), data.path()}, aktif);
  EXPECT_EQ(r.kind, exchange::kNoMessage);
  EXPECT_EQ(ReadBytes(mesaj.file("MESAJ.A")), "109\r\n");
  editorOpen = false;
  r = pass.Run({mesaj.path(), data.path()}, aktif);
  EXPECT_EQ(r.kind, exchange::kKasiyer);
  EXPECT_TRUE(r.kasiyerPending);
  EXPECT_EQ(ReadBytes(mesaj.file("MESAJ.A")), "109\r\n200000000000000\r\n");
}

TEST_F(CashierTimerFixture, ASlowSaveKeepsBothWindowsAnsweringAndTheMainWindowAlive) {
  REQUIRE_TEST_SERVER();
  Insert(c(), 1, "Ali", "1");
  QPointer<TfrmMain> m = &openMain();
  TfrmKasiyer& w = open();
  const QSize opened = w.size();
  // Another session holds the rights table: the save's first delete waits.
  db::Connection locker;
  locker.open(t->connStr());
  locker.exec("BEGIN; LOCK TABLE POS_KASIYERYETKI IN SHARE MODE");
  // When the progress bar is first shown, counted from the click.
  struct ShownAt : QObject {
    QElapsedTimer sinceClick;
    qint64 ms = -1;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Show && ms < 0) ms = sinceClick.elapsed();
      return false;
    }
  } bar;
  w.prgKayit->installEventFilter(&bar);
  GuiGapMeter loop;
  prompter.answers = {true};
  bar.sinceClick.start();
  w.sBitBtn2->click();
  EXPECT_TRUE(w.Saving());
  EXPECT_EQ(w.lblInfo->text(), "Lütfen Bekleyiniz Kayıt Yapılıyor.");
  // The event loop turns while the save waits for the table.
  ASSERT_TRUE(loop.waitForTurns(20)) << "the event loop stopped during the save";
  EXPECT_TRUE(w.Saving());
  for (QWidget* control : std::initializer_list<QWidget*>{w.edtKasiyerNo, w.edtKasiyerAdi, w.lstKasiyer, w.lstYetki,
                                                          w.btnNew, w.btnDel, w.sBitBtn2, w.btnCancel})
    EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
  EXPECT_FALSE(w.mnSe1->isEnabled());
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.prgKayit->isVisible(); }, 30000));
  // Not within the first second (a coarse timer may fire up to 5 % early).
  EXPECT_GE(bar.ms, 950);
  // Neither window goes while the save runs.
  QTest::keyClick(&w, Qt::Key_Escape);
  w.close();
  EXPECT_TRUE(w.isVisible());
  CanCloseMain = true;
  QTest::keyClick(m, Qt::Key_K, Qt::ControlModifier);
  LetPendingEventsRun();  // a close or a deletion it set off would be done
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->isVisible());
  EXPECT_TRUE(m->Closing());
  EXPECT_EQ(MessageCount(c(), 9), 0);

  locker.exec("ROLLBACK");
  EXPECT_TRUE(WaitForSave(&w));
  EXPECT_EQ(w.lblInfo->text(), "Kasaya Mesaj Gönderildi.");
  EXPECT_FALSE(w.prgKayit->isVisible());
  EXPECT_TRUE(w.btnNew->isEnabled());
  EXPECT_TRUE(w.mnSe1->isEnabled());
  EXPECT_EQ(MessageCount(c(), 9), 2);
  EXPECT_EQ(w.size(), opened);
  // The main window's close, put off until the save ended, now happens.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !m || !m->isVisible(); }, 30000));
  EXPECT_TRUE(prompter.messages.isEmpty());
}

// A cashier's number changed to one another cashier has is refused before
// the question, naming the number; nothing is written.
TEST_F(CashierEditorFixture, ANumberAnotherCashierHasIsRefusedNamingIt) {
  REQUIRE_TEST_SERVER();
  Insert(c(), 1, "Ali", "1,2");
  Insert(c(), 100, "Berk", "3");
  TfrmKasiyer& w = open();
  const QStringList before = cashierRows();
  const QStringList rightsBefore = rightsRows();
  QApplication::setActiveWindow(&w);
  w.lstKasiyer->setCurrentRow(1);  // Berk
  ASSERT_EQ(w.edtKasiyerNo->value(), 100);
  w.edtKasiyerNo->setFocus();
  w.edtKasiyerNo->selectAll();
  QTest::keyClicks(w.edtKasiyerNo, "1");
  ASSERT_EQ(w.edtKasiyerNo->value(), 1);
  prompter.messages.clear();
  prompter.questions.clear();
  w.sBitBtn2->click();
  EXPECT_TRUE(WaitForSave(&w));
  EXPECT_TRUE(prompter.questions.isEmpty());
  EXPECT_EQ(prompter.messages,
            QStringList({"Kasiyer No 1 kullanılıyor: \"Ali\" ile \"Berk\" aynı numarayı taşıyor. Kayıt yapılmadı."}));
  EXPECT_EQ(cashierRows(), before);
  EXPECT_EQ(rightsRows(), rightsBefore);
  EXPECT_EQ(MessageCount(c(), 9), 0);
  // Given back its own number, the list saves.
  w.edtKasiyerNo->selectAll();
  QTest::keyClicks(w.edtKasiyerNo, "100");
  prompter.messages.clear();
  save();
  EXPECT_TRUE(prompter.messages.isEmpty());
  EXPECT_EQ(rightsRows(), rightsBefore);
}
