// The program-file editor on a real database: loading, the three buttons'
// page dispatch, each page's New, Save and Delete, the copy of the current
// row into the fields, the barcode look-up and sending to the registers.
#include "ConnectionOutage.h"
#include "EditorWrites.h"
#include "FieldTyping.h"
#include "TestSupport.h"
#include "definitions/ProgramDosyasiRules.h"
#include "definitions/untProgramDosyasi.h"
#include "platform/ListGrid.h"
#include "dmMain.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace testsupport;
using namespace programdosyasi;

namespace {

const QString kSaved = "Kayıt Yapıldı.";
const QString kDeleted = "Kayıt Silindi.";
const QString kChooseRow = "Lütfen Bir Kayıt Seçiniz.!";

struct ProgramFileEditor : ::testing::Test {
  ScriptedPrompter prompter;
  TdmdPrj dataModule;
  std::unique_ptr<TestDatabase> t;
  QPointer<TfrmProgramDosyasi> window;

  void SetUp() override {
    REQUIRE_TEST_SERVER();
    t = std::make_unique<TestDatabase>();
    dataModule.ConnDB.open(t->connStr());
    dmdPrj = &dataModule;
  }
  void TearDown() override {
    delete window;
    dmdPrj = nullptr;
  }
  db::Connection& conn() { return t->conn(); }
  TfrmProgramDosyasi& open() {
    window = new TfrmProgramDosyasi();
    ShowAndWait(window);
    return *window;
  }
  // Messages shown since the last call.
  QStringList said() {
    QStringList m = prompter.messages;
    prompter.messages.clear();
    return m;
  }
  QStringList rows(const QString& sql) { return Rows(conn(), sql); }
  void call(const QString& proc, const db::Params& params) { conn().callProc(proc, params); }
  // Registers with the given keys, numbered 3, 4, ... in key order.
  void addRegisters(std::initializer_list<int> keys) {
    int no = 3;
    for (int key : keys)
      conn().query("INSERT INTO SERVER_CASHREGISTER (SERVERCASHREGISTERID, CASHREGISTERNO, REGISTERCODE) "
                   "VALUES (?, ?, ?)",
                   {key, no++, QStringLiteral("SC%1").arg(key)});
  }
  void addProduct(const QString& code, const QString& name, const QString& barcode) {
    conn().query("INSERT INTO POS_URUN (Stok_Kodu, Urun_Adi) VALUES (?, ?)", {code, name});
    conn().query("INSERT INTO POS_BARKOD (Barkod, Stok_Kodu) VALUES (?, ?)", {barcode, code});
  }
  QStringList messagesOf(int code) {
    return rows(QStringLiteral("SELECT SERVERCASHREGISTERID FROM SERVER_MESSAGE WHERE CODE = %1 "
                               "ORDER BY SERVERMESSAGEID").arg(code));
  }
  void focusWindow() {
    QApplication::setActiveWindow(window);
    window->activateWindow();
  }
};

}  // namespace

TEST_F(ProgramFileEditor, EmptyDatabaseOpensWithEmptyFieldsAndRefusesPerRegisterSaves) {
  TfrmProgramDosyasi& w = open();
  EXPECT_EQ(w.windowTitle(), "Program Dosyası Ayarları");
  QStringList tabs;
  for (int i = 0; i < w.pgGenel->count(); ++i) tabs << w.pgGenel->tabText(i);
  EXPECT_EQ(tabs, QStringList({"Fiş Başlıkları", "Kredili Tuşlar", "KDV Departmanları", "Etiket Grupları",
                               "Etiketli Tuşlar", "Terazi Bayrakları", "Fatura Koordinatları", "Yemek Çeki",
                               "Kasaya Gönderim"}));
  EXPECT_EQ(w.pgGenel->currentWidget(), w.tbsBaslik);
  EXPECT_EQ(w.edtLimit->text(), "0,00");
  for (QLineEdit* e : w.edtBaslik) EXPECT_EQ(e->text(), "");
  for (QLineEdit* e : {w.edtVD, w.edtVN, w.edtMN, w.edtWeb, w.edtKM1, w.edtKK2}) EXPECT_EQ(e->text(), "");
  for (ListGrid* g : {w.grdKrediTus, w.grdDept, w.grdGrup, w.grdEtiket, w.grdTerazi, w.grdKoordinat, w.grdYemek}) {
    EXPECT_EQ(g->rows()->rowCount(), 0);
    EXPECT_TRUE(g->emptyTextShown());
  }
  EXPECT_EQ(w.cbxGrup->count(), 0);
  EXPECT_EQ(w.cbxGrup->currentIndex(), -1);
  EXPECT_EQ(w.cbxTip->currentText(), "Gramajlı Barkod");
  EXPECT_EQ(w.cbxBelgeTipi->currentText(), "Fatura");
  EXPECT_EQ(w.lstKasa->count(), 0);
  EXPECT_TRUE(said().isEmpty());

  // Nothing to send to: the settings buttons ask for a register, the meal
  // vouchers go to every register there is.
  Press(w.sBitBtn1);
  Press(w.sBitBtn2);
  Press(w.sBitBtn3);
  EXPECT_EQ(said(), QStringList({"Lütfen Kasa Seçiniz.!", "Lütfen Kasa Seçiniz.!",
                                 "YEMEK ÇEKLERİ KASAYA GÖNDERİLDİ"}));

  // Without a register the header, labelled keys and coordinates would only
  // be wiped: the server refuses and its text is shown.
  prompter.answers = {true};
  Press(w.btnSaveProg);
  w.pgGenel->setCurrentWidget(w.tbsGrup);
  Press(w.btnNew);
  w.edtGrupAdi->setText("İçecek");
  Press(w.btnSaveProg);
  w.pgGenel->setCurrentWidget(w.tbsEtiket);
  w.cbxGrup->setCurrentIndex(0);
  Press(w.btnSaveProg);
  w.pgGenel->setCurrentWidget(w.tbsFatura);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"HATA : TANIMLI KASA YOK, FİŞ BAŞLIKLARI KAYDEDİLMEDİ", kSaved,
                                 "HATA : TANIMLI KASA YOK, ETİKETLİ TUŞ KAYDEDİLMEDİ",
                                 "HATA : TANIMLI KASA YOK, FATURA KOORDİNATLARI KAYDEDİLMEDİ"}));
  EXPECT_EQ(rows("SELECT count(*) FROM POS_PRGEXTRA"), QStringList({"0"}));
  EXPECT_EQ(w.grdEtiket->rows()->rowCount(), 0);
  EXPECT_EQ(w.grdKoordinat->rows()->rowCount(), 0);
}

TEST_F(ProgramFileEditor, FilledDatabaseCopiesEachListsFirstRowIntoItsPage) {
  addRegisters({12, 15});
  call("SP_POS_PROGRAM_INSERT",
       {{"@Limit", "12345678901234.5678"}, {"@LOGO_1", "Başlık 1"}, {"@LOGO_2", "Başlık 2"}, {"@LOGO_3", ""},
        {"@LOGO_4", ""}, {"@LOGO_5", ""}, {"@LOGO_6", "Başlık 6"}, {"@VDaire", "Kadıköy"}, {"@VNo", "1234567890"},
        {"@LOGO_7", "Başlık 7"}, {"@LOGO_8", "Başlık 8"}, {"@Mersis_No", "0123456789012345"},
        {"@Resmi_Web_Site", "www.ornek.com.tr"}, {"@Mesaj_1", "Hoş"}, {"@Mesaj_2", "Geldiniz"},
        {"@Mesaj_3", "İyi"}, {"@Mesaj_4", "Günler"}, {"@Mesaj_5", "Kasa"}, {"@Mesaj_6", "Kapalı"}});
  call("SP_POS_KREDI_INSERT_UPDATE", {{"@Tus_No", 4}, {"@Info", "Kart"}});
  call("SP_POS_KREDI_INSERT_UPDATE", {{"@Tus_No", 1}, {"@Info", "Nakit"}});
  call("SP_POS_VERGI_INSERT_UPDATE", {{"@Dep_No", 2}, {"@Oran", "8.75"}, {"@Ad", "Ekmek"}, {"@Gida", true}});
  call("SP_POS_VERGI_INSERT_UPDATE", {{"@Dep_No", 1}, {"@Oran", 18}, {"@Ad", "Diğer"}, {"@Gida", false}});
  // Group IDs run against their order numbers, so only the ID finds a group.
  call("SP_POS_ETIKET_GRUP_INSERT_UPDATE", {{"@Grup_Sira", 5}, {"@Grup_Adi", "Meyve"}});    // ID 1
  call("SP_POS_ETIKET_GRUP_INSERT_UPDATE", {{"@Grup_Sira", 1}, {"@Grup_Adi", "İçecek"}});   // ID 2
  addProduct("S1", "Elma Amasya", "8690000000017");
  call("SP_POS_ETIKET_INSERT_UPDATE", {{"@Tus_No", 7}, {"@Barkod", "8690000000017"}, {"@GRUP_ID", 1}});
  call("SP_POS_ETIKET_INSERT_UPDATE", {{"@Tus_No", 9}, {"@Barkod", "111"}, {"@GRUP_ID", 2}});
  call("SP_POS_TERAZI_INSERT_UPDATE", {{"@Tip", "T"}, {"@Bayrak", 29}, {"@Kod", 6}, {"@Miktar", 4}});
  call("SP_POS_TERAZI_INSERT_UPDATE", {{"@Tip", "G"}, {"@Bayrak", 27}, {"@Kod", 5}, {"@Miktar", 5}});
  for (int tip : {4, 6})
    call("SP_POS_KOORDINAT_INSERT_UPDATE", {{"@Tip", tip}, {"@Satir", 60}, {"@X1", 1}, {"@Y1", 2}, {"@X2", 3},
                                            {"@Y2", 4}, {"@X3", 5}, {"@Y3", 6}});
  call("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_INSERT_UPDATE",
       {{"@Firma_No", 3}, {"@Firma", "Yemekçi A.Ş."}, {"@Satir1", "Not 1"}, {"@Satir2", "Not 2"}, {"@KREDINO", 7}});

  TfrmProgramDosyasi& w = open();
  EXPECT_TRUE(said().isEmpty());
  EXPECT_EQ(w.edtLimit->text(), "12345678901234,5678");
  QStringList header;
  for (QLineEdit* e : w.edtBaslik) header << e->text();
  EXPECT_EQ(header, QStringList({"Başlık 1", "Başlık 2", "", "", "", "Başlık 6", "Başlık 7", "Başlık 8"}));
  EXPECT_EQ(QStringList({w.edtVD->text(), w.edtVN->text(), w.edtMN->text(), w.edtWeb->text()}),
            QStringList({"Kadıköy", "1234567890", "0123456789012345", "www.ornek.com.tr"}));
  EXPECT_EQ(QStringList({w.edtKM1->text(), w.edtKM2->text(), w.edtUM1->text(), w.edtUM2->text(), w.edtKK1->text(),
                         w.edtKK2->text()}),
            QStringList({"Hoş", "Geldiniz", "İyi", "Günler", "Kasa", "Kapalı"}));

  EXPECT_EQ(w.edtKrediTusAciklama->text(), "Kart");
  EXPECT_EQ(w.edtKrediTusNo->value(), 4);
  EXPECT_EQ(w.edtKrediTusID->text(), "1");

  EXPECT_EQ(w.edtDeptNo->value(), 2);
  // The rate with its decimals, the Turkish way, in the field and the list.
  EXPECT_EQ(w.edtDeptOran->text(), "8,75");
  EXPECT_EQ(w.grdDept->rows()->index(0, 1).data().toString(), "8,75");
  EXPECT_EQ(w.edtDeptAd->text(), "Ekmek");
  EXPECT_TRUE(w.chkDeptGida->isChecked());
  EXPECT_EQ(w.grdDept->rows()->index(0, 3).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(w.grdDept->rows()->index(1, 3).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  w.grdDept->setCurrentRow(1);
  EXPECT_FALSE(w.chkDeptGida->isChecked());
  EXPECT_EQ(w.edtDeptOran->text(), "18,00");
  EXPECT_EQ(w.edtDeptID->text(), "2");

  EXPECT_EQ(w.edtGrupSiraNo->value(), 1);
  EXPECT_EQ(w.edtGrupAdi->text(), "İçecek");
  ASSERT_EQ(w.cbxGrup->count(), 2);
  EXPECT_EQ(w.cbxGrup->itemText(0), "İçecek");
  EXPECT_EQ(w.GrupTID(0)->ID(), "2");
  EXPECT_EQ(w.GrupTID(1)->ID(), "1");

  // Key 7 belongs to group ID 1, the second item.
  EXPECT_EQ(w.edtTusNo->value(), 7);
  EXPECT_EQ(w.edtBarkod->text(), "8690000000017");
  EXPECT_EQ(w.edtUrunAdi->text(), "Elma Amasya");
  EXPECT_EQ(w.cbxGrup->currentText(), "Meyve");
  w.grdEtiket->setCurrentRow(1);
  EXPECT_EQ(w.edtUrunAdi->text(), "BİLİNMEYEN ÜRÜN");
  EXPECT_EQ(w.cbxGrup->currentText(), "İçecek");
  // A key whose group has gone chooses none.
  conn().exec("DELETE FROM POS_ETIKET_GRUP WHERE ID = 2");
  w.FillLabelGroupCombo(conn().callProc("SP_POS_ETIKET_GRUP_LIST"));
  w.grdEtiket->setCurrentRow(0);
  w.grdEtiket->setCurrentRow(1);
  EXPECT_EQ(w.cbxGrup->currentIndex(), -1);

  // Scale type by its letter: "G" is the first item, "T" the third.
  EXPECT_EQ(w.cbxTip->currentIndex(), 0);
  EXPECT_EQ(w.edtBayrak->value(), 27);
  w.grdTerazi->setCurrentRow(1);
  EXPECT_EQ(w.cbxTip->currentIndex(), 2);
  EXPECT_EQ(QList<int>({w.edtBayrak->value(), w.edtKod->value(), w.edtMiktar->value()}), QList<int>({29, 6, 4}));

  // Document type by position: 4 is "Gider Pusulası", 6 the blank item.
  EXPECT_EQ(w.cbxBelgeTipi->currentText(), "Gider Pusulası");
  EXPECT_EQ(QList<int>({w.edtSatir->value(), w.edtX1->value(), w.edtY1->value(), w.edtX2->value(),
                        w.edtY2->value(), w.edtX3->value(), w.edtY3->value()}),
            QList<int>({60, 1, 2, 3, 4, 5, 6}));
  w.grdKoordinat->setCurrentRow(1);
  EXPECT_EQ(w.cbxBelgeTipi->currentIndex(), 4);

  EXPECT_EQ(w.edtFirmaNo->value(), 3);
  EXPECT_EQ(w.edtFirma->text(), "Yemekçi A.Ş.");
  EXPECT_EQ(w.edtFisNotu1->text(), "Not 1");
  EXPECT_EQ(w.edtFisNotu2->text(), "Not 2");
  EXPECT_EQ(w.edtKrediNo->value(), 7);
  EXPECT_EQ(w.edtYemekCekiID->text(), "1");

  QStringList kasalar;
  for (int i = 0; i < w.lstKasa->count(); ++i)
    kasalar << w.lstKasa->item(i)->text() + (w.lstKasa->item(i)->checkState() == Qt::Checked ? "+" : "-");
  EXPECT_EQ(kasalar, QStringList({"3 Nolu Kasa+", "4 Nolu Kasa+"}));
  EXPECT_EQ(w.Kasa(1)->SERVERCASHREGISTERID(), 15);
  EXPECT_EQ(w.Kasa(1)->CASHREGISTERNO(), 4);

  // A second showing loads nothing again.
  call("SP_POS_KREDI_INSERT_UPDATE", {{"@Tus_No", 8}, {"@Info", "Çek"}});
  w.hide();
  ShowAndWait(&w);
  EXPECT_EQ(w.grdKrediTus->rows()->rowCount(), 2);
}

TEST_F(ProgramFileEditor, ButtonsActOnThePageShowingAndNotOnTheSendingPage) {
  addRegisters({12});
  TfrmProgramDosyasi& w = open();
  // Delete on an empty database names each page's own check.
  const std::pair<QWidget*, QString> pages[] = {
      {w.tbsBaslik, "Fiş Başlık Bilgileri Silinemez.!"}, {w.tbsKredi, kChooseRow}, {w.tbsDepartman, kChooseRow},
      {w.tbsGrup, kChooseRow}, {w.tbsEtiket, kChooseRow}, {w.tbsTerazi, kChooseRow}, {w.tbsFatura, kChooseRow},
      {w.tbsYemek, kChooseRow}};
  for (const auto& [page, text] : pages) {
    w.pgGenel->setCurrentWidget(page);
    Press(w.btnDel);
    EXPECT_EQ(said(), QStringList({text})) << w.pgGenel->tabText(w.pgGenel->currentIndex()).toStdString();
  }
  // New fills only the page showing.
  w.pgGenel->setCurrentWidget(w.tbsTerazi);
  Press(w.btnNew);
  EXPECT_EQ(w.edtKod->value(), 5);
  EXPECT_EQ(w.edtLimit->text(), "0,00");
  EXPECT_EQ(w.edtFirmaNo->value(), 0);
  w.pgGenel->setCurrentWidget(w.tbsBaslik);
  Press(w.btnNew);
  EXPECT_EQ(w.edtLimit->text(), "900,00");
  EXPECT_EQ(w.edtMiktar->value(), 5);

  // The sending page: none of the three does anything.
  w.edtLimit->setText("1");
  w.edtKod->setValue(9);
  w.pgGenel->setCurrentWidget(w.tbsKasa);
  prompter.answers = {true};
  for (QPushButton* b : {w.btnNew, w.btnDel, w.btnSaveProg}) b->click();
  EXPECT_TRUE(said().isEmpty());
  EXPECT_TRUE(prompter.questions.isEmpty());
  EXPECT_EQ(w.edtLimit->text(), "1");
  EXPECT_EQ(w.edtKod->value(), 9);
  EXPECT_EQ(rows("SELECT count(*) FROM POS_PROGRAM"), QStringList({"0"}));
}

TEST_F(ProgramFileEditor, ReceiptHeaderNewSaveAndDelete) {
  addRegisters({12, 15});
  TfrmProgramDosyasi& w = open();
  for (QLineEdit* e : w.edtBaslik) e->setText("x");
  for (QLineEdit* e : {w.edtVD, w.edtVN, w.edtMN, w.edtWeb, w.edtKM1, w.edtKM2, w.edtUM1, w.edtUM2, w.edtKK1,
                       w.edtKK2})
    e->setText("m");
  focusWindow();
  Press(w.btnNew);
  EXPECT_EQ(w.edtLimit->text(), "900,00");
  for (QLineEdit* e : w.edtBaslik) EXPECT_EQ(e->text(), "");
  for (QLineEdit* e : {w.edtVD, w.edtVN, w.edtMN, w.edtWeb}) EXPECT_EQ(e->text(), "");
  for (QLineEdit* e : {w.edtKM1, w.edtKM2, w.edtUM1, w.edtUM2, w.edtKK1, w.edtKK2}) EXPECT_EQ(e->text(), "m");
  EXPECT_TRUE(w.edtBaslik[0]->hasFocus());
  EXPECT_TRUE(said().isEmpty());

  w.edtBaslik[0]->setText(" Kovanta Market ");
  w.edtBaslik[7]->setText("Son satır");
  w.edtVN->setText("123456789012345");
  w.edtLimit->setText("12345678901234,5678");
  // No writes nothing and says nothing.
  Press(w.btnSaveProg);
  EXPECT_EQ(prompter.questions, QStringList({"Fiş Başlıklarını Kaydetmek İstiyor musunuz?"}));
  EXPECT_TRUE(said().isEmpty());
  EXPECT_EQ(rows("SELECT count(*) FROM POS_PROGRAM"), QStringList({"0"}));
  // Yes writes the header for every register, the limit to the last digit.
  prompter.answers = {true};
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({kSaved}));
  EXPECT_EQ(rows("SELECT Sicil_No, \"Limit\"::text, '[' || LOGO_1 || ']', LOGO_8, VNo FROM POS_PROGRAM ORDER BY Sicil_No"),
            QStringList({"SC12|12345678901234.5678|[ Kovanta Market ]|Son satır|123456789012345",
                         "SC15|12345678901234.5678|[ Kovanta Market ]|Son satır|123456789012345"}));
  EXPECT_EQ(rows("SELECT Mesaj_1, Mesaj_6 FROM POS_PRGEXTRA"), QStringList({"m|m"}));

  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({"Fiş Başlık Bilgileri Silinemez.!"}));
  EXPECT_EQ(rows("SELECT count(*) FROM POS_PROGRAM"), QStringList({"2"}));
}

TEST_F(ProgramFileEditor, CreditKeysAndVatDepartments) {
  TfrmProgramDosyasi& w = open();
  focusWindow();
  w.pgGenel->setCurrentWidget(w.tbsKredi);
  w.edtKrediTusAciklama->setText("eski");
  w.edtKrediTusNo->setValue(4);
  w.edtKrediTusID->setText("9");
  Press(w.btnNew);
  EXPECT_EQ(w.edtKrediTusAciklama->text(), "");
  EXPECT_EQ(w.edtKrediTusNo->value(), 1);  // the first free number
  EXPECT_EQ(w.edtKrediTusID->text(), "");
  EXPECT_TRUE(w.edtKrediTusNo->hasFocus());
  w.edtKrediTusAciklama->setText("Nakit");
  w.edtKrediTusNo->setValue(3);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({kSaved}));
  EXPECT_EQ(w.edtKrediTusID->text(), "1");
  // A filled ID updates that row.
  w.edtKrediTusAciklama->setText("Nakit TL");
  Press(w.btnSaveProg);
  EXPECT_EQ(rows("SELECT ID, Tus_No, Info FROM POS_KREDI"), QStringList({"1|3|Nakit TL"}));
  // A key number above 255: refused by name, the list as it was.
  Press(w.btnNew);
  w.edtKrediTusNo->setValue(256);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({kSaved, "Tuş No 0 ile 255 arasında olmalı."}));
  EXPECT_EQ(w.grdKrediTus->rows()->rowCount(), 1);
  EXPECT_EQ(rows("SELECT count(*) FROM POS_KREDI"), QStringList({"1"}));
  // Delete the row last copied into the fields.
  w.grdKrediTus->setCurrentRow(0);
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({kDeleted}));
  EXPECT_EQ(w.grdKrediTus->rows()->rowCount(), 0);
  EXPECT_EQ(w.edtKrediTusID->text(), "");
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({kChooseRow}));

  w.pgGenel->setCurrentWidget(w.tbsDepartman);
  w.chkDeptGida->setChecked(false);
  w.edtDeptAd->setText("x");
  Press(w.btnNew);
  EXPECT_EQ(w.edtDeptNo->value(), 1);  // the first free number
  EXPECT_EQ(w.edtDeptAd->text(), "");
  EXPECT_EQ(w.edtDeptOran->text(), "0,00");
  EXPECT_TRUE(w.chkDeptGida->isChecked());
  EXPECT_TRUE(w.edtDeptNo->hasFocus());
  w.edtDeptNo->setValue(1);
  w.edtDeptAd->setText("Gıda");
  TypeInto(w.edtDeptOran, "10");
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({kSaved}));
  EXPECT_EQ(rows("SELECT Dep_No, Oran::text, Ad, Gida, Gida_Disi, Grup_No FROM POS_VERGI"),
            QStringList({"1|10.00|Gıda|true|false|5"}));
  EXPECT_EQ(w.edtDeptID->text(), "1");
  TypeInto(w.edtDeptOran, "100");
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Oran (%) 0 ile 99,99 arasında olmalı."}));
  EXPECT_EQ(rows("SELECT Oran::text FROM POS_VERGI"), QStringList({"10.00"}));
  EXPECT_EQ(w.edtDeptOran->text(), "100");  // as typed: the list was not reopened
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({kDeleted}));
  EXPECT_EQ(rows("SELECT count(*) FROM POS_VERGI"), QStringList({"0"}));
}

TEST_F(ProgramFileEditor, LabelGroupsAndLabelledKeys) {
  addRegisters({12, 15});
  addProduct("S1", "Elma", "8690000000017");
  const QString longBarcode = "123456789012345678901234567890";
  addProduct("S2", "Uzun Barkodlu", longBarcode);
  TfrmProgramDosyasi& w = open();
  focusWindow();

  w.pgGenel->setCurrentWidget(w.tbsGrup);
  Press(w.btnNew);
  EXPECT_EQ(w.edtGrupSiraNo->value(), 1);
  EXPECT_TRUE(w.edtGrupAdi->hasFocus());
  w.edtGrupAdi->setText("Meyve");
  Press(w.btnSaveProg);
  Press(w.btnNew);
  EXPECT_EQ(w.edtGrupSiraNo->value(), 2);
  EXPECT_EQ(w.edtGrupAdi->text(), "");
  w.edtGrupAdi->setText("Sebze");
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({kSaved, kSaved}));
  // The group choice of the labelled keys follows, with nothing chosen.
  EXPECT_EQ(w.cbxGrup->count(), 2);
  EXPECT_EQ(w.cbxGrup->currentIndex(), -1);

  w.pgGenel->setCurrentWidget(w.tbsEtiket);
  Press(w.btnNew);
  EXPECT_EQ(w.edtTusNo->value(), 1);
  EXPECT_TRUE(w.edtBarkod->hasFocus());
  w.edtBarkod->setText("8690000000017");
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Lütfen Etiket Grup Tanımlayınız.!"}));
  EXPECT_EQ(rows("SELECT count(*) FROM POS_ETIKET"), QStringList({"0"}));
  w.cbxGrup->setCurrentIndex(1);
  w.edtTusNo->setValue(7);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({kSaved}));
  EXPECT_EQ(rows("SELECT Tus_No, Barkod, Sicil_No, GRUP_ID FROM POS_ETIKET ORDER BY Sicil_No"),
            QStringList({"7|8690000000017|SC12|2", "7|8690000000017|SC15|2"}));
  EXPECT_EQ(w.edtUrunAdi->text(), "Elma");
  // New after key 7 proposes key 8 and keeps the group.
  Press(w.btnNew);
  EXPECT_EQ(w.edtTusNo->value(), 8);
  EXPECT_EQ(w.edtBarkod->text(), "");
  EXPECT_EQ(w.edtUrunAdi->text(), "");
  EXPECT_EQ(w.cbxGrup->currentText(), "Sebze");

  // Enter in the barcode field looks the product up and moves on.
  struct Case { QString barcode, name; } cases[] = {
      {"8690000000017", "Elma"}, {"0000", "BİLİNMEYEN ÜRÜN"}, {longBarcode, "Uzun Barkodlu"},
      {longBarcode.left(20), "BİLİNMEYEN ÜRÜN"}};
  for (const Case& c : cases) {
    w.edtBarkod->setText(c.barcode);
    w.edtBarkod->setFocus();
    QTest::keyClick(w.edtBarkod, Qt::Key_Return);
    EXPECT_FALSE(w.edtBarkod->hasFocus());
    ASSERT_TRUE(WritesDone());  // the look-up runs on the editors' worker
    EXPECT_EQ(w.edtUrunAdi->text(), c.name) << c.barcode.toStdString();
    EXPECT_TRUE(w.btnSaveProg->isEnabled());
  }
  EXPECT_EQ(w.edtBarkod->maxLength(), 30);
  // The group name and firm fields just move on.
  w.edtUrunAdi->setText("önceki");
  for (QLineEdit* e : {w.edtGrupAdi, w.edtFirma}) {
    w.pgGenel->setCurrentWidget(e == w.edtGrupAdi ? w.tbsGrup : w.tbsYemek);
    e->setFocus();
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_FALSE(e->hasFocus());
  }
  EXPECT_EQ(w.edtUrunAdi->text(), "önceki");
  EXPECT_TRUE(said().isEmpty());

  // Renaming a group shows in the labelled keys.
  w.pgGenel->setCurrentWidget(w.tbsGrup);
  w.grdGrup->setCurrentRow(1);
  w.edtGrupAdi->setText("Yeşillik");
  Press(w.btnSaveProg);
  EXPECT_EQ(w.grdEtiket->rows()->index(0, 3).data().toString(), "Yeşillik");
  EXPECT_EQ(w.cbxGrup->currentText(), "Yeşillik");

  w.pgGenel->setCurrentWidget(w.tbsEtiket);
  Press(w.btnDel);
  EXPECT_EQ(rows("SELECT count(*) FROM POS_ETIKET"), QStringList({"0"}));
  w.pgGenel->setCurrentWidget(w.tbsGrup);
  w.grdGrup->setCurrentRow(0);
  prompter.answers.push_back(true);
  Press(w.btnDel);
  EXPECT_EQ(prompter.questions, QStringList({"Meyve etiket grubunu silmek istiyor musunuz?"}));
  EXPECT_EQ(said(), QStringList({kSaved, kDeleted, kDeleted}));
  EXPECT_EQ(rows("SELECT Grup_Sira, Grup_Adi FROM POS_ETIKET_GRUP"), QStringList({"2|Yeşillik"}));
  EXPECT_EQ(w.edtGrupSiraNo->value(), 2);
}

// Enter in the barcode field looks the product up on the editors' worker:
// while the server holds the look-up, the window answers and its buttons
// wait; the name comes when the server lets go.
TEST_F(ProgramFileEditor, ABarcodeLookUpTheServerHoldsLeavesTheWindowAnswering) {
  addRegisters({12});
  addProduct("S1", "Elma", "8690000000017");
  TfrmProgramDosyasi& w = open();
  focusWindow();
  w.pgGenel->setCurrentWidget(w.tbsEtiket);
  db::Connection locker;
  locker.open(t->connStr());
  locker.exec("BEGIN");
  locker.exec("LOCK TABLE POS_URUN IN ACCESS EXCLUSIVE MODE");
  w.edtBarkod->setText("8690000000017");
  w.edtBarkod->setFocus();
  QTest::keyClick(w.edtBarkod, Qt::Key_Return);  // returns while the look-up waits
  EXPECT_EQ(definitions::EditorWriter::Running(), 1);
  EXPECT_FALSE(w.btnSaveProg->isEnabled());
  EXPECT_EQ(w.edtUrunAdi->text(), "");
  locker.exec("ROLLBACK");
  ASSERT_TRUE(WritesDone());
  EXPECT_EQ(w.edtUrunAdi->text(), "Elma");
  EXPECT_TRUE(w.btnSaveProg->isEnabled());
  EXPECT_TRUE(said().isEmpty());
}

TEST_F(ProgramFileEditor, ScaleFormatsAndCoordinates) {
  addRegisters({12, 15});
  TfrmProgramDosyasi& w = open();
  focusWindow();

  w.pgGenel->setCurrentWidget(w.tbsTerazi);
  w.cbxTip->setCurrentIndex(1);
  w.edtBayrak->setValue(7);
  Press(w.btnNew);
  // The first flag of its type, lengths of 5; the type stays.
  EXPECT_EQ(QList<int>({w.edtBayrak->value(), w.edtKod->value(), w.edtMiktar->value()}), QList<int>({1, 5, 5}));
  EXPECT_EQ(w.cbxTip->currentIndex(), 1);
  // A format with flag 0 is saved and can be deleted again.
  w.edtBayrak->setValue(0);
  Press(w.btnSaveProg);
  EXPECT_EQ(rows("SELECT Tip, Bayrak, Kod, Miktar FROM POS_TERAZI"), QStringList({"A|0|5|5"}));
  w.edtBayrak->setValue(256);
  Press(w.btnSaveProg);
  EXPECT_EQ(w.grdTerazi->rows()->rowCount(), 1);
  w.grdTerazi->setCurrentRow(0);
  prompter.answers.push_back(true);
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({kSaved, "Barkod Başlangıç Değeri 0 ile 255 arasında olmalı.", kDeleted}));
  EXPECT_EQ(rows("SELECT count(*) FROM POS_TERAZI"), QStringList({"0"}));
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({kChooseRow}));

  w.pgGenel->setCurrentWidget(w.tbsFatura);
  w.edtSatir->setValue(9);
  Press(w.btnNew);
  for (QSpinBox* s : {w.edtSatir, w.edtX1, w.edtY1, w.edtX2, w.edtY2, w.edtX3, w.edtY3}) EXPECT_EQ(s->value(), 0);
  EXPECT_TRUE(w.cbxBelgeTipi->hasFocus());
  // The blank fifth type is type 6; a page length of 0 can be deleted again.
  w.cbxBelgeTipi->setCurrentIndex(4);
  w.edtX3->setValue(12);
  Press(w.btnSaveProg);
  EXPECT_EQ(rows("SELECT Sicil_No, Tip, Satir, X3 FROM POS_KOORDINAT ORDER BY Sicil_No"),
            QStringList({"SC12|6|0|12", "SC15|6|0|12"}));
  // Type 6 has coordinates: New proposes the first type without, 2.
  Press(w.btnNew);
  EXPECT_EQ(w.cbxBelgeTipi->currentIndex(), 0);
  w.cbxBelgeTipi->setCurrentIndex(1);
  w.edtSatir->setValue(66);
  Press(w.btnSaveProg);
  // The saved row, type 3 ("İrsaliye"), stays current.
  EXPECT_EQ(w.cbxBelgeTipi->currentIndex(), 1);
  EXPECT_EQ(w.edtSatir->value(), 66);
  w.grdKoordinat->setCurrentRow(1);
  EXPECT_EQ(w.cbxBelgeTipi->currentIndex(), 4);
  prompter.answers.push_back(true);
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({kSaved, kSaved, kDeleted}));
  EXPECT_EQ(rows("SELECT DISTINCT Tip FROM POS_KOORDINAT"), QStringList({"3"}));
}

TEST_F(ProgramFileEditor, MealVoucherFirms) {
  TfrmProgramDosyasi& w = open();
  focusWindow();
  w.pgGenel->setCurrentWidget(w.tbsYemek);
  w.edtFirmaNo->setValue(4);
  w.edtKrediNo->setValue(98);
  w.edtFirma->setText("eski");
  w.edtYemekCekiID->setText("5");
  Press(w.btnNew);
  // No firm yet: number 1 and credit number 1, whatever the fields showed.
  EXPECT_EQ(w.edtFirmaNo->value(), 1);
  EXPECT_EQ(w.edtKrediNo->value(), 1);
  for (QLineEdit* e : {w.edtFirma, w.edtFisNotu1, w.edtFisNotu2, w.edtYemekCekiID}) EXPECT_EQ(e->text(), "");
  EXPECT_TRUE(w.edtFirma->hasFocus());
  // 150 shows as typed and is refused by name.
  w.edtKrediNo->setValue(150);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Kredi No 0 ile 99 arasında olmalı."}));
  w.edtKrediNo->setValue(99);
  w.edtFirma->setText("Yemekçi");
  w.edtFisNotu1->setText(QString(42, u'a'));
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({kSaved}));
  EXPECT_EQ(w.edtYemekCekiID->text(), "1");
  w.edtFisNotu2->setText("iki");
  Press(w.btnSaveProg);
  EXPECT_EQ(rows("SELECT ID, Firma_No, Firma, length(Satir1), Satir2, KREDINO FROM POS_YEMEK_CEKI_KARTI_FIRMALARI"),
            QStringList({"1|1|Yemekçi|42|iki|99"}));
  // A firm number outside the small-integer range: refused by name.
  w.edtFirmaNo->setValue(40000);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({kSaved, "Firma No -32768 ile 32767 arasında olmalı."}));
  // A failed delete: "Hata :" and the server's text, the list unchanged.
  RefuseStatements(conn(), "POS_YEMEK_CEKI_KARTI_FIRMALARI", "DELETE");
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({"Hata :Yemek Çeki silinemedi, sunucu kabul etmedi:\nreddedildi"}));
  EXPECT_EQ(w.grdYemek->rows()->rowCount(), 1);
  AllowStatements(conn(), "POS_YEMEK_CEKI_KARTI_FIRMALARI");
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({kDeleted}));
  EXPECT_EQ(w.grdYemek->rows()->rowCount(), 0);
}

TEST_F(ProgramFileEditor, SendingQueuesForTheTickedRegistersOrForAll) {
  addRegisters({12, 15, 17, 20});
  TfrmProgramDosyasi& w = open();
  w.pgGenel->setCurrentWidget(w.tbsKasa);
  auto tick = [&](std::initializer_list<int> rowsTicked) {
    w.sBitBtn5->click();
    for (int r : rowsTicked) w.lstKasa->item(r)->setCheckState(Qt::Checked);
  };
  tick({0, 1, 2});
  Press(w.sBitBtn1);
  EXPECT_EQ(said(), QStringList({"POS AYARLARI KASAYA GÖNDERİLDİ"}));
  EXPECT_EQ(messagesOf(5), QStringList({"12", "15", "17"}));
  tick({0});
  Press(w.sBitBtn2);
  Press(w.sBitBtn2);  // twice queues twice
  EXPECT_EQ(said(), QStringList({"TÜM PROGRAM AYARLARI KASAYA GÖNDERİLDİ", "TÜM PROGRAM AYARLARI KASAYA GÖNDERİLDİ"}));
  EXPECT_EQ(messagesOf(6), QStringList({"12", "12"}));
  tick({});
  Press(w.sBitBtn1);
  Press(w.sBitBtn2);
  EXPECT_EQ(said(), QStringList({"Lütfen Kasa Seçiniz.!", "Lütfen Kasa Seçiniz.!"}));
  EXPECT_EQ(messagesOf(5).size() + messagesOf(6).size(), 5);
  // Meal vouchers go to every register, whatever is ticked.
  tick({3});
  Press(w.sBitBtn3);
  EXPECT_EQ(said(), QStringList({"YEMEK ÇEKLERİ KASAYA GÖNDERİLDİ"}));
  EXPECT_EQ(messagesOf(282), QStringList({"12", "15", "17", "20"}));
  w.btnAllSelected->click();
  Press(w.sBitBtn1);
  EXPECT_EQ(messagesOf(5), QStringList({"12", "15", "17", "12", "15", "17", "20"}));
}

TEST_F(ProgramFileEditor, EnterMovesThroughTheHeaderAndTheMenuOpensTheWindow) {
  TfrmProgramDosyasi& w = open();
  focusWindow();
  w.edtBaslik[0]->setFocus();
  for (int i = 1; i < 8; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(w.edtBaslik[i]->hasFocus()) << i;
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(w.edtLimit->hasFocus());
  for (QPushButton* b : {w.btnCancel, w.btnNew, w.btnDel, w.btnSaveProg, w.sBitBtn1, w.sBitBtn2, w.sBitBtn3}) {
    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(b->autoDefault());
  }
  w.btnCancel->click();
  EXPECT_FALSE(w.isVisible());
  delete window;

  // The main window's menu item opens it modally; it is freed on close.
  TempDir dir;
  SetApplicationFolder(dir.path());
  CanCloseMain = false;
  auto* main = new TfrmMain();
  main->tmrData->stop();
  ASSERT_TRUE(main->ProgramAyarlar1->isEnabled());
  bool seen = false;
  // Closed once open and its lists read (it does not close under the read).
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (frmProgramDosyasi && frmProgramDosyasi->Saving()) return;
    poll.stop();
    seen = frmProgramDosyasi && frmProgramDosyasi->isVisible();
    if (frmProgramDosyasi) frmProgramDosyasi->close();
  });
  poll.start(0);
  main->ProgramAyarlar1->trigger();
  EXPECT_TRUE(seen);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(frmProgramDosyasi, nullptr);
  CanCloseMain = true;
  delete main;
  CanCloseMain = false;
  SetApplicationFolder(QString());
}

// Delete on the scale and coordinate pages deletes the highlighted row, after
// a question that names it, not the row the edited fields describe; after
// New no row is highlighted and Delete asks for one; "Kayıt Silindi." only
// when a row went.
TEST_F(ProgramFileEditor, DeleteActsOnTheHighlightedRowAndSaysDeletedOnlyWhenOneWent) {
  addRegisters({12});
  call("SP_POS_TERAZI_INSERT_UPDATE", {{"@Tip", "G"}, {"@Bayrak", 0}, {"@Kod", 5}, {"@Miktar", 5}});
  call("SP_POS_TERAZI_INSERT_UPDATE", {{"@Tip", "G"}, {"@Bayrak", 27}, {"@Kod", 5}, {"@Miktar", 5}});
  for (int tip : {2, 3})
    call("SP_POS_KOORDINAT_INSERT_UPDATE", {{"@Tip", tip}, {"@Satir", 60}, {"@X1", 1}, {"@Y1", 2}, {"@X2", 3},
                                            {"@Y2", 4}, {"@X3", 5}, {"@Y3", 6}});
  TfrmProgramDosyasi& w = open();
  focusWindow();

  w.pgGenel->setCurrentWidget(w.tbsTerazi);
  w.grdTerazi->setCurrentRow(1);  // G/27
  Press(w.btnNew);
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({kChooseRow}));
  EXPECT_TRUE(prompter.questions.isEmpty());
  w.grdTerazi->setCurrentRow(1);
  w.edtBayrak->setValue(0);  // the form now reads G/0
  Press(w.btnDel);  // No
  EXPECT_EQ(prompter.questions.last(), "Gramajlı Barkod, başlangıç değeri 27 olan terazi bayrağını silmek istiyor musunuz?");
  EXPECT_TRUE(said().isEmpty());
  EXPECT_EQ(rows("SELECT Tip || Bayrak FROM POS_TERAZI ORDER BY Bayrak"), QStringList({"G0", "G27"}));
  prompter.answers.push_back(true);
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({kDeleted}));
  EXPECT_EQ(rows("SELECT Tip || Bayrak FROM POS_TERAZI"), QStringList({"G0"}));
  // Gone meanwhile: no "Kayıt Silindi.".
  conn().exec("DELETE FROM POS_TERAZI");
  prompter.answers.push_back(true);
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({"Hata :SILINECEK TERAZI BAYRAGI BULUNAMADI"}));

  w.pgGenel->setCurrentWidget(w.tbsFatura);
  w.grdKoordinat->setCurrentRow(1);    // type 3
  w.cbxBelgeTipi->setCurrentIndex(0);  // the form now reads type 2
  prompter.answers.push_back(true);
  Press(w.btnDel);
  EXPECT_EQ(prompter.questions.last(), "İrsaliye belge tipinin koordinatlarını silmek istiyor musunuz?");
  EXPECT_EQ(said(), QStringList({kDeleted}));
  EXPECT_EQ(rows("SELECT DISTINCT Tip FROM POS_KOORDINAT"), QStringList({"2"}));
  conn().exec("DELETE FROM POS_KOORDINAT");
  prompter.answers.push_back(true);
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({"Hata :SILINECEK KOORDINAT BULUNAMADI"}));
}

// Every list page says "Kayıt Silindi." only when its row went; a row another
// user deleted meanwhile is reported as not found.
TEST_F(ProgramFileEditor, DeleteOfARowGoneMeanwhileIsReportedOnEveryPage) {
  addRegisters({12});
  for (int n : {4, 5}) {
    call("SP_POS_KREDI_INSERT_UPDATE", {{"@Tus_No", n}, {"@Info", "Kart"}});
    call("SP_POS_VERGI_INSERT_UPDATE", {{"@Dep_No", n}, {"@Oran", 8}, {"@Ad", "Ekmek"}, {"@Gida", true}});
    call("SP_POS_ETIKET_GRUP_INSERT_UPDATE", {{"@Grup_Sira", n}, {"@Grup_Adi", "Meyve"}});
    call("SP_POS_ETIKET_INSERT_UPDATE", {{"@Tus_No", n}, {"@Barkod", "1"}, {"@GRUP_ID", 1}});
    call("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_INSERT_UPDATE", {{"@Firma_No", n}, {"@Firma", "Yemekçi"}, {"@KREDINO", 7}});
  }
  TfrmProgramDosyasi& w = open();
  focusWindow();
  const struct {
    QWidget* page;
    ListGrid* grid;
    const char* table;
    const char* error;
  } cases[] = {
      {w.tbsKredi, w.grdKrediTus, "POS_KREDI", "Hata :SILINECEK KREDILI TUS BULUNAMADI"},
      {w.tbsDepartman, w.grdDept, "POS_VERGI", "Hata :SILINECEK KDV DEPARTMANI BULUNAMADI"},
      {w.tbsGrup, w.grdGrup, "POS_ETIKET_GRUP", "Hata :SILINECEK ETIKET GRUBU BULUNAMADI"},
      {w.tbsEtiket, w.grdEtiket, "POS_ETIKET", "Hata :SILINECEK ETIKETLI TUS BULUNAMADI"},
      {w.tbsYemek, w.grdYemek, "POS_YEMEK_CEKI_KARTI_FIRMALARI", "Hata :SILINECEK FIRMA BULUNAMADI"},
  };
  for (const auto& k : cases) {
    w.pgGenel->setCurrentWidget(k.page);
    if (k.page == w.tbsGrup) prompter.answers = {true, true};  // asked by name
    k.grid->setCurrentRow(0);
    Press(w.btnDel);
    EXPECT_EQ(said(), QStringList({kDeleted})) << k.table;
    k.grid->setCurrentRow(0);
    conn().exec(QStringLiteral("DELETE FROM %1").arg(k.table));
    Press(w.btnDel);
    EXPECT_EQ(said(), QStringList({k.error})) << k.table;
  }
}

// A row another user deleted while it was in the fields is reported on Save,
// not written anew nor reported as saved.
TEST_F(ProgramFileEditor, SavingARowDeletedMeanwhileIsReported) {
  addRegisters({12});
  call("SP_POS_KREDI_INSERT_UPDATE", {{"@Tus_No", 4}, {"@Info", "Kart"}});
  call("SP_POS_VERGI_INSERT_UPDATE", {{"@Dep_No", 2}, {"@Oran", 8}, {"@Ad", "Ekmek"}, {"@Gida", true}});
  call("SP_POS_ETIKET_GRUP_INSERT_UPDATE", {{"@Grup_Sira", 5}, {"@Grup_Adi", "Meyve"}});
  call("SP_POS_ETIKET_INSERT_UPDATE", {{"@Tus_No", 7}, {"@Barkod", "1"}, {"@GRUP_ID", 1}});
  call("SP_POS_TERAZI_INSERT_UPDATE", {{"@Tip", "G"}, {"@Bayrak", 27}, {"@Kod", 5}, {"@Miktar", 5}});
  call("SP_POS_KOORDINAT_INSERT_UPDATE", {{"@Tip", 2}, {"@Satir", 60}, {"@X1", 1}, {"@Y1", 2}, {"@X2", 3},
                                          {"@Y2", 4}, {"@X3", 5}, {"@Y3", 6}});
  call("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_INSERT_UPDATE", {{"@Firma_No", 3}, {"@Firma", "Yemekçi"}, {"@KREDINO", 7}});
  TfrmProgramDosyasi& w = open();
  focusWindow();
  const struct {
    QWidget* page;
    const char* table;
    const char* error;
  } cases[] = {
      {w.tbsKredi, "POS_KREDI", "KAYDEDILECEK KREDILI TUS BULUNAMADI"},
      {w.tbsDepartman, "POS_VERGI", "KAYDEDILECEK KDV DEPARTMANI BULUNAMADI"},
      {w.tbsGrup, "POS_ETIKET_GRUP", "KAYDEDILECEK ETIKET GRUBU BULUNAMADI"},
      {w.tbsEtiket, "POS_ETIKET", "KAYDEDILECEK ETIKETLI TUS BULUNAMADI"},
      {w.tbsTerazi, "POS_TERAZI", "KAYDEDILECEK TERAZI BAYRAGI BULUNAMADI"},
      {w.tbsFatura, "POS_KOORDINAT", "KAYDEDILECEK KOORDINAT BULUNAMADI"},
      {w.tbsYemek, "POS_YEMEK_CEKI_KARTI_FIRMALARI", "KAYDEDILECEK FIRMA BULUNAMADI"},
  };
  for (const auto& k : cases) {
    w.pgGenel->setCurrentWidget(k.page);
    conn().exec(QStringLiteral("DELETE FROM %1").arg(k.table));
    Press(w.btnSaveProg);
    EXPECT_EQ(said(), QStringList({k.error})) << k.table;
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM %1").arg(k.table)), QStringList({"0"})) << k.table;
  }
  // After New the same page inserts.
  w.pgGenel->setCurrentWidget(w.tbsTerazi);
  Press(w.btnNew);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({kSaved}));
}

// The scale page reads the type letter without regard to case; a coordinate
// row of a type the list has no item for shows its number and is saved as it is.
TEST_F(ProgramFileEditor, LowerCaseScaleTypeAndUnknownDocumentTypeShowAndSaveAsStored) {
  addRegisters({12});
  call("SP_POS_TERAZI_INSERT_UPDATE", {{"@Tip", "t"}, {"@Bayrak", 29}, {"@Kod", 6}, {"@Miktar", 4}});
  conn().exec("INSERT INTO POS_KOORDINAT (Sicil_No, Tip, X1, Y1, X2, Y2, X3, Y3, Satir)"
              " VALUES ('SC12', 9, 1, 2, 3, 4, 5, 6, 60)");
  TfrmProgramDosyasi& w = open();
  focusWindow();
  EXPECT_EQ(w.cbxTip->currentText(), "Tutarlı Barkod");
  EXPECT_EQ(w.cbxBelgeTipi->currentText(), "9");
  w.pgGenel->setCurrentWidget(w.tbsFatura);
  w.edtSatir->setValue(61);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({kSaved}));
  EXPECT_EQ(rows("SELECT Tip, Satir FROM POS_KOORDINAT"), QStringList({"9|61"}));
  EXPECT_EQ(w.cbxBelgeTipi->currentText(), "9");
  w.pgGenel->setCurrentWidget(w.tbsTerazi);
  w.edtKod->setValue(7);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({kSaved}));
  EXPECT_EQ(rows("SELECT upper(Tip), Bayrak, Kod FROM POS_TERAZI"), QStringList({"T|29|7"}));
}

// Lists use their width: the last column takes what is left, and a barcode
// of 30 digits shows whole.
TEST_F(ProgramFileEditor, ListColumnsUseTheListsWidth) {
  TfrmProgramDosyasi& w = open();
  for (ListGrid* g : {w.grdKrediTus, w.grdDept, w.grdGrup, w.grdEtiket, w.grdTerazi, w.grdKoordinat, w.grdYemek}) {
    g->parentWidget()->show();
    int used = 0;
    for (int i = 0; i < g->model()->columnCount(); ++i) used += g->columnWidth(i);
    EXPECT_GE(used, g->viewport()->width() - 1);
  }
  const QFontMetrics fm(w.grdEtiket->font());
  EXPECT_GE(w.grdEtiket->columnWidth(1), fm.horizontalAdvance(QString(30, u'8')) + 8);
}

// Delete on the label-group and labelled-key pages takes the highlighted
// row, not the number in the field; after New none is highlighted. A group
// is deleted after a question naming it, and the labelled keys' group choice
// no longer offers it.
TEST_F(ProgramFileEditor, GroupAndKeyDeletesTakeTheHighlightedRow) {
  addRegisters({12});
  call("SP_POS_ETIKET_GRUP_INSERT_UPDATE", {{"@Grup_Sira", 1}, {"@Grup_Adi", "Bir"}});
  call("SP_POS_ETIKET_GRUP_INSERT_UPDATE", {{"@Grup_Sira", 2}, {"@Grup_Adi", "İki"}});
  call("SP_POS_ETIKET_INSERT_UPDATE", {{"@Tus_No", 7}, {"@Barkod", "7"}, {"@GRUP_ID", 1}});
  call("SP_POS_ETIKET_INSERT_UPDATE", {{"@Tus_No", 8}, {"@Barkod", "8"}, {"@GRUP_ID", 2}});
  TfrmProgramDosyasi& w = open();
  focusWindow();
  w.pgGenel->setCurrentWidget(w.tbsEtiket);
  Press(w.btnNew);  // proposes key 9, none highlighted
  EXPECT_EQ(w.edtTusNo->value(), 9);
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({kChooseRow}));
  w.grdEtiket->setCurrentRow(0);  // key 7
  w.edtTusNo->setValue(8);
  Press(w.btnDel);
  EXPECT_EQ(rows("SELECT DISTINCT Tus_No FROM POS_ETIKET"), QStringList({"8"}));
  w.pgGenel->setCurrentWidget(w.tbsGrup);
  Press(w.btnNew);  // proposes order number 3, none highlighted
  EXPECT_EQ(w.edtGrupSiraNo->value(), 3);
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({kDeleted, kChooseRow}));
  w.grdGrup->setCurrentRow(1);  // "İki"
  w.edtGrupSiraNo->setValue(1);
  Press(w.btnDel);  // No
  EXPECT_EQ(prompter.questions, QStringList({"İki etiket grubunu silmek istiyor musunuz?"}));
  EXPECT_TRUE(said().isEmpty());
  EXPECT_EQ(rows("SELECT count(*) FROM POS_ETIKET_GRUP"), QStringList({"2"}));
  prompter.answers.push_back(true);
  Press(w.btnDel);
  EXPECT_EQ(said(), QStringList({kDeleted}));
  EXPECT_EQ(rows("SELECT Grup_Sira FROM POS_ETIKET_GRUP"), QStringList({"1"}));
  // At once the labelled keys offer only the group left; key 8's group has gone.
  QStringList offered;
  for (int i = 0; i < w.cbxGrup->count(); ++i) offered << w.cbxGrup->itemText(i);
  EXPECT_EQ(offered, QStringList({"Bir"}));
  EXPECT_EQ(w.edtTusNo->value(), 8);
  EXPECT_EQ(w.cbxGrup->currentIndex(), -1);
  // An emptied receipt limit is refused, not saved as 0.
  w.pgGenel->setCurrentWidget(w.tbsBaslik);
  w.edtLimit->clear();
  prompter.answers.push_back(true);
  Press(w.btnSaveProg);
  EXPECT_EQ(said(), QStringList({"Fiş Limiti boş bırakılamaz."}));
  EXPECT_EQ(rows("SELECT count(*) FROM POS_PROGRAM"), QStringList({"0"}));
}

// On the scale page New proposes a flag free for the chosen type; choosing
// another type for the new format proposes one free for that type, unless
// the flag was typed.
TEST_F(ProgramFileEditor, ScaleNewProposesAFlagFreeForTheChosenType) {
  for (const auto& [tip, bayrak] : {std::pair{"G", 27}, {"G", 28}, {"A", 5}})
    call("SP_POS_TERAZI_INSERT_UPDATE", {{"@Tip", tip}, {"@Bayrak", bayrak}, {"@Kod", 5}, {"@Miktar", 5}});
  TfrmProgramDosyasi& w = open();
  w.pgGenel->setCurrentWidget(w.tbsTerazi);
  w.cbxTip->setCurrentIndex(0);
  Press(w.btnNew);
  EXPECT_EQ(w.edtBayrak->value(), 29);
  const std::pair<int, int> choices[] = {{1, 6}, {2, 1}, {0, 29}};
  for (const auto& [tip, bayrak] : choices) {
    w.cbxTip->setCurrentIndex(tip);
    EXPECT_EQ(w.edtBayrak->value(), bayrak) << tip;
  }
  w.edtBayrak->setValue(40);
  w.cbxTip->setCurrentIndex(1);
  EXPECT_EQ(w.edtBayrak->value(), 40);
  // A listed format's flag stays whatever type is chosen.
  w.grdTerazi->setCurrentRow(0);  // A/5
  w.cbxTip->setCurrentIndex(0);
  EXPECT_EQ(w.edtBayrak->value(), 5);
  EXPECT_TRUE(said().isEmpty());
}

// Every parameter of the header's save: blank but for those given.
db::Params HeaderParams(const db::Params& given) {
  QStringList names{"@Limit", "@VDaire", "@VNo", "@Mersis_No", "@Resmi_Web_Site"};
  for (int i = 1; i <= 8; ++i) names << QStringLiteral("@LOGO_%1").arg(i);
  for (int i = 1; i <= 6; ++i) names << QStringLiteral("@Mesaj_%1").arg(i);
  db::Params params;
  for (const QString& n : names) {
    QVariant value = n == "@Limit" ? QVariant("900") : QVariant("");
    for (const auto& g : given)
      if (g.first == n) value = g.second;
    params.append({n, value});
  }
  return params;
}

// Two copies open on the same header, each with its own connection: the
// second one's save of another line is refused, since the header it showed
// is no longer stored, and it shows the header as it is now; the first
// copy's save stays. A change made from outside the program counts too.
TEST_F(ProgramFileEditor, AHeaderSaveWritesOnlyOverTheHeaderItShowed) {
  addRegisters({12, 15});
  call("SP_POS_PROGRAM_INSERT", HeaderParams({{"@VNo", "1111"}, {"@LOGO_3", "eski"}}));
  const QString header = "SELECT Sicil_No, VNo, LOGO_3 FROM POS_PROGRAM ORDER BY Sicil_No";
  TfrmProgramDosyasi& a = open();
  QPointer<TfrmProgramDosyasi> b = new TfrmProgramDosyasi();
  ShowAndWait(b);
  ASSERT_EQ(b->edtVN->text(), "1111");

  a.edtVN->setText("2222");
  prompter.answers = {true};
  Press(a.btnSaveProg);
  EXPECT_EQ(said(), QStringList({kSaved}));

  b->edtBaslik[2]->setText("B'nin satırı");
  prompter.answers = {true};
  Press(b->btnSaveProg);
  EXPECT_EQ(said(), QStringList({definitions::kRowChangedText}));
  EXPECT_EQ(rows(header), QStringList({"SC12|2222|eski", "SC15|2222|eski"}));
  // The header read again: what is stored now, nothing left unsaved.
  EXPECT_EQ(b->edtVN->text(), "2222");
  EXPECT_EQ(b->edtBaslik[2]->text(), "eski");
  EXPECT_FALSE(b->HasUnsavedChanges());
  // Now B's change goes over what it shows.
  b->edtBaslik[2]->setText("B'nin satırı");
  prompter.answers = {true};
  Press(b->btnSaveProg);
  EXPECT_EQ(said(), QStringList({kSaved}));
  EXPECT_EQ(rows(header), QStringList({"SC12|2222|B'nin satırı", "SC15|2222|B'nin satırı"}));

  // Changed from outside: A, which showed the old header, writes nothing.
  conn().exec("UPDATE POS_PROGRAM SET VNo = '3333'");
  a.edtWeb->setText("www");
  prompter.answers = {true};
  Press(a.btnSaveProg);
  EXPECT_EQ(said(), QStringList({definitions::kRowChangedText}));
  EXPECT_EQ(rows(header), QStringList({"SC12|3333|B'nin satırı", "SC15|3333|B'nin satırı"}));
  EXPECT_EQ(rows("SELECT count(*) FROM POS_PROGRAM WHERE Resmi_Web_Site = 'www'"), QStringList({"0"}));
  delete b;
}

// The settings could not be read (the server stopped answering while the
// window read them): the window says so in Turkish, and refuses every save
// and every send of what it did not read; nothing is written.
TEST_F(ProgramFileEditor, AWindowThatCouldNotReadSavesAndSendsNothing) {
  addRegisters({12, 15});
  call("SP_POS_PROGRAM_INSERT", HeaderParams({{"@VNo", "1111"}, {"@LOGO_1", "Kovanta"}}));
  conn().exec(QString::fromUtf8(kProgramFileRows).replace("'R1'", "'SC12'"));
  const QString everything =
      "SELECT (SELECT string_agg(Sicil_No || LOGO_1 || VNo || \"Limit\", ',' ORDER BY Sicil_No) FROM POS_PROGRAM)"
      " || (SELECT count(*) FROM POS_KREDI) || (SELECT count(*) FROM SERVER_MESSAGE)";
  const QStringList before = rows(everything);
  // The read waits behind a lock; its server process then stops answering.
  db::Connection locker;
  locker.open(t->connStr());
  locker.exec("BEGIN");
  locker.exec("LOCK TABLE POS_PROGRAM IN ACCESS EXCLUSIVE MODE");
  window = new TfrmProgramDosyasi();
  window->show();
  QVariant reader;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto r = conn().query("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                                    "AND wait_event_type = 'Lock'");
        if (r.isEmpty()) return false;
        reader = r.rows[0][0];
        return true;
      },
      30000));
  StoppedProcess stop(reader.toInt());
  if (!stop.stopped()) GTEST_SKIP() << "the server's processes cannot be signalled";
  locker.exec("ROLLBACK");
  ASSERT_TRUE(WritesDone());
  stop.resume();
  const QStringList read = said();
  ASSERT_EQ(read.size(), 1);
  EXPECT_TRUE(read[0].startsWith("Program dosyası ayarları okunamadı:\nVeritabanı bağlantısı koptu: "))
      << read[0].toStdString();

  TfrmProgramDosyasi& w = *window;
  focusWindow();
  TypeInto(w.edtLimit, "900");
  prompter.questions.clear();
  for (QWidget* page : {w.tbsBaslik, w.tbsKredi}) {
    w.pgGenel->setCurrentWidget(page);
    prompter.answers = {true};
    Press(w.btnSaveProg);
    EXPECT_EQ(said(), QStringList({kOkunmayanKaydedilmez}));
    prompter.answers = {true};
    Press(w.btnDel);
    EXPECT_EQ(said(), QStringList({kOkunmayanKaydedilmez}));
  }
  EXPECT_TRUE(prompter.questions.isEmpty());
  for (QPushButton* send : {w.sBitBtn1, w.sBitBtn2, w.sBitBtn3}) {
    Press(send);
    EXPECT_EQ(said(), QStringList({kOkunmayanKaydedilmez}));
  }
  EXPECT_EQ(rows(everything), before);
}

// A limit the field cannot mean one way is refused before the question.
TEST_F(ProgramFileEditor, AHeaderValueRefusedIsSaidBeforeTheQuestion) {
  addRegisters({12});
  TfrmProgramDosyasi& w = open();
  focusWindow();
  TypeInto(w.edtLimit, "1.500");
  prompter.questions.clear();
  prompter.answers = {true};
  Press(w.btnSaveProg);
  EXPECT_TRUE(prompter.questions.isEmpty());
  const QStringList texts = said();
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts[0].startsWith("Fiş Limiti '1.500' iki türlü okunabilir")) << texts[0].toStdString();
  EXPECT_EQ(rows("SELECT count(*) FROM POS_PROGRAM"), QStringList({"0"}));
}

// The pages from the keyboard, whatever field has the focus (a choice list
// too): Ctrl+Tab and Ctrl+Page Down to the next, Ctrl+Shift+Tab and Ctrl+Page
// Up back; the focus goes to the page's first field.
TEST_F(ProgramFileEditor, CtrlTabTurnsThePagesFromAnyField) {
  TfrmProgramDosyasi& w = open();
  focusWindow();
  w.pgGenel->setCurrentWidget(w.tbsTerazi);
  w.cbxTip->setFocus();
  QTest::keyClick(w.cbxTip, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(w.pgGenel->currentWidget(), w.tbsFatura);
  EXPECT_TRUE(w.tbsFatura->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(w.pgGenel->currentWidget(), w.tbsYemek);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(w.pgGenel->currentWidget(), w.tbsTerazi);
}
