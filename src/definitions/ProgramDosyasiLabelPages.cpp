// The program-file editor's label pages: label groups and the labelled keys.
#include "definitions/DefinitionRules.h"
#include "definitions/EditorWriter.h"
#include "definitions/ProgramDosyasiPageParts.h"
#include "definitions/ProgramDosyasiWidgets.h"
#include "definitions/untProgramDosyasi.h"
#include "dmMain.h"
#include "platform/Prompter.h"
#include "untGeneral.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

using namespace programdosyasi;
using definitions::IntRule;
using definitions::TinyintRule;

// ---- label groups -----------------------------------------------------------

QWidget* TfrmProgramDosyasi::BuildGrupPage() {
  // The fields go in a form above a list read by SP_POS_ETIKET_GRUP_LIST; each change of current
  // row calls spGrupListAfterScroll to fill them.
  auto* page = new QWidget;
  auto* form = new QFormLayout;
  edtGrupSiraNo = NumberRow(form, page, QStringLiteral("Sıra No"));
  edtGrupAdi = TextRow(form, page, QStringLiteral("Grup Adı"), 20);
  grdGrup = MakeList(QStringLiteral("SP_POS_ETIKET_GRUP_LIST"),
                     {{QStringLiteral("ID"), QStringLiteral("ID"), 60},
                      {QStringLiteral("Grup_Sira"), QStringLiteral("Sıra No"), 70},
                      {QStringLiteral("Grup_Adi"), QStringLiteral("Grup Adı"), 250}},
                     page, &TfrmProgramDosyasi::spGrupListAfterScroll);
  // Only the group name column stretches, so ID and order number keep their widths.
  StretchTextColumns(grdGrup, {2});
  return FieldsOverGrid(page, form, grdGrup);
}

void TfrmProgramDosyasi::spGrupListAfterScroll() {
  // grupKaydi_ holds the shown row's ID; GrupSave sends it as @ID so that row is updated, and a
  // null value makes the save an insert.
  grupKaydi_ = grdGrup->currentValue(QStringLiteral("ID"));
  edtGrupSiraNo->setValue(Number(grdGrup->currentValue(QStringLiteral("Grup_Sira"))));
  edtGrupAdi->setText(Text(grdGrup->currentValue(QStringLiteral("Grup_Adi"))));
}

void TfrmProgramDosyasi::GrupNew() {
  // ReopenForNew first reads the list again and shows it, then runs this lambda, so UsedNumbers
  // sees fresh rows; returning false leaves the shown row current and the fields untouched.
  ReopenForNew(grdGrup, [this] {
    // Order numbers from 1: a group is deleted by a number above 0.
    grupKaydi_ = QVariant();
    // The numbers the fresh list holds count as used, and 1 is the lowest number that may be
    // proposed.
    if (!ProposeNumber(edtGrupSiraNo, UsedNumbers(grdGrup, QStringLiteral("Grup_Sira")), edtGrupSiraNo->maximum(), 1))
      return false;
    edtGrupAdi->clear();
    edtGrupAdi->setFocus();
    return true;
  });
}

void TfrmProgramDosyasi::GrupSave() {
  // The order number is checked against IntRule before anything is sent.
  definitions::RequireNumbers({{edtGrupSiraNo, IntRule(Caption(edtGrupSiraNo))}});
  db::Params params{{QStringLiteral("@Grup_Sira"), edtGrupSiraNo->value()},
                    {QStringLiteral("@Grup_Adi"), edtGrupAdi->text()}};
  if (!grupKaydi_.isNull()) params.append({QStringLiteral("@ID"), grupKaydi_});
  // A renamed group shows under its new name in the labelled keys (WriteRow
  // reads both lists again).
  SaveRow(QStringLiteral("SP_POS_ETIKET_GRUP_INSERT_UPDATE"), params, grdGrup,
          {Sent(edtGrupSiraNo, QStringLiteral("@Grup_Sira")), Sent(edtGrupAdi, QStringLiteral("@Grup_Adi"))},
          grupKaydi_.isNull() ? QVariantList() : QVariantList{grupKaydi_},
          {InUse(edtGrupSiraNo, {"Grup_Sira"}, {edtGrupSiraNo->value()})});
}

void TfrmProgramDosyasi::GrupDel() {
  // The highlighted group, not the order number New proposed.
  const int sira = Number(grdGrup->currentValue(QStringLiteral("Grup_Sira")));
  // A null order number reads as 0 and is refused like no row at all.
  if (grdGrup->currentRow() < 0 || sira <= 0) return ui::showMessage(kChooseRow);
  const QString ad = Text(grdGrup->currentValue(QStringLiteral("Grup_Adi"))).trimmed();
  // The question names the group, or its order number when the name is blank.
  if (!ui::askYesNo(ad.isEmpty() ? QStringLiteral("%1 sıra numaralı etiket grubunu silmek istiyor musunuz?").arg(sira)
                                 : QStringLiteral("%1 etiket grubunu silmek istiyor musunuz?").arg(ad)))
    return;
  // The labelled keys' group choice no longer offers it (WriteRow reads both
  // lists again).
  DeleteRow(QStringLiteral("SP_POS_ETIKET_GRUP_DELETE"), {{QStringLiteral("@Grup_Sira"), sira}}, grdGrup,
            {grdGrup->currentValue(QStringLiteral("ID"))});
}

void TfrmProgramDosyasi::FillLabelGroupCombo(const db::ResultSet& rs) {
  // Blocking signals keeps the clear and refill from reporting index changes.
  const QSignalBlocker block(cbxGrup);
  cbxGrup->clear();
  grupIDs_.clear();
  for (int r = 0; r < rs.size(); ++r) {
    // grupIDs_[i] belongs to combo item i; GrupTID relies on this matching order.
    grupIDs_.push_back(std::make_unique<TID>(rs.value(r, QStringLiteral("ID")).toString()));
    cbxGrup->addItem(rs.value(r, QStringLiteral("Grup_Adi")).toString());
  }
  // No group is chosen after a refill until a key row selects one.
  cbxGrup->setCurrentIndex(-1);
}

const TID* TfrmProgramDosyasi::GrupTID(int index) const {
  // Gives null for -1 (nothing chosen) or for an index past the list, such as 3 when there are
  // three groups.
  return index >= 0 && index < static_cast<int>(grupIDs_.size()) ? grupIDs_[index].get() : nullptr;
}

// ---- labelled keys ----------------------------------------------------------

QWidget* TfrmProgramDosyasi::BuildEtiketPage() {
  auto* page = new QWidget;
  grdEtiket = MakeList(QStringLiteral("SP_POS_ETIKET_LIST"),
                       {{QStringLiteral("Tus_No"), QStringLiteral("Tuş No"), 60},
                        {QStringLiteral("Barkod"), QStringLiteral("Barkod"), 0},
                        {QStringLiteral("Urun_Adi"), QStringLiteral("Ürün Adı"), 280},
                        {QStringLiteral("Grup_Adi"), QStringLiteral("Grup Adı"), 180}},
                       page, &TfrmProgramDosyasi::spEtiketListAfterScroll);
  auto* form = new QFormLayout;
  edtTusNo = NumberRow(form, page, QStringLiteral("Tuş No"));
  edtBarkod = TextRow(form, page, QStringLiteral("Barkod"), 30);
  edtUrunAdi = new QLineEdit(page);
  edtUrunAdi->setReadOnly(true);
  // The product name is only filled by the barcode look-up or the list row, and saves never send
  // it.
  edtUrunAdi->setEnabled(false);
  form->addRow(QStringLiteral("Ürün Adı"), edtUrunAdi);
  cbxGrup = new QComboBox(page);
  // A group name of 20 letters shows whole beside the arrow.
  cbxGrup->setFixedWidth(definitions::WholeValueWidth(cbxGrup, 20, false) + 30);
  form->addRow(QStringLiteral("Grup Adı"), cbxGrup);
  definitions::FitWholeValue(edtUrunAdi, 60);  // the product name's length
  // A barcode of 30 digits shows whole in the list too.
  grdEtiket->setColumnWidth(1, definitions::WholeValueWidth(grdEtiket, 30, true));
  StretchTextColumns(grdEtiket, {2, 3});
  return FieldsOverGrid(page, form, grdEtiket);
}

void TfrmProgramDosyasi::spEtiketListAfterScroll() {
  // The key number the row was loaded with; EtiketSave sends it as @ONCEKI_Tus_No, so changing Tuş
  // No renumbers this row instead of adding one.
  etiketKaydi_ = grdEtiket->currentValue(QStringLiteral("Tus_No"));
  edtTusNo->setValue(Number(grdEtiket->currentValue(QStringLiteral("Tus_No"))));
  edtBarkod->setText(Text(grdEtiket->currentValue(QStringLiteral("Barkod"))));
  edtUrunAdi->setText(Text(grdEtiket->currentValue(QStringLiteral("Urun_Adi"))));
  // The group whose identifier the key carries; none when it has gone.
  const QString grupID = Text(grdEtiket->currentValue(QStringLiteral("GRUP_ID")));
  cbxGrup->setCurrentIndex(-1);
  // GrupTID(i) is valid for every combo index because FillLabelGroupCombo fills both lists
  // together; group IDs are compared as text.
  for (int i = 0; i < cbxGrup->count(); ++i)
    if (GrupTID(i)->ID() == grupID) {
      cbxGrup->setCurrentIndex(i);
      break;
    }
}

void TfrmProgramDosyasi::EtiketNew() {
  // The group choice stays.
  const int grup = cbxGrup->currentIndex();
  ReopenForNew(grdEtiket, [this, grup] {
    // Key numbers from 1: a key is deleted by a number above 0.
    if (!ProposeNumber(edtTusNo, UsedNumbers(grdEtiket, QStringLiteral("Tus_No")), kMaxTinyint, 1)) return false;
    // Restored after ShowList has run spEtiketListAfterScroll.
    cbxGrup->setCurrentIndex(grup);
    etiketKaydi_ = QVariant();
    edtBarkod->clear();
    edtUrunAdi->clear();
    edtBarkod->setFocus();
    return true;
  });
}

void TfrmProgramDosyasi::EtiketSave() {
  const TID* grup = GrupTID(cbxGrup->currentIndex());
  // With no group chosen, or no groups at all, the save stops here before any check runs.
  if (!grup) return ui::showMessage(QStringLiteral("Lütfen Etiket Grup Tanımlayınız.!"));
  definitions::RequireNumbers({{edtTusNo, TinyintRule(Caption(edtTusNo))}});
  db::Params params{{QStringLiteral("@Tus_No"), edtTusNo->value()},
                    {QStringLiteral("@Barkod"), edtBarkod->text()},
                    {QStringLiteral("@GRUP_ID"), grup->ID()}};
  // A null etiketKaydi_ (set by New) sends no previous number, which makes the save an insert.
  if (!etiketKaydi_.isNull()) params.append({QStringLiteral("@ONCEKI_Tus_No"), etiketKaydi_});
  SaveRow(QStringLiteral("SP_POS_ETIKET_INSERT_UPDATE"), params, grdEtiket,
          {Sent(edtTusNo, QStringLiteral("@Tus_No")), Sent(edtBarkod, QStringLiteral("@Barkod")),
           Sent(cbxGrup, QStringLiteral("@GRUP_ID"))},
          etiketKaydi_.isNull() ? QVariantList() : QVariantList{etiketKaydi_},
          {InUse(edtTusNo, {"Tus_No"}, {edtTusNo->value()})});
}

void TfrmProgramDosyasi::EtiketDel() {
  // The highlighted key, not the key number New proposed.
  const int tusNo = Number(grdEtiket->currentValue(QStringLiteral("Tus_No")));
  if (grdEtiket->currentRow() < 0 || tusNo <= 0) return ui::showMessage(kChooseRow);
  // The key number is both the delete parameter and the key by which the row is checked as shown.
  DeleteRow(QStringLiteral("SP_POS_ETIKET_DELETE"), {{QStringLiteral("@Tus_No"), tusNo}}, grdEtiket,
            {grdEtiket->currentValue(QStringLiteral("Tus_No"))});
}

void TfrmProgramDosyasi::edtBarkodKeyDown() {
  // The whole field goes to the look-up, so a long barcode is not cut. It
  // runs on the editors' worker: a server that does not answer holds the
  // buttons, not the window.
  const QString barkod = edtBarkod->text();
  // Emptied at once so the previous product's name does not show while the look-up runs.
  edtUrunAdi->clear();
  writer_->Run(
      [barkod](db::Connection& conn) {
        definitions::WriteOutcome r;
        r.lists << conn.callProc(QStringLiteral("SP_STOK_LIST"), {{QStringLiteral("@BARKOD"), barkod}});
        r.kind = definitions::WriteOutcome::Written;
        return r;
      },
      {edtBarkod, btnNew, btnDel, btnSaveProg}, [this](const definitions::WriteOutcome& r) {
        // Any outcome other than Written shows its text, and the product name stays empty.
        if (r.kind != definitions::WriteOutcome::Written) {
          ui::showError(r.text);
          return;
        }
        const db::ResultSet rs = r.lists.value(0);
        // An empty result shows "BİLİNMEYEN ÜRÜN"; with several matches, the first row's name is
        // used.
        edtUrunAdi->setText(rs.isEmpty() ? QStringLiteral("BİLİNMEYEN ÜRÜN")
                                         : rs.value(0, QStringLiteral("Urun_Adi")).toString());
      });
}
