// What every editor shares, over every editor on a real database: number
// fields refused by name when empty or out of their column's range (nothing
// written), Escape / "Kapat" / the close box asking before unsaved edits go,
// and text fields wide enough for their whole value.
#include "TestSupport.h"
#include "definitions/EditorChecks.h"
#include "definitions/untKasaTanim.h"
#include "definitions/untKasiyer.h"
#include "definitions/untPosKrediTanim.h"
#include "definitions/untProgramDosyasi.h"
#include "dmMain.h"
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

const QString kAsk = "Değişiklikler kaydedilmedi. Çıkılsın mı?";

struct EditorFields : ::testing::Test {
  TempDir dir;
  ScriptedPrompter prompter;
  TdmdPrj dataModule;
  std::unique_ptr<TestDatabase> t;

  void SetUp() override {
    REQUIRE_TEST_SERVER();
    SetApplicationFolder(dir.path());
    t = std::make_unique<TestDatabase>();
    dataModule.ConnDB.open(t->connStr());
    dmdPrj = &dataModule;
    AddRegisters(c(), 2);
  }
  void TearDown() override { dmdPrj = nullptr; }
  db::Connection& c() { return t->conn(); }
  QStringList said() {
    QStringList m = prompter.messages;
    prompter.messages.clear();
    prompter.questions.clear();
    return m;
  }
  // Every table an editor writes, as one text.
  QStringList everything() {
    return Rows(c(),
                "SELECT (SELECT string_agg(CASHREGISTERNO || REGISTERCODE, ',' ORDER BY 1) FROM SERVER_CASHREGISTER)"
                " || '/' || (SELECT count(*) FROM TBL_KREDI_TIP) || '/' || (SELECT count(*) FROM POS_KREDI)"
                " || '/' || (SELECT count(*) FROM POS_VERGI) || '/' || (SELECT count(*) FROM POS_VERGI_GRUP)"
                " || '/' || (SELECT count(*) FROM POS_ETIKET_GRUP) || '/' || (SELECT count(*) FROM POS_ETIKET)"
                " || '/' || (SELECT count(*) FROM POS_TERAZI) || '/' || (SELECT count(*) FROM POS_KOORDINAT)"
                " || '/' || (SELECT count(*) FROM POS_YEMEK_CEKI_KARTI_FIRMALARI)");
  }
};

void Empty(QAbstractSpinBox* field) { field->findChild<QLineEdit*>()->clear(); }

// The cashier editor reads its list on a worker: its controls wait for it.
TfrmKasiyer* WithItsList(TfrmKasiyer* w) {
  EXPECT_TRUE(QTest::qWaitFor([w] { return !w->Loading(); }, 10000));
  return w;
}

}  // namespace

TEST(EditorChecks, NumberFieldErrorNamesTheFieldAndItsRange) {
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
  for (const auto& k : cases) EXPECT_EQ(NumberFieldError(k.text, k.rule), k.error) << k.text.toStdString();
  EXPECT_EQ(definitions::TurkishNumber(8.5, 2), "8,50");
  EXPECT_EQ(definitions::TurkishNumber(1250.5, 2), "1250,50");
}

// Every number field of every editor: emptied, it is refused by name and not
// saved with the number it held before; out of its column's range, it is
// refused naming the range. Nothing is written either way.
TEST_F(EditorFields, EveryNumberFieldIsRefusedByNameWhenEmptyOrOutOfRange) {
  c().callProc("SP_POS_ETIKET_GRUP_INSERT_UPDATE", {{"@Grup_Sira", 1}, {"@Grup_Adi", "Meyve"}});
  auto* kasa = new TfrmKasaTanim();
  auto* kredi = new TfrmPosKrediTanim();
  auto* prog = new TfrmProgramDosyasi();
  for (QWidget* w : std::initializer_list<QWidget*>{kasa, kredi, prog}) w->show();
  auto choose = [](QComboBox* box, int index) { return [box, index] { box->setCurrentIndex(index); }; };
  const auto programPage = [prog](QWidget* page) {
    return [prog, page] {
      prog->pgGenel->setCurrentWidget(page);
      prog->btnNew->click();
    };
  };
  struct Case {
    QString label;
    QAbstractSpinBox* field;
    std::function<void()> prepare;  // the new row the field belongs to
    QPushButton* save;
    double outOfRange;  // NaN: the spin box itself holds the column's whole range
    QString range;
  };
  const double whole = std::nan("");
  const QString tiny = "0 ile 255";
  const Case cases[] = {
      {"Kasa No", kasa->edtKasaNo, [kasa] { kasa->btnNew->click(); }, kasa->btnSaveProg, 256, tiny},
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
  said();
  const QStringList before = everything();
  for (const Case& k : cases) {
    k.prepare();
    said();
    Empty(k.field);
    k.save->click();
    EXPECT_EQ(said(), QStringList({k.label + " boş bırakılamaz."})) << k.label.toStdString();
    if (!std::isnan(k.outOfRange)) {
      if (auto* d = qobject_cast<QDoubleSpinBox*>(k.field))
        d->setValue(k.outOfRange);
      else
        static_cast<QSpinBox*>(k.field)->setValue(static_cast<int>(k.outOfRange));
      k.save->click();
      EXPECT_EQ(said(), QStringList({k.label + " " + k.range + " arasında olmalı."})) << k.label.toStdString();
    }
    EXPECT_EQ(everything(), before) << k.label.toStdString();
  }
  // The cashier editor: an emptied number is refused before the question.
  auto* kasiyer = WithItsList(new TfrmKasiyer());
  kasiyer->show();
  kasiyer->btnNew->click();
  for (QSpinBox* s : {kasiyer->edtKasiyerNo, kasiyer->edtIndirimOrani}) {
    Empty(s);
    kasiyer->sBitBtn2->click();
    EXPECT_EQ(said(), QStringList({s == kasiyer->edtKasiyerNo ? "Kasiyer No boş bırakılamaz."
                                                              : "İndirim Oranı boş bırakılamaz."}));
    EXPECT_TRUE(prompter.questions.isEmpty());
    s->setValue(5);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{kasa, kredi, prog, kasiyer}) delete w;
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
       [](QDialog* d) { static_cast<TfrmProgramDosyasi*>(d)->edtDeptOran->setValue(8.5); }},
      {"Kasiyer Tanımları", [] { return WithItsList(new TfrmKasiyer()); },
       [](QDialog* d) { return static_cast<TfrmKasiyer*>(d)->btnCancel; },
       [](QDialog* d) { static_cast<TfrmKasiyer*>(d)->btnNew->click(); }},
  };
  const std::function<void(QDialog*, QPushButton*)> ways[] = {
      [](QDialog* d, QPushButton*) { QTest::keyClick(d, Qt::Key_Escape); },
      [](QDialog*, QPushButton* kapat) { kapat->click(); },
      [](QDialog* d, QPushButton*) { d->close(); },  // the close box
  };
  for (const Editor& e : editors) {
    for (const auto& way : ways) {
      // Nothing changed: closes without a question.
      QPointer<QDialog> d = e.make();
      d->show();
      said();
      way(d, e.kapat(d));
      EXPECT_TRUE(prompter.questions.isEmpty()) << e.name;
      EXPECT_FALSE(d->isVisible()) << e.name;
      delete d;
      // Changed: asks; No keeps the window and the edit, Yes closes it.
      d = e.make();
      d->show();
      e.change(d);
      said();
      way(d, e.kapat(d));
      EXPECT_EQ(prompter.questions, QStringList({kAsk})) << e.name;
      EXPECT_TRUE(d->isVisible()) << e.name;
      said();
      prompter.answers.push_back(true);
      way(d, e.kapat(d));
      EXPECT_EQ(prompter.questions, QStringList({kAsk})) << e.name;
      EXPECT_FALSE(d->isVisible()) << e.name;
      delete d;
    }
  }
  // A saved edit needs no question.
  auto* kasa = new TfrmKasaTanim();
  kasa->show();
  kasa->btnNew->click();
  kasa->edtSeriNo->setText("AB 12");
  kasa->btnSaveProg->click();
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
  prog->show();
  const struct {
    const char* name;
    QLineEdit* field;
    int length;
    bool digits;
  } cases[] = {
      {"Vergi D.", prog->edtVD, 30, false},     {"Vergi No", prog->edtVN, 15, true},
      {"Mersis No", prog->edtMN, 16, true},     {"Web Sitesi", prog->edtWeb, 50, false},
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
    const int inside = k.field->style()->subElementRect(QStyle::SE_LineEditContents, &option, k.field).width() - 4;
    for (const QChar glyph : k.digits ? QString("08") : QString("WMĞ0@")) {
      const QString value(k.length, glyph);
      EXPECT_LE(fm.horizontalAdvance(value), inside) << k.name << " " << QString(glyph).toStdString();
    }
  }
  delete prog;
  auto* kasa = new TfrmKasaTanim();
  kasa->show();
  const QFontMetrics fm(kasa->edtSeriNo->font());
  EXPECT_LE(fm.horizontalAdvance("WW WWWW WWWW WW"), kasa->edtSeriNo->width() - 12);
  delete kasa;
}

// The program-file window fits a 1024 x 768 screen, and every page's fields
// fit the window without being squeezed below what they need.
TEST_F(EditorFields, ProgramFileWindowFitsASmallScreen) {
  auto* prog = new TfrmProgramDosyasi();
  prog->show();
  EXPECT_LE(prog->width(), 1000);
  EXPECT_LE(prog->height(), 700);
  EXPECT_LE(prog->minimumSizeHint().width(), 1000);
  for (int i = 0; i < prog->pgGenel->count(); ++i) {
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
  EXPECT_EQ(definitions::SaveErrorText("Kredili Tuşlar", "numeric field overflow", "Oran (%)"),
            "Kredili Tuşlar kaydedilemedi, sunucu Oran (%) alanını kabul etmedi:\nnumeric field overflow");
  EXPECT_EQ(definitions::SaveErrorText("Kredili Tuşlar", "reddedildi", ""),
            "Kredili Tuşlar kaydedilemedi, sunucu kabul etmedi:\nreddedildi");
}

// Where a column holds less than its field lets through, the server's refusal
// names the field in Turkish before the server's own text.
TEST_F(EditorFields, AServerRefusalOfAColumnNamesItsField) {
  auto* prog = new TfrmProgramDosyasi();
  prog->show();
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
       [&] { prog->edtDeptNo->setValue(3), prog->edtDeptOran->setValue(12); },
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
    prog->btnNew->click();
    k.fill();
    if (k.page == prog->tbsBaslik) prompter.answers.push_back(true);  // the header page asks first
    said();
    prog->btnSaveProg->click();
    EXPECT_EQ(said(), QStringList({QString::fromUtf8(k.box)})) << k.narrowing;
  }
  delete prog;
  c().exec("ALTER TABLE TBL_KREDI_TIP ALTER BANKAADI TYPE varchar(5)");
  auto* kredi = new TfrmPosKrediTanim();
  kredi->show();
  kredi->edtKrediNo->setValue(5);
  kredi->cbxBkmNo->setCurrentIndex(2);
  said();
  kredi->btnSaveProg->click();
  EXPECT_EQ(said(), QStringList({"Pos Kredi Tanımları kaydedilemedi, sunucu Banka Adı alanını kabul etmedi:\n"
                                 "value too long for type character varying(5)"}));
  delete kredi;
}

// The editors' own refusals pass as they are; the server's own text only
// after a Turkish line naming what was being saved.
TEST_F(EditorFields, AServerRefusalIsIntroducedInTurkish) {
  EXPECT_EQ(definitions::SaveErrorText("Kredili Tuşlar", "BU KREDI NUMARASI KULLANILMIS"),
            "BU KREDI NUMARASI KULLANILMIS");
  auto* prog = new TfrmProgramDosyasi();
  prog->show();
  prog->pgGenel->setCurrentWidget(prog->tbsKredi);
  prog->btnNew->click();
  RefuseStatements(c(), "POS_KREDI", "INSERT");
  said();
  prog->btnSaveProg->click();
  EXPECT_EQ(said(), QStringList({"Kredili Tuşlar kaydedilemedi, sunucu kabul etmedi:\nreddedildi"}));
  AllowStatements(c(), "POS_KREDI");
  delete prog;
  auto* kredi = new TfrmPosKrediTanim();
  kredi->show();
  kredi->edtKrediNo->setValue(5);
  kredi->cbxBkmNo->setCurrentIndex(2);
  RefuseStatements(c(), "TBL_KREDI_TIP", "INSERT");
  said();
  kredi->btnSaveProg->click();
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
    wrapped = wrapped || rect.height() > 2 * kasiyer->lstYetki->fontMetrics().height() - 2;
  }
  EXPECT_TRUE(wrapped);  // the longest texts take two lines
  EXPECT_EQ(kasiyer->lstYetki->horizontalScrollBar()->maximum(), 0);
  delete kasiyer;
}
