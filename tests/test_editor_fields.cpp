// What every editor shares, over every editor on a real database: number
// fields refused by name when empty or out of their column's range (nothing
// written), Escape / "Kapat" / the close box asking before unsaved edits go,
// and text fields wide enough for their whole value.
#include "EditorFixture.h"
#include "EditorWrites.h"
#include "FieldTyping.h"
#include "TestSupport.h"
#include "definitions/DefinitionRules.h"
#include "definitions/EditorChecks.h"
#include "definitions/untKasaTanim.h"
#include "definitions/untKasiyer.h"
#include "definitions/untPosKrediTanim.h"
#include "definitions/untProgramDosyasi.h"
#include "dmMain.h"
#include "platform/ListGrid.h"
#include "untGeneral.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;
using definitions::NumberFieldError;
using definitions::NumberRule;

namespace {

// The exact question the editors put to the prompter before unsaved edits are dropped; tests
// compare prompter.questions with it.
const QString kAsk = "Değişiklikler kaydedilmedi. Çıkılsın mı?";

// Each test gets a database plus two registers, so "Yeni" on the register editor proposes 3.
struct EditorFields : EditorDatabaseTest {
  void SetUp() override {
    EditorDatabaseTest::SetUp();
    // If the base fixture skipped the test, nothing must touch the database.
    if (IsSkipped()) return;
    AddRegisters(c(), 2);
  }
  // Tests call this once to discard earlier messages, then again to read only what the next action
  // produced.
  QStringList said() { return prompter.takeMessages(); }
  // Every table an editor writes, as one text.
  QStringList everything() {
    // Builds one row: the register numbers joined to their codes, comma-separated, then the row
    // counts of nine tables separated by slashes. Any write by an editor changes this text.
    return Rows(c(),
                "SELECT (SELECT string_agg(CASHREGISTERNO || REGISTERCODE, ',' ORDER BY 1) FROM SERVER_CASHREGISTER)"
                " || '/' || (SELECT count(*) FROM TBL_KREDI_TIP) || '/' || (SELECT count(*) FROM POS_KREDI)"
                " || '/' || (SELECT count(*) FROM POS_VERGI) || '/' || (SELECT count(*) FROM POS_VERGI_GRUP)"
                " || '/' || (SELECT count(*) FROM POS_ETIKET_GRUP) || '/' || (SELECT count(*) FROM POS_ETIKET)"
                " || '/' || (SELECT count(*) FROM POS_TERAZI) || '/' || (SELECT count(*) FROM POS_KOORDINAT)"
                " || '/' || (SELECT count(*) FROM POS_YEMEK_CEKI_KARTI_FIRMALARI)");
  }
};

// Types an empty string, clearing the field the way a user would.
void Empty(QWidget* field) { TypeInto(field, QString()); }

// The cashier editor reads its list on a worker: its controls wait for it.
TfrmKasiyer* WithItsList(TfrmKasiyer* w) {
  // Waits up to 30 seconds for Loading() to turn false. On a timeout the check fails, but the
  // window is still returned.
  EXPECT_TRUE(QTest::qWaitFor([w] { return !w->Loading(); }, 30000));
  return w;
}

}  // namespace

TEST(EditorChecks, NumberFieldErrorNamesTheFieldAndItsRange) {
  // The cases show that oran's fourth value limits decimals: 8,505, with three decimals, is
  // refused even though it lies inside the range.
  const NumberRule tus{"Tuş No", 0, 255};
  const NumberRule oran{"Oran (%)", 0, 99.99, 2};
  const NumberRule firma{"Firma No", -32768, 32767};
  const struct {
    QString text;
    NumberRule rule;
    QString error;
  } cases[] = {
      {"7", tus, ""},          {"0", tus, ""},
      {"255", tus, ""},        {"", tus, "Tuş No boş bırakılamaz."},
      {"  ", tus, "Tuş No boş bırakılamaz."},
      {"256", tus, "Tuş No 0 ile 255 arasında olmalı."},
      {"-1", tus, "Tuş No 0 ile 255 arasında olmalı."},
      {"abc", tus, "Tuş No 0 ile 255 arasında olmalı."},
      {"8,50", oran, ""},      {"99,99", oran, ""},
      {"100,00", oran, "Oran (%) 0 ile 99,99 arasında olmalı."},
      {"-5,00", oran, "Oran (%) 0 ile 99,99 arasında olmalı."},
      {"8,505", oran, "Oran (%) 0 ile 99,99 arasında olmalı."},
      {"-32768", firma, ""},   {"40000", firma, "Firma No -32768 ile 32767 arasında olmalı."},
  };
  // Text made only of spaces counts as empty. Text that is not a number gets the range message,
  // not a message of its own.
  for (const auto& k : cases) EXPECT_EQ(NumberFieldError(k.text, k.rule), k.error) << k.text.toStdString();
  // Numbers are written with a comma for the decimal point and no thousands grouping: 1250.5 with
  // two decimals becomes "1250,50".
  EXPECT_EQ(definitions::TurkishNumber(8.5, 2), "8,50");
  EXPECT_EQ(definitions::TurkishNumber(1250.5, 2), "1250,50");
}

// One reading of a typed number for every field: the comma is the decimal
// point; dots group thousands only where nothing else can be meant.
TEST(EditorChecks, ATypedNumberHasOneReadingOrIsRefused) {
  using definitions::Reading;
  const struct {
    const char* typed;
    Reading reading;
    const char* exact;
  } cases[] = {
      {"8,5", Reading::Number, "8.5"},          {"8", Reading::Number, "8"},
      {" 8,50 ", Reading::Number, "8.50"},      {"-3,25", Reading::Number, "-3.25"},
      {"-0,0", Reading::Number, "0.0"},         {"007", Reading::Number, "7"},
      {",5", Reading::Number, "0.5"},           {"5,", Reading::Number, "5"},
      {"1.500,00", Reading::Number, "1500.00"}, {"12.345.678", Reading::Number, "12345678"},
      {"-1.000,5", Reading::Number, "-1000.5"}, {"1.500", Reading::TwoMeanings, ""},
      {"8.5", Reading::TwoMeanings, ""},        {"12.50", Reading::TwoMeanings, ""},
      {"-1.000", Reading::TwoMeanings, ""},     {"", Reading::Empty, ""},
      {"  ", Reading::Empty, ""},               {"1.50,0", Reading::NotANumber, ""},
      {"1,500.00", Reading::NotANumber, ""},    {"1.2.3", Reading::NotANumber, ""},
      {".5", Reading::NotANumber, ""},          {"5.", Reading::NotANumber, ""},
      {"1,2,3", Reading::NotANumber, ""},       {"-", Reading::NotANumber, ""},
      {",", Reading::NotANumber, ""},           {"1e3", Reading::NotANumber, ""},
      {"abc", Reading::NotANumber, ""},         {"--1", Reading::NotANumber, ""},
      {"1 500", Reading::NotANumber, ""},       {"١٢", Reading::NotANumber, ""},
  };
  // exact is the number with a dot for the decimal point. It keeps the typed decimals ("8,50"
  // gives "8.50"), drops leading zeros ("007" gives "7"), and is empty unless the reading is
  // Number.
  for (const auto& k : cases) {
    const definitions::TypedNumber n = definitions::ReadTypedNumber(QString::fromUtf8(k.typed));
    EXPECT_EQ(n.reading, k.reading) << k.typed;
    EXPECT_EQ(n.exact, QString::fromUtf8(k.exact)) << k.typed;
  }
  // Both readings are offered: comma for the decimal point, or the dots dropped. So "8.5" reads as
  // 8,5 or 85.
  EXPECT_EQ(NumberFieldError("8.5", {"Oran (%)", 0, 99.99, 2}),
            "Oran (%) '8.5' iki türlü okunabilir (8,5 ya da 85); ondalık için virgül kullanınız, binlik ayırıcı "
            "yazmayınız.");
  // Here the maximum is 0, and the next check shows the range comes from 4 decimals and 14 integer
  // digits: 0 to 99999999999999,9999.
  EXPECT_EQ(NumberFieldError("1.500", {"Fiş Limiti", 0, 0, 4, 14}),
            "Fiş Limiti '1.500' iki türlü okunabilir (1,500 ya da 1500); ondalık için virgül kullanınız, binlik "
            "ayırıcı yazmayınız.");
  EXPECT_EQ(NumberFieldError("-5", {"Fiş Limiti", 0, 0, 4, 14}), "Fiş Limiti 0 ile 99999999999999,9999 arasında olmalı.");
  // The largest value is accepted when written with dot groups and a comma for the decimal point.
  EXPECT_EQ(NumberFieldError("99.999.999.999.999,9999", {"Fiş Limiti", 0, 0, 4, 14}), "");
}

// Every number field of every editor: emptied, it is refused by name and not
// saved with the number it held before; out of its column's range, it is
// refused naming the range. Nothing is written either way.
TEST_F(EditorFields, EveryNumberFieldIsRefusedByNameWhenEmptyOrOutOfRange) {
  // Creates a label group, so the label page's group box has an entry at index 0 to choose.
  c().callProc("SP_POS_ETIKET_GRUP_INSERT_UPDATE", {{"@Grup_Sira", 1}, {"@Grup_Adi", "Meyve"}});
  auto* kasa = new TfrmKasaTanim();
  auto* kredi = new TfrmPosKrediTanim();
  auto* prog = new TfrmProgramDosyasi();
  for (QWidget* w : std::initializer_list<QWidget*>{kasa, kredi, prog}) ShowAndWait(w);
  // Delays the selection until the case runs; choosing a bank is what starts a new credit row.
  auto choose = [](QComboBox* box, int index) { return [box, index] { box->setCurrentIndex(index); }; };
  // Switches the program window to the page and presses New, so the field belongs to a fresh row.
  const auto programPage = [prog](QWidget* page) {
    return [prog, page] {
      prog->pgGenel->setCurrentWidget(page);
      Press(prog->btnNew);
    };
  };
  struct Case {
    QString label;
    QWidget* field;
    std::function<void()> prepare;  // the new row the field belongs to
    QPushButton* save;
    double outOfRange;  // NaN: the spin box itself holds the column's whole range
    QString range;
  };
  // NaN marks the cases whose out-of-range step is skipped.
  const double whole = std::nan("");
  const QString tiny = "0 ile 255";
  // Each out-of-range value lies just past the column's limit. For example, Kasa No gets 256, one
  // above 255, and Oran gets -5, below 0.
  const Case cases[] = {
      {"Kasa No", kasa->edtKasaNo, [kasa] { Press(kasa->btnNew); }, kasa->btnSaveProg, 256, tiny},
      {"Kredi No", kredi->edtKrediNo, choose(kredi->cbxBkmNo, 3), kredi->btnSaveProg, 100, "0 ile 99"},
      {"Tuş No", prog->edtKrediTusNo, programPage(prog->tbsKredi), prog->btnSaveProg, 256, tiny},
      {"Departman No", prog->edtDeptNo, programPage(prog->tbsDepartman), prog->btnSaveProg, 256, tiny},
      {"Oran (%)", prog->edtDeptOran, programPage(prog->tbsDepartman), prog->btnSaveProg, -5, "0 ile 99,99"},
      {"Sıra No", prog->edtGrupSiraNo, programPage(prog->tbsGrup), prog->btnSaveProg, whole, ""},
      {"Tuş No", prog->edtTusNo,
       [&] {
         programPage(prog->tbsEtiket)();
         prog->cbxGrup->setCurrentIndex(0);
       },
       prog->btnSaveProg, 256, tiny},
      {"Barkod Başlangıç Değeri", prog->edtBayrak, programPage(prog->tbsTerazi), prog->btnSaveProg, 256, tiny},
      {"Kod Kısmının Uzunluğu", prog->edtKod, programPage(prog->tbsTerazi), prog->btnSaveProg, -1, tiny},
      {"Miktar Kısmının Uzunluğu", prog->edtMiktar, programPage(prog->tbsTerazi), prog->btnSaveProg, 256, tiny},
      {"Sayfa Satır Uzunluğu", prog->edtSatir, programPage(prog->tbsFatura), prog->btnSaveProg, 256, tiny},
      {"Tarih saat soldan uzaklaşma değeri", prog->edtX1, programPage(prog->tbsFatura), prog->btnSaveProg, 256, tiny},
      {"Tarih saat sayfa başından uzaklaşma değeri", prog->edtY1, programPage(prog->tbsFatura), prog->btnSaveProg, 256,
       tiny},
      {"Müşteri bilgileri soldan uzaklaşma değeri", prog->edtX2, programPage(prog->tbsFatura), prog->btnSaveProg, 256,
       tiny},
      {"Müş. bilg. sayfa başından uzaklaşma değeri", prog->edtY2, programPage(prog->tbsFatura), prog->btnSaveProg, 256,
       tiny},
      {"Satış ve ödeme satırları soldan uzaklaşma değeri", prog->edtX3, programPage(prog->tbsFatura),
       prog->btnSaveProg, 256, tiny},
      {"Satış ve ödeme sat. sayfa baş. uzaklaşma değeri", prog->edtY3, programPage(prog->tbsFatura),
       prog->btnSaveProg, 256, tiny},
      {"Firma No", prog->edtFirmaNo, programPage(prog->tbsYemek), prog->btnSaveProg, 32768, "-32768 ile 32767"},
      {"Kredi No", prog->edtKrediNo, programPage(prog->tbsYemek), prog->btnSaveProg, 100, "0 ile 99"},
  };
  // Drops the messages left from opening the windows, then takes the snapshot every case is
  // compared with.
  said();
  const QStringList before = everything();
  for (const Case& k : cases) {
    k.prepare();
    said();
    // An emptied field followed by a save must produce exactly one message, naming the field.
    Empty(k.field);
    Press(k.save);
    EXPECT_EQ(said(), QStringList({k.label + " boş bırakılamaz."})) << k.label.toStdString();
    if (!std::isnan(k.outOfRange)) {
      // setValue clamps to the spin box's own limits, so this reaches the editor's check only
      // where the spin box allows more than the column. Other fields are typed, for example -5 as
      // "-5,00".
      if (auto* spin = qobject_cast<QSpinBox*>(k.field))
        spin->setValue(static_cast<int>(k.outOfRange));
      else
        TypeInto(k.field, definitions::TurkishNumber(k.outOfRange, 2));
      Press(k.save);
      EXPECT_EQ(said(), QStringList({k.label + " " + k.range + " arasında olmalı."})) << k.label.toStdString();
    }
    // After both refusals nothing in any table has changed.
    EXPECT_EQ(everything(), before) << k.label.toStdString();
  }
  // The cashier editor: an emptied number is refused before the question.
  auto* kasiyer = WithItsList(new TfrmKasiyer());
  kasiyer->show();
  kasiyer->btnNew->click();
  // Each spin box is emptied in turn and saved. Only the emptiness message may appear, and no
  // question. The value is then reset to 5, so the next box is the only empty one.
  for (QSpinBox* s : {kasiyer->edtKasiyerNo, kasiyer->edtIndirimOrani}) {
    Empty(s);
    kasiyer->sBitBtn2->click();
    EXPECT_EQ(said(), QStringList({s == kasiyer->edtKasiyerNo ? "Kasiyer No boş bırakılamaz."
                                                              : "İndirim Oranı boş bırakılamaz."}));
    EXPECT_TRUE(prompter.questions.isEmpty());
    s->setValue(5);
  }
  // The windows were made with new and no parent, so they are deleted here.
  for (QWidget* w : std::initializer_list<QWidget*>{kasa, kredi, prog, kasiyer}) delete w;
}

// "Yeni" on every editor and every numbered page proposes a number no row
// uses, whatever row was highlighted, and leaves no row highlighted (so
// "Sil" asks for one); the row saved after it stays the list's current row.
TEST_F(EditorFields, NewProposesAFreeNumberEverywhereAndTheSavedRowStaysCurrent) {
  // Registers 1 and 2 come with the fixture.
  c().exec("INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (5, 100, 'a'), (3, 46, 'b'), (2, 143, 'c')");
  // Every page's table gets rows numbered 1 and 2, so most pages propose 3. The coordinate types
  // are n + 1, that is 2 and 3, so 4 is proposed. The meal firms get credit numbers 5 and 6.
  for (int n : {1, 2}) {
    c().callProc("SP_POS_KREDI_INSERT_UPDATE", {{"@Tus_No", n}, {"@Info", "Kart"}});
    c().callProc("SP_POS_VERGI_INSERT_UPDATE", {{"@Dep_No", n}, {"@Oran", 8}, {"@Ad", "Ekmek"}, {"@Gida", true}});
    c().callProc("SP_POS_ETIKET_GRUP_INSERT_UPDATE", {{"@Grup_Sira", n}, {"@Grup_Adi", QString("G%1").arg(n)}});
    // Barcodes are the digit repeated three times, "111" and "222", which the final check lists.
    c().callProc("SP_POS_ETIKET_INSERT_UPDATE", {{"@Tus_No", n}, {"@Barkod", QString(3, QChar('0' + n))}, {"@GRUP_ID", 1}});
    c().callProc("SP_POS_KOORDINAT_INSERT_UPDATE", {{"@Tip", n + 1}, {"@Satir", 60}, {"@X1", 1}, {"@Y1", 2}, {"@X2", 3},
                                                    {"@Y2", 4}, {"@X3", 5}, {"@Y3", 6}});
    c().callProc("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_INSERT_UPDATE",
                 {{"@Firma_No", n}, {"@Firma", QString("F%1").arg(n)}, {"@KREDINO", n + 4}});
  }
  for (const auto& [tip, bayrak] : {std::pair{"G", 27}, {"G", 28}, {"A", 5}})
    c().callProc("SP_POS_TERAZI_INSERT_UPDATE", {{"@Tip", tip}, {"@Bayrak", bayrak}, {"@Kod", 5}, {"@Miktar", 5}});
  auto* kasa = new TfrmKasaTanim();
  auto* kredi = new TfrmPosKrediTanim();
  auto* prog = new TfrmProgramDosyasi();
  for (QWidget* w : std::initializer_list<QWidget*>{kasa, kredi, prog}) ShowAndWait(w);
  // Another user adds rows the windows have not shown yet: New reads the list again.
  c().callProc("SP_POS_KREDI_INSERT_UPDATE", {{"@Tus_No", 3}, {"@Info", "Başkası"}});
  c().callProc("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_INSERT_UPDATE", {{"@Firma_No", 3}, {"@Firma", "F3"}, {"@KREDINO", 7}});
  auto numbers = [](std::initializer_list<const QSpinBox*> fields) {
    QList<int> n;
    for (const QSpinBox* f : fields) n << f->value();
    return n;
  };
  // Reads the named columns of the grid's current row as ints, in the given order.
  auto currentRow = [](const ListGrid* grid, QStringList columns) {
    QList<int> n;
    for (const QString& column : columns) n << grid->currentValue(column).toInt();
    return n;
  };
  struct Case {
    const char* name;
    QWidget* page;  // of the program-file window; nullptr for the two editors
    QPushButton *btnNew, *btnDel, *btnSave;
    ListGrid* grid;
    std::function<QList<int>()> proposed;
    QList<int> expected;
    std::function<void()> fill;
    QStringList columns;  // the list's columns that hold the proposed numbers
  };
  const Case cases[] = {
      {"Kasa No", nullptr, kasa->btnNew, kasa->btnDel, kasa->btnSaveProg, kasa->grdKrediTus,
       [&] { return numbers({kasa->edtKasaNo}); }, {3}, [&] { kasa->edtSeriNo->setText("AB3"); }, {"CASHREGISTERNO"}},
      {"Kredi No", nullptr, kredi->btnNew, kredi->btnDel, kredi->btnSaveProg, kredi->grdList,
       [&] { return numbers({kredi->edtKrediNo}); }, {6}, [&] { kredi->cbxBkmNo->setCurrentIndex(4); }, {"KREDINO"}},
      {"Kredili Tuşlar", prog->tbsKredi, prog->btnNew, prog->btnDel, prog->btnSaveProg, prog->grdKrediTus,
       [&] { return numbers({prog->edtKrediTusNo}); }, {4}, [&] { prog->edtKrediTusAciklama->setText("Yeni"); },
       {"Tus_No"}},
      {"KDV Departmanları", prog->tbsDepartman, prog->btnNew, prog->btnDel, prog->btnSaveProg, prog->grdDept,
       [&] { return numbers({prog->edtDeptNo}); }, {3}, [&] { prog->edtDeptAd->setText("Yeni"); }, {"Dep_No"}},
      {"Etiket Grupları", prog->tbsGrup, prog->btnNew, prog->btnDel, prog->btnSaveProg, prog->grdGrup,
       [&] { return numbers({prog->edtGrupSiraNo}); }, {3}, [&] { prog->edtGrupAdi->setText("G3"); }, {"Grup_Sira"}},
      {"Etiketli Tuşlar", prog->tbsEtiket, prog->btnNew, prog->btnDel, prog->btnSaveProg, prog->grdEtiket,
       [&] { return numbers({prog->edtTusNo}); }, {3}, [&] { prog->edtBarkod->setText("333"); }, {"Tus_No"}},
      // The first row is A/5: a flag type A does not use.
      {"Terazi Bayrakları", prog->tbsTerazi, prog->btnNew, prog->btnDel, prog->btnSaveProg, prog->grdTerazi,
       [&] { return numbers({prog->edtBayrak}); }, {6}, [] {}, {"Bayrak"}},
      // Types 2 and 3 have coordinates: type 4 is proposed.
      {"Fatura Koordinatları", prog->tbsFatura, prog->btnNew, prog->btnDel, prog->btnSaveProg, prog->grdKoordinat,
       [&] { return QList<int>({prog->cbxBelgeTipi->currentData().toInt()}); }, {4}, [] {}, {"Tip"}},
      {"Yemek Çeki", prog->tbsYemek, prog->btnNew, prog->btnDel, prog->btnSaveProg, prog->grdYemek,
       [&] { return numbers({prog->edtFirmaNo, prog->edtKrediNo}); }, {4, 8}, [&] { prog->edtFirma->setText("F4"); },
       {"Firma_No", "KREDINO"}},
  };
  // For each page: row 0 is highlighted, New must propose the free number and clear the highlight,
  // and Del must then ask for a row. After the required field is filled and saved, the grid's
  // current row must hold the proposed numbers and the fields must still show them.
  for (const Case& k : cases) {
    if (k.page) prog->pgGenel->setCurrentWidget(k.page);
    k.grid->setCurrentRow(0);
    said();
    Press(k.btnNew);
    EXPECT_EQ(k.proposed(), k.expected) << k.name;
    EXPECT_EQ(k.grid->currentRow(), -1) << k.name;
    Press(k.btnDel);
    EXPECT_EQ(said(), QStringList({"Lütfen Bir Kayıt Seçiniz.!"})) << k.name;
    k.fill();
    Press(k.btnSave);
    EXPECT_EQ(said(), QStringList({"Kayıt Yapıldı."})) << k.name;
    EXPECT_EQ(currentRow(k.grid, k.columns), k.expected) << k.name;
    EXPECT_EQ(k.proposed(), k.expected) << k.name;
  }
  // Four meal firm rows, with all firm and credit numbers distinct, so the row saved as 4 and 8
  // replaced none of the others.
  EXPECT_EQ(Rows(c(), "SELECT count(*), count(DISTINCT Firma_No), count(DISTINCT KREDINO) FROM POS_YEMEK_CEKI_KARTI_FIRMALARI"),
            QStringList({"4|4|4"}));
  EXPECT_EQ(Rows(c(), "SELECT Grup_Sira || Grup_Adi FROM POS_ETIKET_GRUP ORDER BY Grup_Sira"), QStringList({"1G1", "2G2", "3G3"}));
  EXPECT_EQ(Rows(c(), "SELECT DISTINCT Tus_No || '/' || Barkod FROM POS_ETIKET ORDER BY 1"),
            QStringList({"1/111", "2/222", "3/333"}));
  for (QWidget* w : std::initializer_list<QWidget*>{kasa, kredi, prog}) delete w;
}

// Every decimal field reads what a Turkish user means, by one rule: the
// comma is the decimal point; a text that could mean two numbers, or one the
// column cannot hold, is refused naming the field and nothing is written; the
// field keeps what was typed.
TEST_F(EditorFields, EveryDecimalFieldReadsTheCommaAsTheDecimalPointAndRefusesTwoMeanings) {
  // With one department row, the rate query returns a single value to compare.
  c().callProc("SP_POS_VERGI_INSERT_UPDATE", {{"@Dep_No", 1}, {"@Oran", 1}, {"@Ad", "Ekmek"}, {"@Gida", true}});
  auto* prog = new TfrmProgramDosyasi();
  ShowAndWait(prog);
  const QString limitRange = "Fiş Limiti 0 ile 99999999999999,9999 arasında olmalı.";
  const QString oranRange = "Oran (%) 0 ile 99,99 arasında olmalı.";
  auto twoMeanings = [](const QString& label, const QString& typed, const QString& a, const QString& b) {
    return QString("%1 '%2' iki türlü okunabilir (%3 ya da %4); ondalık için virgül kullanınız, binlik ayırıcı "
                   "yazmayınız.").arg(label, typed, a, b);
  };
  struct Field {
    const char* label;
    QWidget* page;
    QWidget* field;
    const char* stored;  // the value as the column holds it
  } fields[] = {{"Fiş Limiti", prog->tbsBaslik, prog->edtLimit,
                 "SELECT string_agg(DISTINCT \"Limit\"::text, ',') FROM POS_PROGRAM"},
                {"Oran (%)", prog->tbsDepartman, prog->edtDeptOran, "SELECT Oran::text FROM POS_VERGI"}};
  // Per field: the value stored, or the refusal shown (nothing: not tried).
  const struct {
    // Each expectation is a stored text, a refusal that starts with the field's label, or empty to
    // skip. For example, "8,5" is stored as 8.5000 in the limit and as 8.50 in the rate. "12,345"
    // fits the limit but has too many decimals for the rate.
    QString typed, limit, oran;
  } cases[] = {
      {"1.500", twoMeanings("Fiş Limiti", "1.500", "1,500", "1500"), twoMeanings("Oran (%)", "1.500", "1,500", "1500")},
      {"8.5", twoMeanings("Fiş Limiti", "8.5", "8,5", "85"), twoMeanings("Oran (%)", "8.5", "8,5", "85")},
      {"8,5", "8.5000", "8.50"},
      {"18", "18.0000", "18.00"},
      {"12,25", "12.2500", "12.25"},
      {",5", "0.5000", "0.50"},
      {"1.500,75", "1500.7500", oranRange},
      {"1.500.000", "1500000.0000", oranRange},
      {"-5", limitRange, oranRange},
      {"12,345", "12.3450", oranRange},
      {"8,500", "8.5000", "8.50"},
      {"1.50,0", limitRange, oranRange},
      {"1,500.00", limitRange, oranRange},
      {"", "Fiş Limiti boş bırakılamaz.", "Oran (%) boş bırakılamaz."},
      // Longer than the rate field takes.
      {"99999999999999,9999", "99999999999999.9999", ""},
      {"100000000000000", limitRange, ""},
  };
  for (const Field& f : fields) {
    prog->pgGenel->setCurrentWidget(f.page);
    for (const auto& k : cases) {
      // Picks the expectation for the field being tried.
      const QString expected = f.field == prog->edtLimit ? k.limit : k.oran;
      if (expected.isEmpty()) continue;
      // Refusals are recognised by their leading label, since stored values are digits.
      const bool refused = expected.startsWith(QString::fromUtf8(f.label));
      const QStringList before = Rows(c(), f.stored);
      TypeInto(f.field, k.typed);
      // The rate field may be a composite widget, so its line edit is found as a child. Either way
      // the typed text must stay visible, even after a refusal.
      const QString shown = static_cast<QLineEdit*>(f.field->inherits("QLineEdit") ? f.field
                                                                                    : f.field->findChild<QLineEdit*>())
                                ->text();
      EXPECT_EQ(shown, k.typed) << f.label << " " << k.typed.toStdString();
      said();
      // The header page asks a question before saving. A Yes answer is queued here and cleared
      // afterwards, so it cannot answer a later case.
      prompter.answers.push_back(true);  // the header page asks first
      Press(prog->btnSaveProg);
      prompter.answers.clear();
      const QString case_ = QString("%1 '%2'").arg(f.label, k.typed);
      if (refused) {
        // A refusal shows exactly one message and leaves the column as it was.
        EXPECT_EQ(said(), QStringList({expected})) << case_.toStdString();
        EXPECT_EQ(Rows(c(), f.stored), before) << case_.toStdString();
      } else {
        EXPECT_EQ(said(), QStringList({"Kayıt Yapıldı."})) << case_.toStdString();
        // An accepted save leaves exactly the expected text. For the limit, DISTINCT folds any
        // POS_PROGRAM rows holding the same value into one.
        EXPECT_EQ(Rows(c(), f.stored), QStringList({expected})) << case_.toStdString();
      }
    }
  }
  delete prog;
}

// Escape, "Kapat" and the close box: with nothing changed the window closes
// at once; with a change it asks, "Hayır" (the default) keeps it open.
TEST_F(EditorFields, EscapeKapatAndCloseBoxAskBeforeUnsavedEditsGo) {
  c().exec("INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (1, 46, 'Akbank T.A.Ş.')");
  struct Editor {
    const char* name;
    std::function<QDialog*()> make;
    std::function<QPushButton*(QDialog*)> kapat;
    std::function<void(QDialog*)> change;
  };
  // Three entries open the program window but change fields on different pages: text, spin box and
  // decimal field. The cashier entry's change is pressing New.
  const Editor editors[] = {
      {"Kasa Tanımları", [] { return new TfrmKasaTanim(); },
       [](QDialog* d) { return static_cast<TfrmKasaTanim*>(d)->btnCancel; },
       [](QDialog* d) { static_cast<TfrmKasaTanim*>(d)->edtSeriNo->setText("YENİ"); }},
      {"Pos Kredi Tanımları", [] { return new TfrmPosKrediTanim(); },
       [](QDialog* d) { return static_cast<TfrmPosKrediTanim*>(d)->btnCancel; },
       [](QDialog* d) { static_cast<TfrmPosKrediTanim*>(d)->cbxBkmNo->setCurrentIndex(5); }},
      {"Fiş Başlıkları", [] { return new TfrmProgramDosyasi(); },
       [](QDialog* d) { return static_cast<TfrmProgramDosyasi*>(d)->btnCancel; },
       [](QDialog* d) { static_cast<TfrmProgramDosyasi*>(d)->edtVD->setText("Kadıköy"); }},
      {"Kredili Tuşlar", [] { return new TfrmProgramDosyasi(); },
       [](QDialog* d) { return static_cast<TfrmProgramDosyasi*>(d)->btnCancel; },
       [](QDialog* d) { static_cast<TfrmProgramDosyasi*>(d)->edtKrediTusNo->setValue(9); }},
      {"Oran", [] { return new TfrmProgramDosyasi(); },
       [](QDialog* d) { return static_cast<TfrmProgramDosyasi*>(d)->btnCancel; },
       [](QDialog* d) { TypeInto(static_cast<TfrmProgramDosyasi*>(d)->edtDeptOran, "8,5"); }},
      {"Kasiyer Tanımları", [] { return WithItsList(new TfrmKasiyer()); },
       [](QDialog* d) { return static_cast<TfrmKasiyer*>(d)->btnCancel; },
       [](QDialog* d) { static_cast<TfrmKasiyer*>(d)->btnNew->click(); }},
  };
  // The three ways a user closes a window: Escape, the Kapat button and the window's close box.
  const std::function<void(QDialog*, QPushButton*)> ways[] = {
      [](QDialog* d, QPushButton*) { QTest::keyClick(d, Qt::Key_Escape); },
      [](QDialog*, QPushButton* kapat) { kapat->click(); },
      [](QDialog* d, QPushButton*) { d->close(); },  // the close box
  };
  for (const Editor& e : editors) {
    for (const auto& way : ways) {
      // Nothing changed: closes without a question.
      QPointer<QDialog> d = e.make();
      ShowAndWait(d);
      said();
      way(d, e.kapat(d));
      EXPECT_TRUE(prompter.questions.isEmpty()) << e.name;
      EXPECT_FALSE(d->isVisible()) << e.name;
      delete d;
      // Changed: asks; No keeps the window and the edit, Yes closes it.
      d = e.make();
      ShowAndWait(d);
      e.change(d);
      said();
      way(d, e.kapat(d));
      // One attempt must ask exactly once, and "Hayır" is the answer when none is queued, so the
      // window stays open.
      EXPECT_EQ(prompter.questions, QStringList({kAsk})) << e.name;
      EXPECT_TRUE(d->isVisible()) << e.name;
      said();
      // With Yes queued, the second attempt asks again and then closes the window.
      prompter.answers.push_back(true);
      way(d, e.kapat(d));
      EXPECT_EQ(prompter.questions, QStringList({kAsk})) << e.name;
      EXPECT_FALSE(d->isVisible()) << e.name;
      delete d;
    }
  }
  // A saved edit needs no question.
  auto* kasa = new TfrmKasaTanim();
  ShowAndWait(kasa);
  Press(kasa->btnNew);
  kasa->edtSeriNo->setText("AB 12");
  Press(kasa->btnSaveProg);
  said();
  QTest::keyClick(kasa, Qt::Key_Escape);
  EXPECT_TRUE(prompter.questions.isEmpty());
  EXPECT_FALSE(kasa->isVisible());
  delete kasa;
}

// A field shows its whole value at its maximum length: the font's widest
// letters (digits where the field takes digits) fit inside its frame.
TEST_F(EditorFields, TextFieldsShowTheirWholeValueAtMaximumLength) {
  auto* prog = new TfrmProgramDosyasi();
  ShowAndWait(prog);
  const struct {
    const char* name;
    QLineEdit* field;
    int length;
    bool digits;
  } cases[] = {
      {"Vergi D.", prog->edtVD, 30, false},     {"Vergi No", prog->edtVN, 15, false},
      {"Mersis No", prog->edtMN, 16, false},    {"Web Sitesi", prog->edtWeb, 50, false},
      {"Fiş Başlığı - 1", prog->edtBaslik[0], 40, false},
      {"Firma", prog->edtFirma, 50, false},     {"Fiş Notu 1", prog->edtFisNotu1, 42, false},
      {"Fiş Notu 2", prog->edtFisNotu2, 42, false},
      {"Barkod", prog->edtBarkod, 30, false},   {"Satır - 1", prog->edtKM1, 20, false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.field->maxLength(), k.length) << k.name;
    const QFontMetrics fm(k.field->font());
    QStyleOptionFrame option;
    option.initFrom(k.field);
    option.lineWidth = k.field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, k.field);
    // The width of the line edit's text area as the style computes it, less 4 pixels for the inner
    // text margins.
    const int inside = k.field->style()->subElementRect(QStyle::SE_LineEditContents, &option, k.field).width() - 4;
    // Each glyph is repeated to the field's maximum length. W, M and Ğ are wide letters; 0 and @
    // are also tried.
    for (const QChar glyph : k.digits ? QString("08") : QString("WMĞ0@")) {
      const QString value(k.length, glyph);
      EXPECT_LE(fm.horizontalAdvance(value), inside) << k.name << " " << QString(glyph).toStdString();
    }
  }
  delete prog;
  auto* kasa = new TfrmKasaTanim();
  ShowAndWait(kasa);
  const QFontMetrics fm(kasa->edtSeriNo->font());
  // The serial number field must fit a spaced sample value with 12 pixels to spare.
  EXPECT_LE(fm.horizontalAdvance("WW WWWW WWWW WW"), kasa->edtSeriNo->width() - 12);
  delete kasa;
}

// The program-file window fits a 1024 x 768 screen, and every page's fields
// fit the window without being squeezed below what they need.
TEST_F(EditorFields, ProgramFileWindowFitsASmallScreen) {
  auto* prog = new TfrmProgramDosyasi();
  ShowAndWait(prog);
  // The window must stay below 1000 by 700, and its minimum width must also stay below 1000.
  EXPECT_LE(prog->width(), 1000);
  EXPECT_LE(prog->height(), 700);
  EXPECT_LE(prog->minimumSizeHint().width(), 1000);
  for (int i = 0; i < prog->pgGenel->count(); ++i) {
    // Each page is made current before measuring, so its size matches what it gets when shown.
    prog->pgGenel->setCurrentIndex(i);
    QWidget* page = prog->pgGenel->widget(i);
    const QString caption = prog->pgGenel->tabText(i);
    EXPECT_LE(page->minimumSizeHint().width(), page->width()) << caption.toStdString();
    EXPECT_LE(page->minimumSizeHint().height(), page->height()) << caption.toStdString();
  }
  delete prog;
}

// A server refusal is traced to the field whose value it names or cannot hold.
TEST(EditorChecks, FieldOfServerErrorFindsTheFieldTheServerRefused) {
  // The cases map server texts to fields. "ABCDEFGH" has 8 characters, so varchar(5) and
  // character(3) point to Açıklama, while varchar(10) holds it and points nowhere. 300 breaks the
  // tinyint domain, giving Tuş No, and 40000 breaks smallint, giving Firma No. The numeric
  // overflow goes to Oran, the field marked true. A not-null column is matched to a parameter by
  // name, ignoring case.
  const db::Params params{{"@Info", "ABCDEFGH"}, {"@Tus_No", 300}, {"@Oran", "8.50"}, {"@Firma_No", 40000}};
  const QVector<definitions::SentField> fields{
      {"Açıklama", "@Info"}, {"Tuş No", "@Tus_No"}, {"Oran (%)", "@Oran", true}, {"Firma No", "@Firma_No"}};
  const struct {
    const char* server;
    const char* field;
  } cases[] = {
      {"value too long for type character varying(5)", "Açıklama"},
      {"value too long for type character varying(10)", ""},
      {"value too long for type character(3)", "Açıklama"},
      {"value for domain tinyint violates check constraint \"tinyint_check\"", "Tuş No"},
      {"smallint out of range", "Firma No"},
      {"numeric field overflow", "Oran (%)"},
      {"null value in column \"tus_no\" of relation \"pos_kredi\" violates not-null constraint", "Tuş No"},
      {"null value in column \"sicil_no\" of relation \"pos_kredi\" violates not-null constraint", ""},
      {"reddedildi", ""},
  };
  for (const auto& k : cases)
    EXPECT_EQ(definitions::FieldOfServerError(k.server, params, fields), QString::fromUtf8(k.field)) << k.server;
  // With a field named, the message names it; without one, it says only that the server did not
  // accept the save.
  EXPECT_EQ(definitions::SaveErrorText("Kredili Tuşlar", "numeric field overflow", "Oran (%)"),
            "Kredili Tuşlar kaydedilemedi, sunucu Oran (%) alanını kabul etmedi:\nnumeric field overflow");
  EXPECT_EQ(definitions::SaveErrorText("Kredili Tuşlar", "reddedildi", ""),
            "Kredili Tuşlar kaydedilemedi, sunucu kabul etmedi:\nreddedildi");
}

// Where a column holds less than its field lets through, the server's refusal
// names the field in Turkish before the server's own text.
TEST_F(EditorFields, AServerRefusalOfAColumnNamesItsField) {
  auto* prog = new TfrmProgramDosyasi();
  ShowAndWait(prog);
  const struct {
    QWidget* page;
    const char* narrowing;
    std::function<void()> fill;
    const char* box;
  } cases[] = {
      {prog->tbsKredi, "ALTER TABLE POS_KREDI ALTER Info TYPE varchar(5)",
       [&] { prog->edtKrediTusNo->setValue(3), prog->edtKrediTusAciklama->setText("ABCDEFGH"); },
       "Kredili Tuşlar kaydedilemedi, sunucu Açıklama alanını kabul etmedi:\n"
       "value too long for type character varying(5)"},
      {prog->tbsDepartman, "ALTER TABLE POS_VERGI ALTER Oran TYPE numeric(3,2)",
       [&] { prog->edtDeptNo->setValue(3), TypeInto(prog->edtDeptOran, "12"); },
       "KDV Departmanları kaydedilemedi, sunucu Oran (%) alanını kabul etmedi:\nnumeric field overflow"},
      {prog->tbsYemek, "ALTER TABLE POS_YEMEK_CEKI_KARTI_FIRMALARI ALTER Firma_No TYPE tinyint",
       [&] { prog->edtFirmaNo->setValue(300); },
       "Yemek Çeki kaydedilemedi, sunucu Firma No alanını kabul etmedi:\n"
       "value for domain tinyint violates check constraint \"tinyint_check\""},
      {prog->tbsBaslik, "ALTER TABLE POS_PROGRAM ALTER VDaire TYPE varchar(4)",
       [&] { prog->edtVD->setText("KADIKÖY"), prog->edtLimit->setText("900"); },
       "Fiş Başlıkları kaydedilemedi, sunucu Vergi D. alanını kabul etmedi:\n"
       "value too long for type character varying(4)"},
  };
  for (const auto& k : cases) {
    c().exec(k.narrowing);
    prog->pgGenel->setCurrentWidget(k.page);
    Press(prog->btnNew);
    k.fill();
    // The header page asks a question before saving, so a Yes answer is queued first.
    if (k.page == prog->tbsBaslik) prompter.answers.push_back(true);  // the header page asks first
    said();
    Press(prog->btnSaveProg);
    EXPECT_EQ(said(), QStringList({QString::fromUtf8(k.box)})) << k.narrowing;
  }
  delete prog;
  // The bank name is not typed: it comes with the chosen bank, and choosing index 2 saves a name
  // longer than five characters.
  c().exec("ALTER TABLE TBL_KREDI_TIP ALTER BANKAADI TYPE varchar(5)");
  auto* kredi = new TfrmPosKrediTanim();
  ShowAndWait(kredi);
  kredi->edtKrediNo->setValue(5);
  kredi->cbxBkmNo->setCurrentIndex(2);
  said();
  Press(kredi->btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Pos Kredi Tanımları kaydedilemedi, sunucu Banka Adı alanını kabul etmedi:\n"
                                 "value too long for type character varying(5)"}));
  delete kredi;
}

// The editors' own refusals pass as they are; the server's own text only
// after a Turkish line naming what was being saved.
TEST_F(EditorFields, AServerRefusalIsIntroducedInTurkish) {
  // Text that is not a server refusal, here the editor's own message, is returned unchanged.
  EXPECT_EQ(definitions::SaveErrorText("Kredili Tuşlar", "BU KREDI NUMARASI KULLANILMIS"),
            "BU KREDI NUMARASI KULLANILMIS");
  auto* prog = new TfrmProgramDosyasi();
  ShowAndWait(prog);
  prog->pgGenel->setCurrentWidget(prog->tbsKredi);
  Press(prog->btnNew);
  // Inserts into POS_KREDI are refused with the text "reddedildi", which names no field, so the
  // general introduction is used.
  RefuseStatements(c(), "POS_KREDI", "INSERT");
  said();
  Press(prog->btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Kredili Tuşlar kaydedilemedi, sunucu kabul etmedi:\nreddedildi"}));
  // Inserts are allowed again before the next editor saves.
  AllowStatements(c(), "POS_KREDI");
  delete prog;
  auto* kredi = new TfrmPosKrediTanim();
  ShowAndWait(kredi);
  kredi->edtKrediNo->setValue(5);
  kredi->cbxBkmNo->setCurrentIndex(2);
  RefuseStatements(c(), "TBL_KREDI_TIP", "INSERT");
  said();
  Press(kredi->btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Pos Kredi Tanımları kaydedilemedi, sunucu kabul etmedi:\nreddedildi"}));
  delete kredi;
}

// The cashier editor's long permission texts wrap inside the list: no item
// is wider than the list, so no horizontal scroll bar is needed.
TEST_F(EditorFields, LongPermissionTextsFitTheCashierListsWidth) {
  auto* kasiyer = WithItsList(new TfrmKasiyer());
  kasiyer->show();
  kasiyer->btnNew->click();
  ASSERT_GT(kasiyer->lstYetki->count(), 0);
  QApplication::processEvents();  // the list lays its items out
  const int width = kasiyer->lstYetki->viewport()->width();
  bool wrapped = false;
  for (int i = 0; i < kasiyer->lstYetki->count(); ++i) {
    QListWidgetItem* item = kasiyer->lstYetki->item(i);
    const QRect rect = kasiyer->lstYetki->visualItemRect(item);
    EXPECT_LE(rect.right(), width) << item->text().toStdString();
    // An item counts as wrapped when it is taller than two text lines minus 2 pixels. With
    // 16-pixel lines, that means taller than 30.
    wrapped = wrapped || rect.height() > 2 * kasiyer->lstYetki->fontMetrics().height() - 2;
  }
  EXPECT_TRUE(wrapped);  // the longest texts take two lines
  // A maximum of 0 means the horizontal scroll bar has no range to scroll.
  EXPECT_EQ(kasiyer->lstYetki->horizontalScrollBar()->maximum(), 0);
  delete kasiyer;
}
