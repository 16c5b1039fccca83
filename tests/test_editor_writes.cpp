// Saves and deletes of the register, credit-type and program-file editors
// against a second user of the same database: a row changed since it was
// shown is never written over, a number another row holds is refused naming
// its field, the window answers while the server is silent, and what the
// server refuses is said in Turkish. The second user is a connection of its
// own; the windows write on their worker's connection.
#include "ConnectionOutage.h"
#include "DataPassTestSupport.h"
#include "EditorWrites.h"
#include "TestSupport.h"
#include "definitions/EditorWrite.h"
#include "definitions/untKasaTanim.h"
#include "definitions/untPosKrediTanim.h"
#include "definitions/untProgramDosyasi.h"
#include "dmMain.h"
#include "platform/ListGrid.h"
#include "transactions/untHareket.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;
using definitions::kRowChangedText;

namespace {

struct EditorWrites : ::testing::Test {
  ScriptedPrompter prompter;
  TdmdPrj dataModule;
  std::unique_ptr<TestDatabase> t;
  std::vector<QPointer<QDialog>> windows;

  void SetUp() override {
    REQUIRE_TEST_SERVER();
    t = std::make_unique<TestDatabase>();
    dataModule.ConnDB.open(t->connStr());
    dmdPrj = &dataModule;
  }
  void TearDown() override {
    for (auto& w : windows) delete w;
    dmdPrj = nullptr;
  }
  db::Connection& conn() { return t->conn(); }
  template <class W>
  W& open() {
    auto* w = new W();
    ShowAndWait(w);
    windows.emplace_back(w);
    return *w;
  }
  QStringList said() { return prompter.takeMessages(); }
  QStringList rows(const QString& sql) { return Rows(conn(), sql); }
  // Sessions of this database waiting for a lock.
  int waitingForLock() {
    return conn()
        .query("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock'")
        .rows[0][0]
        .toInt();
  }
};

// A page of the program-file editor with a row another user changes.
struct PageCase {
  const char* page;
  QWidget* TfrmProgramDosyasi::*tab;
  const char* setup;      // the rows the window shows
  const char* change;     // what the other user does meanwhile
  const char* change2;    // and once more, later
  const char* table;      // the page's table, as the test reads it
  std::function<void(TfrmProgramDosyasi&)> edit;  // the user's own change
};

const char* const kRegister =
    "INSERT INTO SERVER_CASHREGISTER (SERVERCASHREGISTERID, CASHREGISTERNO, REGISTERCODE) VALUES (1, 1, 'R1');";

std::vector<PageCase> PageCases() {
  using W = TfrmProgramDosyasi;
  return {
      {"Kredili Tuşlar", &W::tbsKredi, "INSERT INTO POS_KREDI (Tus_No, Info) VALUES (1, 'A')",
       "UPDATE POS_KREDI SET Info = 'B'", "UPDATE POS_KREDI SET Info = 'C'", "SELECT Tus_No, Info FROM POS_KREDI ORDER BY ID",
       [](W& w) { w.edtKrediTusNo->setValue(3); }},
      {"KDV Departmanları", &W::tbsDepartman, "INSERT INTO POS_VERGI (Dep_No, Oran, Ad, Gida) VALUES (1, 8, 'D', true)",
       "UPDATE POS_VERGI SET Ad = 'E'", "UPDATE POS_VERGI SET Ad = 'F'", "SELECT Dep_No, Oran, Ad, Gida FROM POS_VERGI ORDER BY ID",
       [](W& w) { w.edtDeptNo->setValue(3); }},
      {"Etiket Grupları", &W::tbsGrup, "INSERT INTO POS_ETIKET_GRUP (ID, Grup_Adi, Grup_Sira) VALUES (1, 'G1', 1)",
       "UPDATE POS_ETIKET_GRUP SET Grup_Adi = 'G9'", "UPDATE POS_ETIKET_GRUP SET Grup_Adi = 'G8'", "SELECT ID, Grup_Sira, Grup_Adi FROM POS_ETIKET_GRUP ORDER BY ID",
       [](W& w) { w.edtGrupAdi->setText("G2"); }},
      {"Etiketli Tuşlar", &W::tbsEtiket,
       "INSERT INTO POS_ETIKET_GRUP (ID, Grup_Adi, Grup_Sira) VALUES (1, 'G1', 1);"
       "INSERT INTO POS_ETIKET (Tus_No, Barkod, Sicil_No, GRUP_ID) VALUES (1, '111', 'R1', 1)",
       "UPDATE POS_ETIKET SET Barkod = '222'", "UPDATE POS_ETIKET SET Barkod = '444'", "SELECT Tus_No, Barkod, GRUP_ID FROM POS_ETIKET ORDER BY ID",
       [](W& w) { w.edtBarkod->setText("333"); }},
      {"Terazi Bayrakları", &W::tbsTerazi, "INSERT INTO POS_TERAZI (Tip, Bayrak, Kod, Miktar) VALUES ('G', 20, 5, 5)",
       "UPDATE POS_TERAZI SET Kod = 6", "UPDATE POS_TERAZI SET Kod = 7", "SELECT Tip, Bayrak, Kod, Miktar FROM POS_TERAZI ORDER BY Tip, Bayrak",
       [](W& w) { w.edtMiktar->setValue(4); }},
      {"Fatura Koordinatları", &W::tbsFatura,
       "INSERT INTO POS_KOORDINAT (Sicil_No, Tip, X1, Y1, X2, Y2, X3, Y3, Satir) VALUES ('R1', 2, 1, 1, 1, 1, 1, 1, 10)",
       "UPDATE POS_KOORDINAT SET X1 = 2", "UPDATE POS_KOORDINAT SET X1 = 3", "SELECT Tip, X1, Y1, X2, Y2, X3, Y3, Satir FROM POS_KOORDINAT ORDER BY ID",
       [](W& w) { w.edtSatir->setValue(11); }},
      {"Yemek Çeki", &W::tbsYemek,
       "INSERT INTO POS_YEMEK_CEKI_KARTI_FIRMALARI (Firma_No, Firma, KREDINO) VALUES (1, 'F1', 6)",
       "UPDATE POS_YEMEK_CEKI_KARTI_FIRMALARI SET Firma = 'F9'", "UPDATE POS_YEMEK_CEKI_KARTI_FIRMALARI SET Firma = 'F8'",
       "SELECT Firma_No, Firma, Satir1, KREDINO FROM POS_YEMEK_CEKI_KARTI_FIRMALARI ORDER BY ID",
       [](W& w) { w.edtFisNotu1->setText("not"); }},
  };
}

}  // namespace

// ---- a row changed by another user since it was shown ----

TEST_F(EditorWrites, ARegisterChangedElsewhereIsNeitherSavedOverNorDeleted) {
  conn().exec("INSERT INTO SERVER_CASHREGISTER (SERVERCASHREGISTERID, CASHREGISTERNO, REGISTERCODE) "
              "VALUES (4, 4, 'OLD'), (5, 5, 'E')");
  TfrmKasaTanim& w = open<TfrmKasaTanim>();
  ASSERT_EQ(w.edtKasaID->text(), "4");
  // Another copy sets the serial; this one, still showing the old serial,
  // changes only the register number.
  conn().exec("UPDATE SERVER_CASHREGISTER SET REGISTERCODE = 'AAA' WHERE SERVERCASHREGISTERID = 4");
  w.edtKasaNo->setValue(9);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({kRowChangedText}));
  EXPECT_EQ(rows("SELECT CASHREGISTERNO, REGISTERCODE FROM SERVER_CASHREGISTER ORDER BY 1"),
            QStringList({"4|AAA", "5|E"}));
  // The list was read again: the fields show the row as it now is.
  EXPECT_EQ(w.edtSeriNo->text(), "AAA");
  EXPECT_EQ(w.edtKasaNo->value(), 4);
  // Saving what is now shown works.
  w.edtKasaNo->setValue(9);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Kayıt Yapıldı."}));
  EXPECT_EQ(rows("SELECT CASHREGISTERNO, REGISTERCODE FROM SERVER_CASHREGISTER ORDER BY 1"),
            QStringList({"5|E", "9|AAA"}));
  // Deletes likewise.
  conn().exec("UPDATE SERVER_CASHREGISTER SET REGISTERCODE = 'BBB' WHERE SERVERCASHREGISTERID = 4");
  prompter.answers = {true};
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({kRowChangedText}));
  EXPECT_EQ(rows("SELECT count(*) FROM SERVER_CASHREGISTER"), QStringList({"2"}));
}

TEST_F(EditorWrites, ACreditTypeChangedElsewhereIsNeitherSavedOverNorDeleted) {
  conn().exec("INSERT INTO TBL_KREDI_TIP (ID, KREDINO, BKMNO, BANKAADI) VALUES (1, 5, 46, 'Akbank T.A.Ş.')");
  TfrmPosKrediTanim& w = open<TfrmPosKrediTanim>();
  conn().exec("UPDATE TBL_KREDI_TIP SET BKMNO = 100, BANKAADI = 'Adabank A.Ş.'");
  w.edtKrediNo->setValue(6);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({kRowChangedText}));
  EXPECT_EQ(rows("SELECT KREDINO, BKMNO FROM TBL_KREDI_TIP"), QStringList({"5|100"}));
  EXPECT_EQ(w.cbxBkmNo->currentText(), "Adabank A.Ş.");
  conn().exec("UPDATE TBL_KREDI_TIP SET KREDINO = 7");
  prompter.answers = {true};
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({kRowChangedText}));
  EXPECT_EQ(rows("SELECT KREDINO, BKMNO FROM TBL_KREDI_TIP"), QStringList({"7|100"}));
}

TEST_F(EditorWrites, ARowChangedElsewhereIsNeitherSavedOverNorDeletedOnEveryProgramFilePage) {
  for (const PageCase& c : PageCases()) {
    SCOPED_TRACE(c.page);
    conn().exec("DELETE FROM POS_KREDI; DELETE FROM POS_VERGI; DELETE FROM POS_ETIKET; DELETE FROM POS_ETIKET_GRUP;"
                "DELETE FROM POS_TERAZI; DELETE FROM POS_KOORDINAT; DELETE FROM POS_YEMEK_CEKI_KARTI_FIRMALARI;"
                "DELETE FROM SERVER_CASHREGISTER");
    conn().exec(QString::fromUtf8(kRegister) + QString::fromUtf8(c.setup));
    TfrmProgramDosyasi& w = open<TfrmProgramDosyasi>();
    w.pgGenel->setCurrentWidget(w.*c.tab);
    conn().exec(QString::fromUtf8(c.change));
    const QStringList changed = rows(QString::fromUtf8(c.table));
    c.edit(w);
    Press(w.btnSaveProg);
    EXPECT_EQ(said(), QStringList({kRowChangedText}));
    EXPECT_EQ(rows(QString::fromUtf8(c.table)), changed);
    // Shown again as it now is, and saved from there the user's change goes in.
    c.edit(w);
    Press(w.btnSaveProg);
    EXPECT_EQ(said(), QStringList({"Kayıt Yapıldı."}));
    const QStringList saved = rows(QString::fromUtf8(c.table));
    EXPECT_NE(saved, changed);
    // A delete of a row changed meanwhile is refused too.
    conn().exec(QString::fromUtf8(c.change2));
    const QStringList before = rows(QString::fromUtf8(c.table));
    prompter.answers = {true, true};
    Press(w.btnDel);
    EXPECT_EQ(said(), QStringList({kRowChangedText}));
    EXPECT_EQ(rows(QString::fromUtf8(c.table)), before);
    delete windows.back();
  }
}

// ---- a number another row holds ----

TEST_F(EditorWrites, ANewRowWithANumberInUseIsRefusedNamingTheFieldOnEveryProgramFilePage) {
  using W = TfrmProgramDosyasi;
  conn().exec(QString::fromUtf8(kRegister) + QString::fromUtf8(kProgramFileRows));
  const QString everything =
      "SELECT (SELECT string_agg(Tus_No || Info, ',' ORDER BY ID) FROM POS_KREDI) || ';' ||"
      " (SELECT string_agg(Dep_No || Ad, ',' ORDER BY ID) FROM POS_VERGI) || ';' ||"
      " (SELECT string_agg(Grup_Sira || Grup_Adi, ',' ORDER BY ID) FROM POS_ETIKET_GRUP) || ';' ||"
      " (SELECT string_agg(Tus_No || Barkod, ',' ORDER BY Tus_No) FROM POS_ETIKET) || ';' ||"
      " (SELECT string_agg(Tip || Bayrak || Kod, ',' ORDER BY Bayrak) FROM POS_TERAZI) || ';' ||"
      " (SELECT string_agg(Tip || ':' || Satir, ',' ORDER BY Tip) FROM POS_KOORDINAT) || ';' ||"
      " (SELECT string_agg(Firma_No || Firma || KREDINO, ',' ORDER BY ID) FROM POS_YEMEK_CEKI_KARTI_FIRMALARI)";
  const QStringList before = rows(everything);
  struct Case {
    const char* page;
    QWidget* W::*tab;
    std::function<void(W&)> fill;  // after "Yeni": a number the second row holds
    const char* refusal;
  };
  const Case cases[] = {
      {"credit key", &W::tbsKredi, [](W& w) { w.edtKrediTusNo->setValue(2); w.edtKrediTusAciklama->setText("C"); },
       "Tuş numarası kullanılıyor."},
      {"VAT department", &W::tbsDepartman, [](W& w) { w.edtDeptNo->setValue(2); w.edtDeptAd->setText("D3"); },
       "Departman numarası kullanılıyor."},
      {"label group", &W::tbsGrup, [](W& w) { w.edtGrupSiraNo->setValue(2); w.edtGrupAdi->setText("G3"); },
       "Sıra numarası kullanılıyor."},
      {"labelled key", &W::tbsEtiket,
       [](W& w) {
         w.edtTusNo->setValue(2);
         w.edtBarkod->setText("333");
         w.cbxGrup->setCurrentIndex(0);
       },
       "Tuş numarası kullanılıyor."},
      {"scale format", &W::tbsTerazi, [](W& w) { w.cbxTip->setCurrentIndex(0); w.edtBayrak->setValue(21); },
       "Barkod Başlangıç Değeri kullanılıyor."},
      {"coordinates", &W::tbsFatura, [](W& w) { w.cbxBelgeTipi->setCurrentIndex(1); w.edtSatir->setValue(20); },
       "Belge Tipi kullanılıyor."},
      {"firm number", &W::tbsYemek,
       [](W& w) { w.edtFirmaNo->setValue(2); w.edtKrediNo->setValue(9); w.edtFirma->setText("F3"); },
       "Firma numarası kullanılıyor."},
      {"firm credit number", &W::tbsYemek,
       [](W& w) { w.edtFirmaNo->setValue(3); w.edtKrediNo->setValue(6); w.edtFirma->setText("F3"); },
       "Kredi numarası kullanılıyor."},
  };
  TfrmProgramDosyasi& w = open<TfrmProgramDosyasi>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    w.pgGenel->setCurrentWidget(w.*c.tab);
    Press(w.btnNew);
    c.fill(w);
    Press(w.btnSaveProg);
    EXPECT_EQ(said(), QStringList({QString::fromUtf8(c.refusal)}));
    EXPECT_EQ(rows(everything), before);
  }
  // Changing a shown row's number to one another row holds is refused alike;
  // keeping its own number is not.
  w.pgGenel->setCurrentWidget(w.tbsKredi);
  w.grdKrediTus->setCurrentRow(0);
  w.edtKrediTusNo->setValue(2);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Tuş numarası kullanılıyor."}));
  w.edtKrediTusNo->setValue(1);
  w.edtKrediTusAciklama->setText("A2");
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Kayıt Yapıldı."}));
  EXPECT_EQ(rows("SELECT Tus_No, Info FROM POS_KREDI ORDER BY ID"), QStringList({"1|A2", "2|B"}));
}

// A second copy saving the same new number at the same moment: the second
// save waits for the first and is then refused.
TEST_F(EditorWrites, ASecondCopysSaveOfTheSameNumberMeanwhileIsRefused) {
  TfrmProgramDosyasi& w = open<TfrmProgramDosyasi>();
  w.pgGenel->setCurrentWidget(w.tbsKredi);
  db::Connection other;
  other.open(t->connStr());
  other.begin();
  definitions::LockEditorList(other, "SP_POS_KREDI_LIST");
  other.callProc("SP_POS_KREDI_INSERT_UPDATE", {{"@Tus_No", 7}, {"@Info", "OTHER"}});
  Press(w.btnNew);
  w.edtKrediTusNo->setValue(7);
  w.edtKrediTusAciklama->setText("MINE");
  w.btnSaveProg->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return waitingForLock() == 1; }, 60000));
  EXPECT_TRUE(w.Saving());
  other.commit();
  ASSERT_TRUE(WritesDone());
  EXPECT_EQ(said(), QStringList({"Tuş numarası kullanılıyor."}));
  EXPECT_EQ(rows("SELECT Tus_No, Info FROM POS_KREDI"), QStringList({"7|OTHER"}));
}

// ---- what the server refuses, in Turkish ----

// A credit type written by another session after the procedure's checks
// meets the unique index: the procedure's own text, not the server's.
TEST_F(EditorWrites, ACreditTypeRaceEndsInTheProceduresText) {
  TfrmPosKrediTanim& w = open<TfrmPosKrediTanim>();
  db::Connection other;
  other.open(t->connStr());
  other.begin();
  other.exec("INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (5, 46, 'Akbank T.A.Ş.')");
  Press(w.btnNew);
  w.edtKrediNo->setValue(5);
  w.cbxBkmNo->setCurrentIndex(1);  // another bank
  w.btnSaveProg->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return waitingForLock() == 1; }, 60000));
  other.commit();
  ASSERT_TRUE(WritesDone());
  EXPECT_EQ(said(), QStringList({"BU KREDI NUMARASI KULLANILMIS"}));
  // The bank likewise.
  other.begin();
  other.exec("INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (8, 100, 'Adabank A.Ş.')");
  Press(w.btnNew);
  w.edtKrediNo->setValue(9);
  w.cbxBkmNo->setCurrentIndex(1);
  w.btnSaveProg->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return waitingForLock() == 1; }, 60000));
  other.commit();
  ASSERT_TRUE(WritesDone());
  EXPECT_EQ(said(), QStringList({"BU BANKAYA KREDI NO DAHA ONCE TANIMLANMIS"}));
  EXPECT_EQ(rows("SELECT KREDINO, BKMNO FROM TBL_KREDI_TIP ORDER BY ID"), QStringList({"5|46", "8|100"}));
}

// ---- a silent server ----

// The server stops answering during a save: the window answers meanwhile
// (its controls wait, it does not close), and the save ends after its time-out
// with a text that says the server did not answer; nothing is written.
TEST_F(EditorWrites, ASaveOnAStoppedServerLeavesTheWindowAnsweringAndSaysTheServerDidNotAnswer) {
  conn().exec("INSERT INTO SERVER_CASHREGISTER (SERVERCASHREGISTERID, CASHREGISTERNO, REGISTERCODE) VALUES (1, 1, 'A')");
  TfrmKasaTanim& w = open<TfrmKasaTanim>();
  w.edtSeriNo->setText("B");
  Press(w.btnSaveProg);  // the worker connects
  ASSERT_EQ(said(), QStringList({"Kayıt Yapıldı."}));
  const int gui = dataModule.ConnDB.query("SELECT pg_backend_pid()").rows[0][0].toInt();
  const int pid = OtherBackend(conn(), gui);  // the worker's
  ASSERT_NE(pid, 0);
  StoppedProcess stop(pid);
  if (!stop.stopped()) GTEST_SKIP() << "the server's processes cannot be signalled";
  w.edtSeriNo->setText("C");
  w.btnSaveProg->click();
  // The click returned at once: the save waits on the worker.
  EXPECT_TRUE(w.Saving());
  EXPECT_FALSE(w.btnSaveProg->isEnabled());
  EXPECT_FALSE(w.edtSeriNo->isEnabled());
  bool ticked = false;
  QTimer::singleShot(0, [&] { ticked = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }));
  w.close();  // waits for the save
  EXPECT_TRUE(w.isVisible());
  ASSERT_TRUE(WritesDone());
  const QStringList texts = said();
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts[0].startsWith("Kasa Tanımları kaydedilemedi, sunucu yanıt vermedi:\n")) << texts[0].toStdString();
  EXPECT_FALSE(texts[0].contains("kabul etmedi")) << texts[0].toStdString();
  EXPECT_TRUE(w.btnSaveProg->isEnabled());
  stop.resume();
  EXPECT_EQ(rows("SELECT REGISTERCODE FROM SERVER_CASHREGISTER"), QStringList({"B"}));
  EXPECT_EQ(w.edtSeriNo->text(), "C");  // the input stays for another try
}

// The lists are read on the worker too, when a window opens and on New: with
// the server silent the window answers and its controls wait until the read
// ends; New then proposes a number free in the list as read (a row added
// meanwhile by another user counts) and highlights no row.
TEST_F(EditorWrites, ListReadsOnAStoppedServerLeaveTheWindowAnsweringAndItsControlsWaiting) {
  struct Case {
    const char* name;
    std::function<QDialog*()> make;
    std::function<QPushButton*(QDialog*)> newButton;
    std::function<QWidget*(QDialog*)> field;  // a field of the page New fills
    std::function<ListGrid*(QDialog*)> list;
    std::function<int(QDialog*)> proposed;
    const char* rowAddedMeanwhile;  // holds number 1
  };
  const Case cases[] = {
      {"Kasa Tanımları", [] { return new TfrmKasaTanim(); },
       [](QDialog* d) { return static_cast<TfrmKasaTanim*>(d)->btnNew; },
       [](QDialog* d) -> QWidget* { return static_cast<TfrmKasaTanim*>(d)->edtSeriNo; },
       [](QDialog* d) { return static_cast<TfrmKasaTanim*>(d)->grdKrediTus; },
       [](QDialog* d) { return static_cast<TfrmKasaTanim*>(d)->edtKasaNo->value(); },
       "INSERT INTO SERVER_CASHREGISTER (SERVERCASHREGISTERID, CASHREGISTERNO, REGISTERCODE) VALUES (1, 1, 'A')"},
      {"Pos Kredi Tanımları", [] { return new TfrmPosKrediTanim(); },
       [](QDialog* d) { return static_cast<TfrmPosKrediTanim*>(d)->btnNew; },
       [](QDialog* d) -> QWidget* { return static_cast<TfrmPosKrediTanim*>(d)->edtKrediNo; },
       [](QDialog* d) { return static_cast<TfrmPosKrediTanim*>(d)->grdList; },
       [](QDialog* d) { return static_cast<TfrmPosKrediTanim*>(d)->edtKrediNo->value(); },
       "INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (1, 0, 'X')"},
      {"Kredili Tuşlar",
       [] {
         auto* w = new TfrmProgramDosyasi();
         w->pgGenel->setCurrentWidget(w->tbsKredi);
         return w;
       },
       [](QDialog* d) { return static_cast<TfrmProgramDosyasi*>(d)->btnNew; },
       [](QDialog* d) -> QWidget* { return static_cast<TfrmProgramDosyasi*>(d)->edtKrediTusNo; },
       [](QDialog* d) { return static_cast<TfrmProgramDosyasi*>(d)->grdKrediTus; },
       [](QDialog* d) { return static_cast<TfrmProgramDosyasi*>(d)->edtKrediTusNo->value(); },
       "INSERT INTO POS_KREDI (Tus_No, Info) VALUES (1, 'A')"},
  };
  const int gui = dataModule.ConnDB.query("SELECT pg_backend_pid()").rows[0][0].toInt();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening: the shared connection is silent; the window reads on its own.
    QDialog* w = c.make();
    windows.emplace_back(w);
    {
      StoppedProcess silentShared(gui);
      if (!silentShared.stopped()) GTEST_SKIP() << "the server's processes cannot be signalled";
      GuiGapMeter loop;
      w->show();
      // show returned before the list was read: the controls wait for it.
      EXPECT_EQ(definitions::EditorWriter::Running(), 1);
      EXPECT_FALSE(c.newButton(w)->isEnabled());
      EXPECT_FALSE(c.field(w)->isEnabled());
      ASSERT_TRUE(loop.waitForTurns(3)) << "the event loop stopped while the window opened";
      ASSERT_TRUE(WritesDone());
    }
    EXPECT_TRUE(c.newButton(w)->isEnabled());
    EXPECT_EQ(c.list(w)->rows()->rowCount(), 0);

    // New: the window's own connection is silent while another user adds a row.
    int pid = 0;  // the window's own connection (a closed window's may still be going)
    ASSERT_TRUE(QTest::qWaitFor([&] { return (pid = OtherBackend(conn(), gui)) != 0; }, 30000));
    StoppedProcess silentOwn(pid);
    conn().exec(c.rowAddedMeanwhile);
    GuiGapMeter loop;
    c.newButton(w)->click();
    ASSERT_TRUE(loop.waitForTurns(20)) << "the event loop stopped during New";
    // Still reading: the controls wait, the window does not close.
    EXPECT_EQ(definitions::EditorWriter::Running(), 1);
    EXPECT_FALSE(c.newButton(w)->isEnabled());
    EXPECT_FALSE(c.field(w)->isEnabled());
    w->close();
    EXPECT_TRUE(w->isVisible());
    silentOwn.resume();
    ASSERT_TRUE(WritesDone());
    EXPECT_TRUE(c.newButton(w)->isEnabled());
    EXPECT_TRUE(c.field(w)->isEnabled());
    EXPECT_EQ(c.list(w)->rows()->rowCount(), 1);
    EXPECT_LT(c.list(w)->currentRow(), 0);
    EXPECT_NE(c.proposed(w), 1);
    EXPECT_TRUE(said().isEmpty());
    w->close();
    EXPECT_FALSE(w->isVisible());
    delete w;
  }
}

// A list that cannot be read says why in the error box, as a refused call
// does, and leaves the window as it was and usable.
TEST_F(EditorWrites, AFailedListReadIsShownAndLeavesTheWindowUsable) {
  conn().exec("INSERT INTO SERVER_CASHREGISTER (SERVERCASHREGISTERID, CASHREGISTERNO, REGISTERCODE) VALUES (1, 7, 'A')");
  TfrmKasaTanim& w = open<TfrmKasaTanim>();
  ASSERT_EQ(w.edtKasaNo->value(), 7);
  conn().exec("ALTER FUNCTION sp_kasa_list RENAME TO sp_kasa_list_gone");
  Press(w.btnNew);
  // The server's text, as the error box shows a refused call's.
  const QStringList texts = said();
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts[0].contains("sp_kasa_list", Qt::CaseInsensitive)) << texts[0].toStdString();
  EXPECT_EQ(w.edtKasaNo->value(), 7);  // nothing proposed
  EXPECT_EQ(w.grdKrediTus->rows()->rowCount(), 1);
  EXPECT_TRUE(w.btnNew->isEnabled());
  EXPECT_TRUE(w.edtSeriNo->isEnabled());
  conn().exec("ALTER FUNCTION sp_kasa_list_gone RENAME TO sp_kasa_list");
  Press(w.btnNew);
  EXPECT_TRUE(said().isEmpty());
  EXPECT_EQ(w.edtKasaNo->value(), 8);
}

// ---- boxes above the window that raised them ----

TEST(Boxes, ABoxOfAWindowKeptOnTopOpensAboveItWhateverWindowIsActive) {
  ui::setPrompter(nullptr);  // the real message boxes
  TfrmHareket hareket;
  hareket.setWindowModality(Qt::ApplicationModal);
  hareket.show();
  // Another window is active, as the main window can be for a moment after
  // a question box closed.
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  QPointer<QWidget> parent;
  bool onTop = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    parent = box->parentWidget();
    onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    box->done(0);
  });
  ui::showError("'31.02.2026' geçerli bir tarih değil.");
  EXPECT_EQ(parent, &hareket);
  EXPECT_TRUE(onTop);
  // A question likewise.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    parent = box->parentWidget();
    onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    box->done(QMessageBox::No);
  });
  EXPECT_FALSE(ui::askYesNo("?"));
  EXPECT_EQ(parent, &hareket);
  EXPECT_TRUE(onTop);
}

// The program-file window's other writes (the receipt header, the messages
// to the registers) wait on the worker too; the click returns at once.
TEST_F(EditorWrites, TheHeaderSaveAndTheSendButtonsWaitOnTheWorker) {
  conn().exec(kRegister);
  TfrmProgramDosyasi& w = open<TfrmProgramDosyasi>();
  w.edtBaslik[0]->setText("BAŞLIK");
  prompter.answers = {true};
  w.btnSaveProg->click();
  EXPECT_TRUE(w.Saving());
  EXPECT_FALSE(w.edtBaslik[0]->isEnabled());
  ASSERT_TRUE(WritesDone());
  EXPECT_EQ(said(), QStringList({"Kayıt Yapıldı."}));
  EXPECT_EQ(rows("SELECT LOGO_1 FROM POS_PROGRAM"), QStringList({"BAŞLIK"}));
  EXPECT_FALSE(w.HasUnsavedChanges());
  w.pgGenel->setCurrentWidget(w.tbsKasa);
  for (QPushButton* b : {w.sBitBtn1, w.sBitBtn2, w.sBitBtn3}) {
    b->click();
    EXPECT_TRUE(w.Saving());
    ASSERT_TRUE(WritesDone());
  }
  EXPECT_EQ(said(), QStringList({"POS AYARLARI KASAYA GÖNDERİLDİ", "TÜM PROGRAM AYARLARI KASAYA GÖNDERİLDİ",
                                 "YEMEK ÇEKLERİ KASAYA GÖNDERİLDİ"}));
  EXPECT_EQ(rows("SELECT CODE FROM SERVER_MESSAGE ORDER BY SERVERMESSAGEID"), QStringList({"5", "6", "282"}));
}
