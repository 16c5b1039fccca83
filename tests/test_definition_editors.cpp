// The register and POS credit-type editors, driven through their buttons on
// a real company database, and their rules (proposals, checks, bank list).
#include "EditorWrites.h"
#include "TestSupport.h"
#include "definitions/DefinitionRules.h"
#include "definitions/untKasaTanim.h"
#include "definitions/untPosKrediTanim.h"
#include "dmMain.h"
#include "platform/ListGrid.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace testsupport;
using definitions::FindBankIndex;

namespace {

// Each test gets its own database, a data module opened on it and installed as the global dmdPrj
// that the editors use, and a prompter that records messages and questions. window is a QPointer,
// so the destructor's delete does nothing once a test has deleted the window itself.
template <class W>
struct EditorFixture : ::testing::Test {
  TestDatabase t;
  TdmdPrj dataModule;
  ScriptedPrompter prompter;
  QPointer<W> window;

  // The connection is opened before dmdPrj is set, so an editor shown later finds it already open.
  EditorFixture() {
    dataModule.ConnDB.open(t.connStr());
    dmdPrj = &dataModule;
  }
  // The window goes first, while dmdPrj still points at the live data module.
  ~EditorFixture() override {
    delete window;
    dmdPrj = nullptr;
  }
  db::Connection& conn() { return t.conn(); }
  // Each call builds a new window and overwrites the pointer. Tests that open several windows in a
  // loop delete the previous one themselves before the next call.
  W& open() {
    window = new W();
    ShowAndWait(window);
    return *window;
  }
  // The messages shown since the last call.
  QStringList said() { return prompter.takeMessages(); }
};

using KasaTanimTest = EditorFixture<TfrmKasaTanim>;
using PosKrediTanimTest = EditorFixture<TfrmPosKrediTanim>;

// One "number|code" string per register in key order; a NULL code reads "<NULL>", as the
// expectations show.
QStringList Registers(db::Connection& c) {
  return Rows(c, "SELECT CASHREGISTERNO, REGISTERCODE FROM SERVER_CASHREGISTER ORDER BY SERVERCASHREGISTERID");
}

// One "kredi no|bkm no|bank name" string per credit type in ID order.
QStringList CreditTypes(db::Connection& c) {
  return Rows(c, "SELECT KREDINO, BKMNO, BANKAADI FROM TBL_KREDI_TIP ORDER BY ID");
}

}  // namespace

// ---- rules ----

// The same rule from a minimum: credit numbers, order and key numbers from 1,
// document types from 2.
TEST(DefinitionRules, AFreeNumberFromAMinimum) {
  QVector<int> oneTo99;
  for (int n = 1; n <= 99; ++n) oneTo99 << n;
  // Each case lists the used numbers, the maximum, the minimum and the expected proposal. {99,1,2}
  // gives 3: the highest in use is the maximum, so the lowest free number from the minimum is
  // taken. {7,3} under 255 gives 8, one above the highest. {0} with minimum 1 gives 1 and {9} over
  // maximum 6 gives 2, so numbers out of range are ignored. All of 1..99 in use gives 99.
  const struct { QVector<int> used; int maximum, minimum, proposed; } cases[] = {
      {{}, 99, 1, 1},           {{0}, 99, 1, 1},         {{99}, 99, 1, 1},         {{99, 1, 2}, 99, 1, 3},
      {oneTo99, 99, 1, 99},     {{}, 6, 2, 2},           {{2, 3}, 6, 2, 4},        {{3, 6}, 6, 2, 2},
      {{9}, 6, 2, 2},           {{}, INT_MAX, 1, 1},     {{INT_MAX}, INT_MAX, 1, 1}, {{1, 2, INT_MAX}, INT_MAX, 1, 3},
      {{7, 3}, 255, 0, 8}};
  // The vectors are not printable, so the failure message shows their size instead.
  for (const auto& c : cases)
    EXPECT_EQ(definitions::ProposeFreeNumber(c.used, c.maximum, c.minimum), c.proposed)
        << c.used.size() << "/" << c.maximum << "/" << c.minimum;
}

// Only the space character is removed. A tab, a hyphen and Turkish letters stay, and input made
// only of blanks gives an empty code.
TEST(DefinitionRules, SerialNumberLosesOnlyItsBlanks) {
  EXPECT_EQ(definitions::RegisterCodeFromInput("AB 1234 5678"), "AB12345678");
  EXPECT_EQ(definitions::RegisterCodeFromInput("  "), "");
  EXPECT_EQ(definitions::RegisterCodeFromInput("A\tB-ç"), "A\tB-ç");
}

// The bank table has 54 entries, and each is found again by its own code; the set check proves no
// two share a code. Any code not in the table maps to index 0, the empty item. BankName gives ""
// both for 0 and for 54, one past the end.
TEST(DefinitionRules, FindBankIndexFindsEveryCodeAndElseTheEmptyItem) {
  ASSERT_EQ(definitions::Banks.size(), 54u);
  QSet<int> codes;
  for (int i = 0; i < definitions::kBankCount; ++i) {
    EXPECT_EQ(FindBankIndex(definitions::Banks[i].code), i) << i;
    codes.insert(definitions::Banks[i].code);
  }
  EXPECT_EQ(codes.size(), 54);  // no two items share a code
  const struct { int code, index; } cases[] = {
      {-1, 0}, {0, 0}, {1, 0}, {100, 1}, {46, 2}, {4, 23}, {205, 49}, {999, 50}, {9069, 53}, {123456, 0}};
  for (const auto& c : cases) EXPECT_EQ(FindBankIndex(c.code), c.index) << c.code;
  EXPECT_EQ(definitions::BankName(0), "");
  EXPECT_EQ(definitions::BankName(23), "İller Bankası A.Ş.");
  EXPECT_EQ(definitions::BankName(31), "Société Générale (SA)");
  EXPECT_EQ(definitions::BankName(49), "Kuveyt Türk");
  EXPECT_EQ(definitions::BankName(54), "");
}

// Any bank index of 0 or below is reported first, even with a valid number. Then a credit number
// of 0 or below. A valid pair gives an empty string.
TEST(DefinitionRules, CreditTypeChecksTheBankFirstThenTheCreditNumber) {
  const struct { int bank, krediNo; const char* error; } cases[] = {
      {-1, 0, "Lütfen Bir Banka Seçiniz.!"}, {0, 5, "Lütfen Bir Banka Seçiniz.!"},
      {3, 0, "Lütfen Kredi Numarası Giriniz.!"}, {3, -1, "Lütfen Kredi Numarası Giriniz.!"}, {3, 1, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(definitions::CreditTypeInputError(c.bank, c.krediNo), QString::fromUtf8(c.error)) << c.bank << "," << c.krediNo;
}

// ---- register editor ----

TEST_F(KasaTanimTest, FirstShowOpensTheListAndFillsTheFieldsFromTheFirstRow) {
  // Key 7 is inserted before key 4, but the list is in key order, so the first row, the one that
  // fills the fields, is key 4, register 9.
  conn().exec("INSERT INTO SERVER_CASHREGISTER (SERVERCASHREGISTERID, CASHREGISTERNO, REGISTERCODE)"
              " VALUES (7, 3, 'CC'), (4, 9, 'AB 12')");
  TfrmKasaTanim& w = open();
  EXPECT_EQ(w.windowTitle(), "Kasa Tanımları");
  EXPECT_EQ(w.pgGenel->tabText(0), "Kasa Tanımları");
  EXPECT_FALSE(w.IsFirstRun);
  EXPECT_EQ(w.grdKrediTus->rows()->rowCount(), 2);
  EXPECT_EQ(w.grdKrediTus->model()->headerData(0, Qt::Horizontal).toString(), "Kasa No");
  EXPECT_EQ(w.grdKrediTus->model()->headerData(1, Qt::Horizontal).toString(), "Seri No");
  EXPECT_EQ(w.edtKasaID->text(), "4");
  EXPECT_EQ(w.edtKasaNo->value(), 9);
  EXPECT_EQ(w.edtSeriNo->text(), "AB 12");
  EXPECT_FALSE(w.edtKasaID->isVisible());
  // Input is taken whole and checked on save, never cut or clamped unseen.
  EXPECT_GT(w.edtKasaNo->maximum(), 255);
  EXPECT_GT(w.edtSeriNo->maxLength(), 12);
  // The buttons neither take focus nor act as default, so Enter in a field does not reach a button
  // (see the Enter test).
  for (QPushButton* b : {w.btnNew, w.btnDel, w.btnSaveProg, w.btnCancel}) {
    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(b->autoDefault());
  }
  // Moving in the list replaces the fields.
  w.grdKrediTus->setCurrentRow(1);
  EXPECT_EQ(w.edtKasaID->text(), "7");
  EXPECT_EQ(w.edtKasaNo->value(), 3);
  EXPECT_EQ(w.edtSeriNo->text(), "CC");
  // A second show does not reopen the list.
  conn().exec("DELETE FROM SERVER_CASHREGISTER");
  w.hide();
  ShowAndWait(&w);
  EXPECT_EQ(w.grdKrediTus->rows()->rowCount(), 2);
}

TEST_F(KasaTanimTest, NewProposesAFreeNumber) {
  // One above the highest in use; the lowest free one when 255 is in use.
  const struct { const char* numbers; int proposed; } cases[] = {
      {"1,2,3", 4}, {"", 1}, {"255,1", 0}, {"0,255,1", 2}, {"7,200", 201}, {"3,1", 4}};
  for (const auto& c : cases) {
    conn().exec("DELETE FROM SERVER_CASHREGISTER");
    // Keys count from 1 per case, so every row gets a distinct SERVERCASHREGISTERID.
    int key = 1;
    for (const QString& n : QString(c.numbers).split(u',', Qt::SkipEmptyParts))
      conn().query("INSERT INTO SERVER_CASHREGISTER (SERVERCASHREGISTERID, CASHREGISTERNO, REGISTERCODE)"
                   " VALUES (?, ?, ?)", {key++, n.toInt(), "S" + n});
    TfrmKasaTanim& w = open();
    // The window is made active so that the focus check below can succeed.
    QApplication::setActiveWindow(&w);
    w.edtSeriNo->setText("yazılan");
    Press(w.btnNew);
    EXPECT_EQ(w.edtKasaNo->value(), c.proposed) << c.numbers;
    EXPECT_EQ(w.edtKasaID->text(), "") << c.numbers;
    EXPECT_EQ(w.edtSeriNo->text(), "") << c.numbers;
    EXPECT_TRUE(w.edtSeriNo->hasFocus()) << c.numbers;
    EXPECT_TRUE(said().isEmpty());
    // Deleted so that the next open() builds a window that reads the new rows.
    delete window;
  }
  // "3,1", the last case, inserted 2 rows, and no press of New added any.
  EXPECT_EQ(Rows(conn(), "SELECT count(*) FROM SERVER_CASHREGISTER"), QStringList({"2"}));  // nothing written
}

TEST(DefinitionRules, AFreeRegisterNumberIsOneAboveTheHighestOrTheLowestFree) {
  QVector<int> all;
  for (int n = 0; n <= 255; ++n) all << n;
  QVector<int> allBut17 = all;
  allBut17.removeAll(17);
  const struct { QVector<int> used; int proposed; } cases[] = {
      {{}, 1}, {{0}, 1}, {{5, 2}, 6}, {{254}, 255}, {{255}, 0}, {{255, 0, 1, 3}, 2}, {allBut17, 17}, {all, 255}};
  for (const auto& c : cases) EXPECT_EQ(definitions::ProposeFreeNumber(c.used, 255), c.proposed) << c.used.size();
}

// The serial number is taken whole: its blanks go, and more than 12
// characters are refused with the procedure's message, never cut.
TEST_F(KasaTanimTest, SerialNumberIsTakenWholeAndALongOneRefused) {
  TfrmKasaTanim& w = open();
  // "AB 12345 678901" loses its blanks to 13 characters and is refused. "ÇĞ 1234 5678" becomes 10
  // characters and is stored, so the limit counts characters, not bytes.
  const struct {
    const char* typed;
    const char* stored;  // nullptr: refused
  } cases[] = {
      {"XY 12 34 56 78 90", "XY1234567890"},
      {"ABCDEFGHIJKLMNOP", nullptr},
      {"AB 12345 678901", nullptr},
      {"ÇĞ 1234 5678", "ÇĞ12345678"},
  };
  // The register number advances only after a stored case, so a refused case leaves its number for
  // the next one.
  int no = 1;
  for (const auto& k : cases) {
    Press(w.btnNew);
    w.edtKasaNo->setValue(no);
    w.edtSeriNo->insert(QString::fromUtf8(k.typed));  // as typed: a maximum length would cut it
    EXPECT_EQ(w.edtSeriNo->text(), QString::fromUtf8(k.typed));  // nothing cut while typing
    const QStringList before = Registers(conn());
    Press(w.btnSaveProg);
    if (k.stored) {
      EXPECT_EQ(said(), QStringList({"Kayıt Yapıldı."})) << k.typed;
      EXPECT_EQ(Registers(conn()).last(), QString("%1|%2").arg(no++).arg(QString::fromUtf8(k.stored)));
    } else {
      EXPECT_EQ(said(), QStringList({"SERI NUMARASI EN FAZLA 12 KARAKTER OLABILIR"})) << k.typed;
      EXPECT_EQ(Registers(conn()), before);
      EXPECT_EQ(w.edtSeriNo->text(), QString::fromUtf8(k.typed));  // the input stays
    }
  }
}

// AddRegisters made register 1 with no code, so New proposes 2. The second save rewrites that same
// key, moving it from 2 to 12, and the list still has 2 rows.
TEST_F(KasaTanimTest, SaveInsertsWithoutBlanksThenUpdatesByKey) {
  AddRegisters(conn(), 1);
  TfrmKasaTanim& w = open();
  Press(w.btnNew);
  w.edtSeriNo->setText("AB 1234 5678");
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Kayıt Yapıldı."}));
  EXPECT_EQ(Registers(conn()), QStringList({"1|<NULL>", "2|AB12345678"}));
  // The register just saved stays current.
  EXPECT_EQ(w.grdKrediTus->currentRow(), 1);
  EXPECT_EQ(w.edtKasaNo->value(), 2);
  // Row 1 is selected again so the save takes its key and updates rather than inserts.
  w.grdKrediTus->setCurrentRow(1);
  w.edtKasaNo->setValue(12);
  w.edtSeriNo->setText("CD 99");
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Kayıt Yapıldı."}));
  EXPECT_EQ(Registers(conn()), QStringList({"1|<NULL>", "12|CD99"}));
  EXPECT_EQ(w.grdKrediTus->rows()->rowCount(), 2);
}

TEST_F(KasaTanimTest, RefusedSaveShowsTheServerTextAndKeepsTheInput) {
  conn().exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'AB11'), (2, 'AB22')");
  TfrmKasaTanim& w = open();
  const struct { int no; const char* code; const char* error; } cases[] = {
      {2, "XY", "BU KASA NUMARASI KULLANILMIS"}, {5, "ab 22", "BU SERI NUMARASI KULLANILMIS"}};
  for (const auto& c : cases) {
    Press(w.btnNew);
    w.edtKasaNo->setValue(c.no);
    w.edtSeriNo->setText(c.code);
    Press(w.btnSaveProg);
    EXPECT_EQ(said(), QStringList({c.error}));
    EXPECT_EQ(w.edtKasaNo->value(), c.no);
    EXPECT_EQ(w.edtSeriNo->text(), c.code);
  }
  EXPECT_EQ(Registers(conn()), QStringList({"1|AB11", "2|AB22"}));
}

// Register 1 has a SERVER_MESSAGE row, which makes its delete fail. Register 2 has none.
TEST_F(KasaTanimTest, DeleteAsksFirstAndReportsARefusalAfterHata) {
  conn().exec("INSERT INTO SERVER_CASHREGISTER (SERVERCASHREGISTERID, CASHREGISTERNO, REGISTERCODE)"
              " VALUES (1, 1, 'A'), (2, 2, 'B')");
  conn().exec("INSERT INTO SERVER_MESSAGE (SERVERCASHREGISTERID, CODE, CASHREGISTERNO) VALUES (1, 7, 1)");
  TfrmKasaTanim& w = open();
  // The prompter has no answers queued here, and the delete is not carried out: the question is
  // asked and nothing changes.
  Press(w.btnDel);  // answered No
  EXPECT_EQ(prompter.questions, QStringList({"Kasa Tanımını Silmek İstiyor musunuz?"}));
  EXPECT_EQ(said(), QStringList());
  EXPECT_EQ(Registers(conn()).size(), 2);
  // One answer is queued per press, so each later delete sets it again.
  prompter.answers = {true};
  Press(w.btnDel);  // register 1 has a message
  // Why, in Turkish, and when such a register can go; no English server text.
  EXPECT_EQ(said(), QStringList({"Hata :Kasa silinemedi: bu kasaya gönderilmiş mesajlar var.\n"
                                 "Kasanın almadığı mesajlar bir gün sonra kendiliğinden silinir; başka mesajı yoksa "
                                 "kasa o zaman silinebilir. Kasanın aldığı mesajlar saklanır: mesaj almış bir kasa "
                                 "bu programdan silinemez."}));
  EXPECT_EQ(Registers(conn()).size(), 2);
  w.grdKrediTus->setCurrentRow(1);
  prompter.answers = {true};
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({"Kayıt Silindi."}));
  EXPECT_EQ(Registers(conn()), QStringList({"1|A"}));
  // After register 2 goes, the remaining row, key 1, becomes current and fills the fields.
  EXPECT_EQ(w.edtKasaID->text(), "1");
  // Deleted elsewhere meanwhile: not reported as deleted.
  conn().exec("DELETE FROM SERVER_MESSAGE");
  conn().exec("DELETE FROM SERVER_CASHREGISTER");
  prompter.answers = {true};
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({"Hata :SILINECEK KASA BULUNAMADI"}));
}

TEST_F(KasaTanimTest, AfterTheLastRowIsGoneNoStaleKeyIsSavedOrReportedAsDone) {
  AddRegisters(conn(), 1);
  TfrmKasaTanim& w = open();
  // New leaves no row selected, so Delete asks no question and only asks for a selection.
  Press(w.btnNew);  // nothing selected: no question
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({"Lütfen Bir Kayıt Seçiniz.!"}));
  EXPECT_TRUE(prompter.questions.isEmpty());

  w.grdKrediTus->setCurrentRow(0);
  prompter.answers = {true};
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({"Kayıt Silindi."}));
  // Once the last row has gone, the fields are emptied, the key included, so the next save inserts
  // instead of updating a key that no longer exists.
  EXPECT_TRUE(w.grdKrediTus->emptyTextShown());
  EXPECT_EQ(w.edtKasaID->text(), "");
  EXPECT_EQ(w.edtKasaNo->value(), 0);
  EXPECT_EQ(w.edtSeriNo->text(), "");
  // A save now adds what the fields hold.
  w.edtKasaNo->setValue(4);
  w.edtSeriNo->setText("YENI");
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Kayıt Yapıldı."}));
  EXPECT_EQ(Registers(conn()), QStringList({"4|YENI"}));

  // A register deleted elsewhere meanwhile: the save says so, and not "done".
  conn().exec("DELETE FROM SERVER_CASHREGISTER");
  w.edtSeriNo->setText("BASKA");
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"KAYDEDILECEK KASA BULUNAMADI"}));
  EXPECT_TRUE(Registers(conn()).isEmpty());
}

// Enter in the serial field moves focus to the number. It does not save, show a message or change
// the text.
TEST_F(KasaTanimTest, EnterMovesFromTheSerialToTheNumberAndIsSwallowed) {
  AddRegisters(conn(), 1);
  TfrmKasaTanim& w = open();
  QApplication::setActiveWindow(&w);
  w.edtSeriNo->setFocus();
  w.edtSeriNo->setText("AB");
  QTest::keyClick(w.edtSeriNo, Qt::Key_Return);
  EXPECT_TRUE(w.edtKasaNo->hasFocus());
  EXPECT_EQ(w.edtSeriNo->text(), "AB");
  EXPECT_TRUE(said().isEmpty());
  EXPECT_EQ(Registers(conn()), QStringList({"1|<NULL>"}));
}

// ---- credit-type editor ----

TEST_F(PosKrediTanimTest, StartsWithNoBankAndShowsTheListColumns) {
  TfrmPosKrediTanim& w = open();
  EXPECT_EQ(w.windowTitle(), "Pos Kredi Tanımları");
  // The combo holds the same 54 entries as the bank table, in table order. It is not editable, so
  // only listed banks can be chosen.
  EXPECT_EQ(w.cbxBkmNo->count(), 54);
  EXPECT_FALSE(w.cbxBkmNo->isEditable());
  EXPECT_EQ(w.cbxBkmNo->itemText(49), "Kuveyt Türk");
  // The maximum lies above 99, so an out-of-range number reaches the save check instead of being
  // clamped.
  EXPECT_GT(w.edtKrediNo->maximum(), 99);  // 0 to 99 is checked on save, naming the field
  EXPECT_TRUE(w.grdList->emptyTextShown());
  // The empty list reads as an empty row.
  EXPECT_EQ(w.cbxBkmNo->currentIndex(), 0);
  EXPECT_EQ(w.edtId->text(), "");
  QStringList captions;
  for (int i = 0; i < w.grdList->model()->columnCount(); ++i)
    captions << w.grdList->model()->headerData(i, Qt::Horizontal).toString();
  EXPECT_EQ(captions, QStringList({"Kredi No", "Bkm No", "Banka Adı"}));
  delete window;
  // Before the first show a new window has no current item and IsFirstRun set. The show is what
  // moves the combo to index 0.
  auto* fresh = new TfrmPosKrediTanim();  // before the first show nothing is chosen
  EXPECT_EQ(fresh->cbxBkmNo->currentIndex(), -1);
  EXPECT_TRUE(fresh->IsFirstRun);
  delete fresh;
}

// A credit number no row uses (as every editor proposes), not the last listed
// number plus one; no bank, and no row highlighted.
TEST_F(PosKrediTanimTest, NewProposesAFreeNumberAndNoBank) {
  // Traces: "7,3" gives 8. "5,99" gives 1, because 99, the maximum, is in use. "99,1,2" gives 3.
  const struct { const char* numbers; int proposed; } cases[] = {
      {"", 1}, {"7,3", 8}, {"5,99", 1}, {"1,2,3", 4}, {"5,3,2", 6}, {"99,1,2", 3}};
  for (const auto& c : cases) {
    conn().exec("DELETE FROM TBL_KREDI_TIP");
    int bank = 1;
    // Each row takes a different bank, starting at Banks[1], so the inserts do not share a bank
    // code.
    for (const QString& n : QString(c.numbers).split(u',', Qt::SkipEmptyParts))
      conn().query("INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (?, ?, 'b')",
                   {n.toInt(), definitions::Banks[bank++].code});
    TfrmPosKrediTanim& w = open();
    // A bank chosen before New must be reset to the empty item by New.
    w.cbxBkmNo->setCurrentIndex(5);
    Press(w.btnNew);
    EXPECT_EQ(w.edtKrediNo->value(), c.proposed) << c.numbers;
    EXPECT_EQ(w.cbxBkmNo->currentIndex(), 0) << c.numbers;
    EXPECT_EQ(w.edtId->text(), "") << c.numbers;
    EXPECT_EQ(w.grdList->currentRow(), -1) << c.numbers;
    delete window;
  }
}

TEST_F(PosKrediTanimTest, SaveChecksBankThenNumberThenStoresTheChosenBank) {
  TfrmPosKrediTanim& w = open();
  Press(w.btnNew);
  w.edtKrediNo->setValue(0);
  // With no bank and number 0, only the bank message appears, so the number is checked only after
  // the bank.
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Lütfen Bir Banka Seçiniz.!"}));
  w.cbxBkmNo->setCurrentIndex(49);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Lütfen Kredi Numarası Giriniz.!"}));
  EXPECT_TRUE(CreditTypes(conn()).isEmpty());
  w.edtKrediNo->setValue(4);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Kayıt Yapıldı."}));
  // Index 49 is stored as code 205 with the item's text as the bank name, read from the combo's
  // entry.
  EXPECT_EQ(CreditTypes(conn()), QStringList({"4|205|Kuveyt Türk"}));
  EXPECT_EQ(w.cbxBkmNo->currentIndex(), 49);  // the first row fills the fields
  // Saving it unchanged updates it; then another bank for it.
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Kayıt Yapıldı."}));
  // Index 2 stores code 46, as the expected row shows.
  w.cbxBkmNo->setCurrentIndex(2);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Kayıt Yapıldı."}));
  EXPECT_EQ(CreditTypes(conn()), QStringList({"4|46|Akbank T.A.Ş."}));
}

// Number 99 is in use, and bank code 46 already has a credit number. Each refusal leaves the key
// empty and keeps the number and bank that were entered.
TEST_F(PosKrediTanimTest, RefusedSaveKeepsTheInputAndTheList) {
  conn().exec("INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (5, 46, 'Akbank T.A.Ş.'),"
              " (99, 62, 'Türkiye Garanti Bankası A.Ş.')");
  TfrmPosKrediTanim& w = open();
  Press(w.btnNew);
  EXPECT_EQ(w.edtKrediNo->value(), 1);
  w.edtKrediNo->setValue(99);
  w.cbxBkmNo->setCurrentIndex(1);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"BU KREDI NUMARASI KULLANILMIS"}));
  w.edtKrediNo->setValue(7);
  w.cbxBkmNo->setCurrentIndex(FindBankIndex(46));
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"BU BANKAYA KREDI NO DAHA ONCE TANIMLANMIS"}));
  EXPECT_EQ(w.edtId->text(), "");
  EXPECT_EQ(w.edtKrediNo->value(), 7);
  // FindBankIndex(46) is 2, so the chosen bank stays selected after the refusal.
  EXPECT_EQ(w.cbxBkmNo->currentIndex(), 2);
  EXPECT_EQ(CreditTypes(conn()).size(), 2);
}

TEST_F(PosKrediTanimTest, ARowWithAnUnknownBankShowsNoBankAndIsNotSavedUnchanged) {
  // Code 4242 is not in the table. It shows as the empty item, and the save then fails the bank
  // check, leaving the row as stored.
  conn().exec("INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (3, 4242, 'Başka Program')");
  TfrmPosKrediTanim& w = open();
  EXPECT_EQ(w.edtKrediNo->value(), 3);
  EXPECT_EQ(w.cbxBkmNo->currentIndex(), 0);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Lütfen Bir Banka Seçiniz.!"}));
  EXPECT_EQ(CreditTypes(conn()), QStringList({"3|4242|Başka Program"}));
}

TEST_F(PosKrediTanimTest, DeleteAsksAndNoStaleKeyOutlivesTheLastRow) {
  conn().exec("INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (3, 46, 'Akbank T.A.Ş.')");
  TfrmPosKrediTanim& w = open();
  // No answer is queued, so this first delete stops after its question.
  Press(w.btnDel);
  EXPECT_EQ(prompter.questions, QStringList({"Kredi Tanımını Silmek İstiyor musunuz?"}));
  EXPECT_EQ(CreditTypes(conn()).size(), 1);
  prompter.answers = {true};
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({"Kayıt Silindi."}));
  EXPECT_TRUE(CreditTypes(conn()).isEmpty());
  EXPECT_EQ(w.edtId->text(), "");
  EXPECT_EQ(w.edtKrediNo->value(), 0);
  EXPECT_EQ(w.cbxBkmNo->currentIndex(), 0);
  // Nothing is selected after the last row has gone, so this delete asks no question.
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({"Lütfen Bir Kayıt Seçiniz.!"}));
  EXPECT_TRUE(prompter.questions.isEmpty());
  // A save now adds a row rather than "updating" the deleted one.
  w.edtKrediNo->setValue(3);
  w.cbxBkmNo->setCurrentIndex(2);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Kayıt Yapıldı."}));
  EXPECT_EQ(CreditTypes(conn()), QStringList({"3|46|Akbank T.A.Ş."}));
  // Deleted elsewhere meanwhile: the save says so.
  conn().exec("DELETE FROM TBL_KREDI_TIP");
  // The key of the row just added is current. With the row deleted elsewhere, the save shows the
  // not-found text.
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"KAYDEDILECEK KREDI TANIMI BULUNAMADI"}));
  EXPECT_TRUE(CreditTypes(conn()).isEmpty());
  // Nor is its delete reported as done.
  prompter.answers = {true};
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({"Hata :SILINECEK KREDI TANIMI BULUNAMADI"}));
}

// ---- opened from the main window ----

TEST_F(KasaTanimTest, MainMenuOpensBothEditorsModallyAndFreesThemOnClose) {
  TempDir dir;
  SetApplicationFolder(dir.path());
  // The data and transaction timers are stopped at once, so no pass runs while the editors are
  // open.
  auto* main = new TfrmMain();
  main->tmrData->stop();
  main->tmrHareket->stop();
  EXPECT_TRUE(main->KasaTanmlar1->isEnabled());
  EXPECT_TRUE(main->P1->isEnabled());
  QPointer<QDialog> seen;
  bool modal = false;
  // Closes the window as soon as its modal loop runs and its list has been
  // read (the window does not close under the read), noting what it saw.
  auto closeWhenOpen = [&](auto** global) {
    // A zero-interval timer fires from inside the editor's modal loop once it runs. It skips turns
    // while Saving() is true, then notes the window and whether it is modal, visible and parented
    // to the main window, and presses Cancel.
    auto* poll = new QTimer(main);
    QObject::connect(poll, &QTimer::timeout, [&seen, &modal, main, global, poll] {
      if (*global && (*global)->Saving()) return;
      poll->stop();
      poll->deleteLater();
      seen = *global;
      modal = *global && (*global)->isModal() && (*global)->isVisible() && (*global)->parentWidget() == main;
      if (*global) (*global)->btnCancel->click();
    });
    poll->start(0);
  };
  closeWhenOpen(&frmKasaTanim);
  // trigger() returns only after the modal loop has ended.
  main->KasaTanmlar1->trigger();
  EXPECT_TRUE(modal);
  // Running the deferred deletes frees the closed editor, which clears the QPointer; the global
  // pointer is already null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(seen.isNull());
  EXPECT_EQ(frmKasaTanim, nullptr);

  closeWhenOpen(&frmPosKrediTanim);
  main->P1->trigger();
  EXPECT_TRUE(modal);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(seen.isNull());
  EXPECT_EQ(frmPosKrediTanim, nullptr);

  // CanCloseMain is set so the main window can be deleted, then reset so later tests start with it
  // false.
  CanCloseMain = true;
  delete main;
  CanCloseMain = false;
  SetApplicationFolder(QString());
}
