// Every editor with a list, driven by the keyboard alone on a real database:
// after "Yeni" Enter moves through the fields into the list, which must not
// copy its first row over what was typed; a move to another row asks before
// typed edits go; "Kaydet" then adds the new row and leaves the others.
#include "EditorFixture.h"
#include "EditorWrites.h"
#include "FieldTyping.h"
#include "TestSupport.h"
#include "definitions/untKasaTanim.h"
#include "definitions/untKasiyer.h"
#include "definitions/untPosKrediTanim.h"
#include "definitions/untProgramDosyasi.h"
#include "dmMain.h"
#include "platform/ListGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

const QString kAsk = "Değişiklikler kaydedilmedi. Çıkılsın mı?";

struct EditorKeyboard : EditorDatabaseTest {};

void Key(int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); }

// One editor, or one page of the program file, with its list.
struct ListEditor {
  const char* name;
  const char* table;  // the rows it writes, one text each
  std::function<QDialog*()> make;
  std::function<QPushButton*(QDialog*, int which)> button;  // 0 Yeni, 1 Kaydet
  std::function<QWidget*(QDialog*)> field;                  // the field typed into after "Yeni"
  const char* typed;
  std::function<QString(QDialog*)> shown;                   // what the fields show, as one text
};

template <class W>
W* As(QDialog* d) {
  return static_cast<W*>(d);
}

QPushButton* DefinitionButton(QDialog* d, int which) {
  auto* w = static_cast<DefinitionDialog*>(d);
  return which == 0 ? w->btnNew : w->btnSaveProg;
}

// A new editor window, shown, with the lists it reads on opening.
template <typename Window>
QDialog* Shown() {
  auto* w = new Window();
  ShowAndWait(w);
  return w;
}

std::function<QDialog*()> ProgramPage(QWidget* TfrmProgramDosyasi::*page) {
  return [page] {
    auto* w = static_cast<TfrmProgramDosyasi*>(Shown<TfrmProgramDosyasi>());
    w->pgGenel->setCurrentWidget(w->*page);
    return w;
  };
}

QPushButton* ProgramButton(QDialog* d, int which) {
  auto* w = As<TfrmProgramDosyasi>(d);
  return which == 0 ? w->btnNew : w->btnSaveProg;
}

std::vector<ListEditor> ListEditors() {
  using P = TfrmProgramDosyasi;
  return {
      {"Kasa Tanımları", "SELECT SERVERCASHREGISTERID, CASHREGISTERNO, REGISTERCODE FROM SERVER_CASHREGISTER ORDER BY 1",
       Shown<TfrmKasaTanim>,
       DefinitionButton, [](QDialog* d) { return As<TfrmKasaTanim>(d)->edtSeriNo; }, "YENI1",
       [](QDialog* d) {
         auto* w = As<TfrmKasaTanim>(d);
         return w->edtKasaID->text() + "|" + QString::number(w->edtKasaNo->value()) + "|" + w->edtSeriNo->text();
       }},
      {"Pos Kredi Tanımları", "SELECT ID, KREDINO, BKMNO, BANKAADI FROM TBL_KREDI_TIP ORDER BY 1",
       Shown<TfrmPosKrediTanim>,
       DefinitionButton, [](QDialog* d) { return As<TfrmPosKrediTanim>(d)->cbxBkmNo; }, "",
       [](QDialog* d) {
         auto* w = As<TfrmPosKrediTanim>(d);
         return w->edtId->text() + "|" + QString::number(w->edtKrediNo->value()) + "|" + w->cbxBkmNo->currentText();
       }},
      {"Kredili Tuşlar", "SELECT ID, Tus_No, Info FROM POS_KREDI ORDER BY 1", ProgramPage(&P::tbsKredi), ProgramButton,
       [](QDialog* d) { return As<P>(d)->edtKrediTusAciklama; }, "YENI",
       [](QDialog* d) {
         auto* w = As<P>(d);
         return w->edtKrediTusID->text() + "|" + QString::number(w->edtKrediTusNo->value()) + "|" +
                w->edtKrediTusAciklama->text();
       }},
      {"KDV Departmanları", "SELECT ID, Dep_No, Ad, Oran FROM POS_VERGI ORDER BY 1", ProgramPage(&P::tbsDepartman),
       ProgramButton, [](QDialog* d) { return As<P>(d)->edtDeptAd; }, "YENI",
       [](QDialog* d) {
         auto* w = As<P>(d);
         return w->edtDeptID->text() + "|" + QString::number(w->edtDeptNo->value()) + "|" + w->edtDeptAd->text() + "|" +
                w->edtDeptOran->text();
       }},
      {"Etiket Grupları", "SELECT ID, Grup_Sira, Grup_Adi FROM POS_ETIKET_GRUP ORDER BY 1", ProgramPage(&P::tbsGrup),
       ProgramButton, [](QDialog* d) { return As<P>(d)->edtGrupAdi; }, "YENI",
       [](QDialog* d) {
         auto* w = As<P>(d);
         return QString::number(w->edtGrupSiraNo->value()) + "|" + w->edtGrupAdi->text();
       }},
      {"Etiketli Tuşlar", "SELECT DISTINCT Tus_No, Barkod, GRUP_ID FROM POS_ETIKET ORDER BY 1", ProgramPage(&P::tbsEtiket),
       ProgramButton, [](QDialog* d) { return As<P>(d)->edtBarkod; }, "999",
       [](QDialog* d) {
         auto* w = As<P>(d);
         return QString::number(w->edtTusNo->value()) + "|" + w->edtBarkod->text() + "|" + w->cbxGrup->currentText();
       }},
      {"Terazi Bayrakları", "SELECT Tip, Bayrak, Kod, Miktar FROM POS_TERAZI ORDER BY 1, 2", ProgramPage(&P::tbsTerazi),
       ProgramButton, [](QDialog* d) { return As<P>(d)->edtKod; }, "4",
       [](QDialog* d) {
         auto* w = As<P>(d);
         return w->cbxTip->currentText() + "|" + QString::number(w->edtBayrak->value()) + "|" +
                QString::number(w->edtKod->value()) + "|" + QString::number(w->edtMiktar->value());
       }},
      {"Fatura Koordinatları", "SELECT DISTINCT Tip, Satir, X1 FROM POS_KOORDINAT ORDER BY 1", ProgramPage(&P::tbsFatura),
       ProgramButton, [](QDialog* d) { return As<P>(d)->edtSatir; }, "12",
       [](QDialog* d) {
         auto* w = As<P>(d);
         return w->cbxBelgeTipi->currentText() + "|" + QString::number(w->edtSatir->value());
       }},
      {"Yemek Çeki", "SELECT ID, Firma_No, Firma, KREDINO FROM POS_YEMEK_CEKI_KARTI_FIRMALARI ORDER BY 1",
       ProgramPage(&P::tbsYemek), ProgramButton, [](QDialog* d) { return As<P>(d)->edtFirma; }, "YENI",
       [](QDialog* d) {
         auto* w = As<P>(d);
         return w->edtYemekCekiID->text() + "|" + QString::number(w->edtFirmaNo->value()) + "|" + w->edtFirma->text();
       }},
  };
}

}  // namespace

// "Yeni", a value typed (a bank chosen with the arrow key), then Enter from
// field to field into the list: the fields keep what was typed, the list
// has no current row, Escape asks; an arrow key in the list asks too and
// "Hayır" keeps the fields; "Kaydet" adds one row and changes none.
TEST_F(EditorKeyboard, EnterIntoTheListAfterNewKeepsTheTypedRowAndSaveAddsIt) {
  c().exec(QStringLiteral("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) "
                          "VALUES (1, 'R1'), (2, 'R2');"
                          "INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) VALUES (1, 46, 'Akbank T.A.Ş.');") +
           QString::fromUtf8(kProgramFileRows));
  for (const ListEditor& e : ListEditors()) {
    SCOPED_TRACE(e.name);
    const QStringList before = Rows(c(), e.table);
    QPointer<QDialog> d = e.make();
    QApplication::setActiveWindow(d);
    d->activateWindow();
    Press(e.button(d, 0));
    QWidget* field = e.field(d);
    field->setFocus();
    if (qobject_cast<QComboBox*>(field))
      QTest::keyClick(field, Qt::Key_Down);
    else
      TypeInto(field, QString::fromUtf8(e.typed));
    const QString typed = e.shown(d);
    ListGrid* list = nullptr;
    for (int i = 0; i < 20 && !list; ++i) {
      Key(Qt::Key_Return);
      ASSERT_TRUE(WritesDone());  // Enter in a barcode field looks its product up
      list = qobject_cast<ListGrid*>(QApplication::focusWidget());
    }
    ASSERT_TRUE(list) << "Enter never reached the list";
    EXPECT_EQ(e.shown(d), typed);
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_TRUE(prompter.takeMessages().isEmpty());
    // The arrow key in the list would show its first row: asked, "Hayır" keeps the fields.
    Key(Qt::Key_Down);
    EXPECT_EQ(prompter.questions, QStringList({kAsk}));
    EXPECT_EQ(e.shown(d), typed);
    EXPECT_EQ(list->currentRow(), -1);
    prompter.takeMessages();
    // Escape asks as well; "Hayır" keeps the window.
    Key(Qt::Key_Escape);
    EXPECT_EQ(prompter.questions, QStringList({kAsk}));
    EXPECT_TRUE(d->isVisible());
    prompter.takeMessages();
    Press(e.button(d, 1));
    const QStringList saidOnSave = prompter.takeMessages();
    EXPECT_EQ(saidOnSave, QStringList({"Kayıt Yapıldı."})) << saidOnSave.join(" ").toStdString();
    const QStringList after = Rows(c(), e.table);
    EXPECT_EQ(after.size(), before.size() + 1) << after.join(" ; ").toStdString();
    for (const QString& row : before) EXPECT_TRUE(after.contains(row)) << row.toStdString();
    delete d;
  }
}

// With edits typed over a row, a move to another row (arrow key or click)
// asks first; "Evet" shows the row moved to.
TEST_F(EditorKeyboard, AMoveToAnotherRowAsksBeforeTypedEditsGo) {
  c().exec(QString::fromUtf8(
      "INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'R1'), (2, 'R2')"));
  auto* w = new TfrmKasaTanim();
  ShowAndWait(w);
  QApplication::setActiveWindow(w);
  w->grdKrediTus->setFocus();
  ASSERT_EQ(w->grdKrediTus->currentRow(), 0);
  TypeInto(w->edtSeriNo, "DEGISTI");
  w->grdKrediTus->setFocus();
  Key(Qt::Key_Down);
  EXPECT_EQ(prompter.questions, QStringList({kAsk}));
  EXPECT_EQ(w->grdKrediTus->currentRow(), 0);
  EXPECT_EQ(w->edtSeriNo->text(), "DEGISTI");
  prompter.takeMessages();
  prompter.answers.push_back(true);
  Key(Qt::Key_Down);
  EXPECT_EQ(prompter.questions, QStringList({kAsk}));
  EXPECT_EQ(w->grdKrediTus->currentRow(), 1);
  EXPECT_EQ(w->edtSeriNo->text(), "R2");
  // Nothing typed: no question.
  prompter.takeMessages();
  Key(Qt::Key_Up);
  EXPECT_TRUE(prompter.questions.isEmpty());
  EXPECT_EQ(w->edtSeriNo->text(), "R1");
  // A click on another row asks the same; "Hayır" keeps the row and the edit.
  TypeInto(w->edtSeriNo, "TIKLANDI");
  QWidget* rows = w->grdKrediTus->viewport();
  const QPoint second = w->grdKrediTus->visualRect(w->grdKrediTus->model()->index(1, 0)).center();
  QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, second);
  EXPECT_EQ(prompter.questions, QStringList({kAsk}));
  EXPECT_EQ(w->grdKrediTus->currentRow(), 0);
  EXPECT_EQ(w->edtSeriNo->text(), "TIKLANDI");
  prompter.takeMessages();
  prompter.answers.push_back(true);
  QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, second);
  EXPECT_EQ(w->grdKrediTus->currentRow(), 1);
  EXPECT_EQ(w->edtSeriNo->text(), "R2");
  delete w;
}

// With every number taken, "Yeni" says so naming the field and its range,
// and proposes nothing: the row shown stays in the fields.
TEST_F(EditorKeyboard, NewWithEveryNumberTakenSaysSoAndProposesNothing) {
  for (const char* sql :
       {"INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) "
        "SELECT n, CASE WHEN n = 0 THEN 'R1' ELSE 'S' || n END FROM generate_series(0, 255) n",
        "INSERT INTO TBL_KREDI_TIP (KREDINO, BKMNO, BANKAADI) SELECT n, 1000 + n, 'Banka ' || n FROM generate_series(1, 99) n",
        "INSERT INTO POS_KREDI (Tus_No, Info) SELECT n, 'K' || n FROM generate_series(0, 255) n",
        "INSERT INTO POS_KOORDINAT (Sicil_No, Tip, X1, Y1, X2, Y2, X3, Y3, Satir) "
        "SELECT 'R1', n, 1, 1, 1, 1, 1, 1, 10 FROM generate_series(2, 6) n"})
    c().query(QString::fromUtf8(sql));
  const struct {
    const char* name;
    std::function<QDialog*()> make;
    std::function<QPushButton*(QDialog*, int)> button;
    std::function<QString(QDialog*)> shown;
    const char* said;
  } cases[] = {
      {"Kasa Tanımları",
       Shown<TfrmKasaTanim>,
       DefinitionButton, [](QDialog* d) { return QString::number(As<TfrmKasaTanim>(d)->edtKasaNo->value()); },
       "Kasa No için boş numara kalmadı: 0 ile 255 arasındaki her numara kullanılıyor."},
      {"Pos Kredi Tanımları",
       Shown<TfrmPosKrediTanim>,
       DefinitionButton, [](QDialog* d) { return QString::number(As<TfrmPosKrediTanim>(d)->edtKrediNo->value()); },
       "Kredi No için boş numara kalmadı: 1 ile 99 arasındaki her numara kullanılıyor."},
      {"Kredili Tuşlar", ProgramPage(&TfrmProgramDosyasi::tbsKredi), ProgramButton,
       [](QDialog* d) { return As<TfrmProgramDosyasi>(d)->edtKrediTusAciklama->text(); },
       "Tuş No için boş numara kalmadı: 0 ile 255 arasındaki her numara kullanılıyor."},
      {"Fatura Koordinatları", ProgramPage(&TfrmProgramDosyasi::tbsFatura), ProgramButton,
       [](QDialog* d) { return As<TfrmProgramDosyasi>(d)->cbxBelgeTipi->currentText(); },
       "Belge Tipi için boş numara kalmadı: 2 ile 6 arasındaki her numara kullanılıyor."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    QPointer<QDialog> d = k.make();
    prompter.takeMessages();
    const QString shown = k.shown(d);
    Press(k.button(d, 0));
    EXPECT_EQ(prompter.takeMessages(), QStringList({QString::fromUtf8(k.said)}));
    EXPECT_EQ(k.shown(d), shown);
    delete d;
  }
}

// A text pasted into a field it does not fit is refused whole and said so,
// naming the field; one that fits is taken.
TEST_F(EditorKeyboard, APasteLongerThanItsFieldIsRefusedNamingTheField) {
  auto* prog = new TfrmProgramDosyasi();
  ShowAndWait(prog);
  auto* kasiyer = new TfrmKasiyer();
  kasiyer->show();
  ASSERT_TRUE(QTest::qWaitFor([kasiyer] { return !kasiyer->Loading(); }, 60000));
  const struct {
    QLineEdit* field;
    const char* caption;
    int length;
  } cases[] = {
      {prog->edtBaslik[0], "Fiş Başlığı - 1", 40}, {prog->edtVN, "Vergi No", 15},
      {prog->edtMN, "Mersis No", 16},                {prog->edtKM1, "Karşılama Mesajı Satır - 1", 20},
      {kasiyer->edtKasiyerAdi, "Kasiyer Adı", 40},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.caption);
    QApplication::setActiveWindow(k.field->window());
    k.field->setEnabled(true);
    k.field->setFocus();
    k.field->setText("ab");
    k.field->end(false);
    prompter.takeMessages();
    QApplication::clipboard()->setText(QString(k.length - 1, QChar(u'Ş')));
    QTest::keyClick(k.field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(k.field->text(), "ab");
    EXPECT_EQ(prompter.takeMessages(),
              QStringList({QStringLiteral("%1 en fazla %2 karakter alır; yapıştırılan %3 karakterlik metin alınmadı.")
                               .arg(QString::fromUtf8(k.caption))
                               .arg(k.length)
                               .arg(k.length - 1)}));
    QApplication::clipboard()->setText(QString(k.length - 2, QChar(u'Ş')));
    QTest::keyClick(k.field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(k.field->text(), "ab" + QString(k.length - 2, QChar(u'Ş')));
    EXPECT_TRUE(prompter.takeMessages().isEmpty());
  }
  delete kasiyer;
  delete prog;
}

// Every button an editor acts by is reached from the keyboard: Tab stops on
// it, or it has its underlined letter, one letter per button and window;
// "Kapat" is Escape.
TEST_F(EditorKeyboard, EveryButtonIsReachedFromTheKeyboard) {
  auto* kasa = new TfrmKasaTanim();
  ShowAndWait(kasa);
  auto* kredi = new TfrmPosKrediTanim();
  ShowAndWait(kredi);
  auto* prog = new TfrmProgramDosyasi();
  ShowAndWait(prog);
  auto* kasiyer = new TfrmKasiyer();
  kasiyer->show();
  ASSERT_TRUE(QTest::qWaitFor([kasiyer] { return !kasiyer->Loading(); }, 60000));
  for (QWidget* w : std::initializer_list<QWidget*>{kasa, kredi, prog, kasiyer}) {
    SCOPED_TRACE(w->windowTitle().toStdString());
    QSet<int> letters;
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
      const QString caption = b->text();
      if (caption == "Kapat") continue;
      const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
      EXPECT_TRUE(!mnemonic.isEmpty() || (b->focusPolicy() & Qt::TabFocus)) << caption.toStdString();
      if (mnemonic.isEmpty()) continue;
      EXPECT_EQ(b->shortcut(), mnemonic) << caption.toStdString();
      EXPECT_FALSE(letters.contains(mnemonic[0].toCombined())) << caption.toStdString();
      letters.insert(mnemonic[0].toCombined());
    }
  }
  delete kasiyer;
  delete prog;
  delete kredi;
  delete kasa;
}
