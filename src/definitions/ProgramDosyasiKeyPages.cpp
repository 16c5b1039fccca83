// The program-file editor's pages of the register's payment and tax keys:
// credit keys, VAT departments and meal-voucher firms.
#include "definitions/DefinitionRules.h"
#include "definitions/ProgramDosyasiPageParts.h"
#include "definitions/ProgramDosyasiWidgets.h"
#include "definitions/untProgramDosyasi.h"
#include "gui/WidgetHelpers.h"
#include "platform/Prompter.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>

using namespace programdosyasi;
using definitions::NumberRule;
using definitions::SmallintRule;
using definitions::TinyintRule;

// ---- credit keys ------------------------------------------------------------

QWidget* TfrmProgramDosyasi::BuildKrediPage() {
  // Builds the credit-key page. Each row's ID goes into the hidden edtKrediTusID, whose emptiness
  // tells the delete handler that no saved row is loaded.
  auto* page = new QWidget;
  grdKrediTus = MakeList(QStringLiteral("SP_POS_KREDI_LIST"),
                         {{QStringLiteral("Tus_No"), QStringLiteral("Tuş No"), 70},
                          {QStringLiteral("Info"), QStringLiteral("Açıklama"), 250}},
                         page, &TfrmProgramDosyasi::spKrediTusListAfterScroll);
  auto* form = new QFormLayout;
  edtKrediTusAciklama = TextRow(form, page, QStringLiteral("Açıklama"), 20);
  edtKrediTusNo = NumberRow(form, page, QStringLiteral("Tuş No"));
  edtKrediTusID = HiddenID(page);
  // Column 1, the description, takes the spare width.
  StretchTextColumns(grdKrediTus, {1});
  return FieldsOverGrid(page, form, grdKrediTus);
}

// ID is not a displayed column but is read from the same row, so the hidden field always belongs
// to the row whose values are shown.
void TfrmProgramDosyasi::spKrediTusListAfterScroll() {
  edtKrediTusAciklama->setText(Text(grdKrediTus->currentValue(QStringLiteral("Info"))));
  edtKrediTusNo->setValue(Number(grdKrediTus->currentValue(QStringLiteral("Tus_No"))));
  edtKrediTusID->setText(Text(grdKrediTus->currentValue(QStringLiteral("ID"))));
}

// Proposes a key number up to kMaxTinyint that no listed key uses. The description and ID are
// cleared only once a number was found, so the save that follows has no loaded ID.
void TfrmProgramDosyasi::KrediNew() {
  ReopenForNew(grdKrediTus, [this] {
    if (!ProposeNumber(edtKrediTusNo, UsedNumbers(grdKrediTus, QStringLiteral("Tus_No")), kMaxTinyint)) return false;
    edtKrediTusAciklama->clear();
    edtKrediTusID->clear();
    edtKrediTusNo->setFocus();
    return true;
  });
}

// AddID and KeyOf both read the hidden ID, which the scroll handler fills and New clears. The key
// number is checked as a tinyint before the parameters are built.
void TfrmProgramDosyasi::KrediSave() {
  definitions::RequireNumbers({{edtKrediTusNo, TinyintRule(Caption(edtKrediTusNo))}});
  db::Params params{{QStringLiteral("@Info"), edtKrediTusAciklama->text()},
                    {QStringLiteral("@Tus_No"), edtKrediTusNo->value()}};
  AddID(params, edtKrediTusID);
  SaveRow(QStringLiteral("SP_POS_KREDI_INSERT_UPDATE"), params, grdKrediTus,
          {Sent(edtKrediTusAciklama, QStringLiteral("@Info")), Sent(edtKrediTusNo, QStringLiteral("@Tus_No"))},
          KeyOf(edtKrediTusID), {InUse(edtKrediTusNo, {"Tus_No"}, {edtKrediTusNo->value()})});
}

// Unlike the scale and invoice pages, this deletes by the loaded ID, not by the highlighted row.
// An empty ID, as after New, asks for a row first.
void TfrmProgramDosyasi::KrediDel() {
  if (edtKrediTusID->text().isEmpty()) return ui::showMessage(kChooseRow);
  DeleteRow(QStringLiteral("SP_POS_KREDI_DELETE"), {{QStringLiteral("@ID"), edtKrediTusID->text()}},
            grdKrediTus, KeyOf(edtKrediTusID));
}

// ---- VAT departments --------------------------------------------------------

QWidget* TfrmProgramDosyasi::BuildDepartmanPage() {
  // Builds the VAT-department page. Number, description, rate and food flag are filled from the
  // list by spDeptListAfterScroll, and the hidden edtDeptID holds the loaded row's ID.
  auto* page = new QWidget;
  auto* form = new QFormLayout;
  edtDeptNo = NumberRow(form, page, QStringLiteral("Departman No"));
  edtDeptID = HiddenID(page);
  edtDeptAd = TextRow(form, page, QStringLiteral("Açıklama"), 20);
  // A rate out of range, or one that could mean two numbers, shows as typed
  // and is refused by name.
  edtDeptOran = DecimalField(page, 9);  // "1.500.000" shows whole, and is refused
  form->addRow(QStringLiteral("Oran (%)"), edtDeptOran);
  chkDeptGida = new QCheckBox(QStringLiteral("Gıda"), page);
  form->addRow(QString(), chkDeptGida);
  grdDept = MakeList(QStringLiteral("SP_POS_VERGI_LIST"),
                     {{QStringLiteral("Dep_No"), QStringLiteral("Departman No"), 100},
                      {QStringLiteral("Oran"), QStringLiteral("Oran"), 70, 2},
                      {QStringLiteral("Ad"), QStringLiteral("Açıklama"), 250},
                      {QStringLiteral("Gida"), QStringLiteral("Gıda"), 50}},
                     page, &TfrmProgramDosyasi::spDeptListAfterScroll);
  StretchTextColumns(grdDept, {2});
  return FieldsOverGrid(page, form, grdDept);
}

void TfrmProgramDosyasi::spDeptListAfterScroll() {
  edtDeptNo->setValue(Number(grdDept->currentValue(QStringLiteral("Dep_No"))));
  // The rate with its decimals, as it is stored.
  edtDeptOran->setText(definitions::TurkishNumber(grdDept->currentValue(QStringLiteral("Oran")).toDouble(), 2));
  edtDeptAd->setText(Text(grdDept->currentValue(QStringLiteral("Ad"))));
  edtDeptID->setText(Text(grdDept->currentValue(QStringLiteral("ID"))));
  // The Gida column drives the check box through its boolean value.
  chkDeptGida->setChecked(grdDept->currentValue(QStringLiteral("Gida")).toBool());
}

// A new department gets an unused number up to kMaxTinyint, a rate of 0 with two decimals, an
// empty description, and the food box checked.
void TfrmProgramDosyasi::DeptNew() {
  ReopenForNew(grdDept, [this] {
    if (!ProposeNumber(edtDeptNo, UsedNumbers(grdDept, QStringLiteral("Dep_No")), kMaxTinyint)) return false;
    edtDeptID->clear();
    edtDeptAd->clear();
    edtDeptOran->setText(definitions::TurkishNumber(0, 2));
    chkDeptGida->setChecked(true);
    edtDeptNo->setFocus();
    return true;
  });
}

// The rate must lie between 0 and kMaxOran with at most two decimals. It is sent as the exact
// value read from the typed Turkish text, not converted back from a double.
void TfrmProgramDosyasi::DeptSave() {
  definitions::RequireNumbers({{edtDeptNo, TinyintRule(Caption(edtDeptNo))},
                               {edtDeptOran, NumberRule{Caption(edtDeptOran), 0, kMaxOran, 2}}});
  db::Params params{{QStringLiteral("@Dep_No"), edtDeptNo->value()},
                    {QStringLiteral("@Oran"), definitions::ReadTypedNumber(edtDeptOran->text()).exact},
                    {QStringLiteral("@Ad"), edtDeptAd->text()},
                    {QStringLiteral("@Gida"), chkDeptGida->isChecked()}};
  AddID(params, edtDeptID);
  SaveRow(QStringLiteral("SP_POS_VERGI_INSERT_UPDATE"), params, grdDept,
          {Sent(edtDeptNo, QStringLiteral("@Dep_No")), Sent(edtDeptOran, QStringLiteral("@Oran"), true),
           Sent(edtDeptAd, QStringLiteral("@Ad"))},
          KeyOf(edtDeptID), {InUse(edtDeptNo, {"Dep_No"}, {edtDeptNo->value()})});
}

// Deletes by the loaded ID; an empty ID means no saved department is loaded.
void TfrmProgramDosyasi::DeptDel() {
  if (edtDeptID->text().isEmpty()) return ui::showMessage(kChooseRow);
  DeleteRow(QStringLiteral("SP_POS_VERGI_DELETE"), {{QStringLiteral("@ID"), edtDeptID->text()}}, grdDept,
            KeyOf(edtDeptID));
}

// ---- meal-voucher firms -----------------------------------------------------

QWidget* TfrmProgramDosyasi::BuildYemekPage() {
  // Builds the meal-voucher firm page, with the send-to-register button placed to the right of the
  // fields and aligned to their top.
  auto* page = new QWidget;
  auto* form = new QFormLayout;
  edtFirmaNo = NumberRow(form, page, QStringLiteral("Firma No"));
  edtFirma = TextRow(form, page, QStringLiteral("Firma"), 50);
  edtFisNotu1 = TextRow(form, page, QStringLiteral("Fiş Notu 1"), 42);
  edtFisNotu2 = TextRow(form, page, QStringLiteral("Fiş Notu 2"), 42);
  edtKrediNo = NumberRow(form, page, QStringLiteral("Kredi No"));
  grdYemek = MakeList(QStringLiteral("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_LIST"),
                      {{QStringLiteral("Firma_No"), QStringLiteral("Firma No"), 70},
                       {QStringLiteral("Firma"), QStringLiteral("Firma"), 200},
                       {QStringLiteral("Satir1"), QStringLiteral("Fiş Notu 1"), 170},
                       {QStringLiteral("Satir2"), QStringLiteral("Fiş Notu 2"), 170},
                       {QStringLiteral("KREDINO"), QStringLiteral("Kredi No"), 70}},
                      page, &TfrmProgramDosyasi::spYemekListAfterScroll);
  StretchTextColumns(grdYemek, {1, 2, 3});
  edtYemekCekiID = HiddenID(page);
  sBitBtn3 = EditorButton(QStringLiteral("YEMEK ÇEKİNİ KASAYA &GÖNDER"), page, false);
  // A click on the button runs sBitBtn3Click.
  Wire(sBitBtn3, this, &TfrmProgramDosyasi::sBitBtn3Click);
  auto* top = new QHBoxLayout;
  top->addLayout(form, 1);
  top->addWidget(sBitBtn3, 0, Qt::AlignTop);
  return FieldsOverGrid(page, top, grdYemek);
}

void TfrmProgramDosyasi::spYemekListAfterScroll() {
  edtYemekCekiID->setText(Text(grdYemek->currentValue(QStringLiteral("ID"))));
  edtFirmaNo->setValue(Number(grdYemek->currentValue(QStringLiteral("Firma_No"))));
  edtFirma->setText(Text(grdYemek->currentValue(QStringLiteral("Firma"))));
  edtFisNotu1->setText(Text(grdYemek->currentValue(QStringLiteral("Satir1"))));
  edtFisNotu2->setText(Text(grdYemek->currentValue(QStringLiteral("Satir2"))));
  edtKrediNo->setValue(Number(grdYemek->currentValue(QStringLiteral("KREDINO"))));
}

// The credit range is checked first, so when no credit number from 1 to kMaxFirmaKrediNo is free
// the firm number is never touched. The firm number is proposed from 1 up to kMaxSmallint.
void TfrmProgramDosyasi::YemekNew() {
  ReopenForNew(grdYemek, [this] {
    // Firm and credit numbers from 1, each one no firm uses.
    const QVector<int> firms = UsedNumbers(grdYemek, QStringLiteral("Firma_No"));
    const QVector<int> credits = UsedNumbers(grdYemek, QStringLiteral("KREDINO"));
    if (definitions::NoFreeNumber(credits, kMaxFirmaKrediNo, 1)) {
      ui::showMessage(definitions::NoFreeNumberText(Caption(edtKrediNo), kMaxFirmaKrediNo, 1));
      return false;
    }
    if (!ProposeNumber(edtFirmaNo, firms, kMaxSmallint, 1)) return false;
    // The result can be ignored because a free credit number was confirmed above.
    ProposeNumber(edtKrediNo, credits, kMaxFirmaKrediNo, 1);
    for (QLineEdit* e : {edtFirma, edtFisNotu1, edtFisNotu2, edtYemekCekiID}) e->clear();
    edtFirma->setFocus();
    return true;
  });
}

// The firm number must fit a smallint and the credit number must lie from 0 to kMaxFirmaKrediNo.
// Two InUse entries cover the firm number and the credit number separately.
void TfrmProgramDosyasi::YemekSave() {
  definitions::RequireNumbers({{edtFirmaNo, SmallintRule(Caption(edtFirmaNo))},
                               {edtKrediNo, NumberRule{Caption(edtKrediNo), 0, kMaxFirmaKrediNo}}});
  db::Params params{{QStringLiteral("@Firma_No"), edtFirmaNo->value()},
                    {QStringLiteral("@Firma"), edtFirma->text()},
                    {QStringLiteral("@Satir1"), edtFisNotu1->text()},
                    {QStringLiteral("@Satir2"), edtFisNotu2->text()},
                    {QStringLiteral("@KREDINO"), edtKrediNo->value()}};
  AddID(params, edtYemekCekiID);
  SaveRow(QStringLiteral("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_INSERT_UPDATE"), params, grdYemek,
          {Sent(edtFirmaNo, QStringLiteral("@Firma_No")), Sent(edtFirma, QStringLiteral("@Firma")),
           Sent(edtFisNotu1, QStringLiteral("@Satir1")), Sent(edtFisNotu2, QStringLiteral("@Satir2")),
           Sent(edtKrediNo, QStringLiteral("@KREDINO"))},
          KeyOf(edtYemekCekiID),
          {InUse(edtFirmaNo, {"Firma_No"}, {edtFirmaNo->value()}), InUse(edtKrediNo, {"KREDINO"}, {edtKrediNo->value()})});
}

// Deletes by the hidden ID, which is empty after New or when no row was loaded.
void TfrmProgramDosyasi::YemekDel() {
  if (edtYemekCekiID->text().isEmpty()) return ui::showMessage(kChooseRow);
  DeleteRow(QStringLiteral("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_DELETE"),
            {{QStringLiteral("@ID"), edtYemekCekiID->text()}}, grdYemek, KeyOf(edtYemekCekiID));
}
