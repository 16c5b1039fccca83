// The program-file editor's format pages: scale barcode formats and invoice
// coordinates.
#include "definitions/DefinitionRules.h"
#include "definitions/ProgramDosyasiPageParts.h"
#include "definitions/ProgramDosyasiRules.h"
#include "definitions/ProgramDosyasiWidgets.h"
#include "definitions/untProgramDosyasi.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <utility>

using namespace programdosyasi;
using definitions::TinyintRule;

// ---- scale barcode formats --------------------------------------------------

QWidget* TfrmProgramDosyasi::BuildTeraziPage() {
  // Builds the scale-format page: the type combo and three number fields sit over the list read by
  // SP_POS_TERAZI_LIST, and each move in that list calls spTeraziListAfterScroll to fill the
  // fields from the highlighted row.
  auto* page = new QWidget;
  auto* form = new QFormLayout;
  cbxTip = new QComboBox(page);
  cbxTip->addItems(TeraziTipleri());
  cbxTip->setCurrentIndex(0);
  cbxTip->setFixedWidth(160);
  form->addRow(QStringLiteral("Barkod Tipi"), cbxTip);
  edtBayrak = NumberRow(form, page, QStringLiteral("Barkod Başlangıç Değeri"));
  edtKod = NumberRow(form, page, QStringLiteral("Kod Kısmının Uzunluğu"));
  edtMiktar = NumberRow(form, page, QStringLiteral("Miktar Kısmının Uzunluğu"));
  // A new format whose type is changed before the flag: a flag free for that type.
  connect(cbxTip, &QComboBox::currentIndexChanged, this, [this] {
    // Re-proposes the flag only while a new format is being entered (no loaded type) and the flag
    // still equals the last proposal, so a flag the user typed is left alone. Example: flag 3 is
    // proposed for the first type, the user switches types without touching it, and a flag free
    // for the new type replaces it.
    if (teraziTipKaydi_.isNull() && edtBayrak->value() == teraziBayrakOnerisi_) ProposeTeraziBayrak();
  });
  // The Tip and Bayrak columns named here are the ones the scroll handler, ProposeTeraziBayrak and
  // TeraziDel read back by name.
  grdTerazi = MakeList(QStringLiteral("SP_POS_TERAZI_LIST"),
                       {{QStringLiteral("Tip"), QStringLiteral("Barkod Tipi"), 90},
                        {QStringLiteral("Bayrak"), QStringLiteral("Barkod Başlangıç Değeri"), 175},
                        {QStringLiteral("Kod"), QStringLiteral("Kod Uzunluğu"), 120},
                        {QStringLiteral("Miktar"), QStringLiteral("Gramaj Uzunluğu"), 130}},
                       page, &TfrmProgramDosyasi::spTeraziListAfterScroll);
  return FieldsOverGrid(page, form, grdTerazi);
}

void TfrmProgramDosyasi::spTeraziListAfterScroll() {
  // Keeps the loaded row's type and flag as its old key: TeraziSave sends them as @ONCEKI_Tip and
  // @ONCEKI_Bayrak so the stored row can be found even after both fields are edited. A null type
  // here means a new format.
  teraziTipKaydi_ = grdTerazi->currentValue(QStringLiteral("Tip"));
  teraziBayrakKaydi_ = grdTerazi->currentValue(QStringLiteral("Bayrak"));
  edtBayrak->setValue(Number(grdTerazi->currentValue(QStringLiteral("Bayrak"))));
  edtKod->setValue(Number(grdTerazi->currentValue(QStringLiteral("Kod"))));
  edtMiktar->setValue(Number(grdTerazi->currentValue(QStringLiteral("Miktar"))));
  // An unknown type letter leaves the choice as it is.
  const int tip = TeraziTipIndex(Text(grdTerazi->currentValue(QStringLiteral("Tip"))));
  if (tip >= 0) cbxTip->setCurrentIndex(tip);
}

// The type index is read before ReopenForNew and set again inside the callback, so the new format
// keeps the type shown when New was pressed even if a row change moves the combo in between.
void TfrmProgramDosyasi::TeraziNew() {
  // The type stays; the flag is one its type does not use yet.
  const int tip = cbxTip->currentIndex();
  ReopenForNew(grdTerazi, [this, tip] {
    cbxTip->setCurrentIndex(tip);
    // When no flag is free for this type the callback returns false before the old keys are
    // cleared, so the loaded row's keys stay as they were.
    if (!ProposeTeraziBayrak()) return false;
    // With both keys null the next save is sent without @ONCEKI parameters, and the type-change
    // handler is free to re-propose the flag.
    teraziTipKaydi_ = teraziBayrakKaydi_ = QVariant();
    // A new format starts with code and quantity lengths of 5.
    edtKod->setValue(5);
    edtMiktar->setValue(5);
    return true;
  });
}

// Gathers the flags of rows whose Tip equals the chosen type's code, ignoring case, and lets
// ProposeNumber pick one up to kMaxTinyint into edtBayrak. Flags of other types don't count: with
// rows A/0, A/1 and B/0, only 0 and 1 are used for A. The pick is remembered so a typed flag can
// be told apart.
bool TfrmProgramDosyasi::ProposeTeraziBayrak() {
  const QString kod = TeraziTipKodu(cbxTip->currentIndex());
  const db::ResultSet& rs = grdTerazi->rows()->result();
  const QVector<int> used = UsedNumbers(grdTerazi, QStringLiteral("Bayrak"), [&](int r) {
    return rs.value(r, QStringLiteral("Tip")).toString().compare(kod, Qt::CaseInsensitive) == 0;
  });
  // On failure the remembered proposal stays unchanged.
  if (!ProposeNumber(edtBayrak, used, kMaxTinyint)) return false;
  teraziBayrakOnerisi_ = edtBayrak->value();
  return true;
}

// All three numbers are checked against the tinyint rule, by their captions, before any parameter
// is built.
void TfrmProgramDosyasi::TeraziSave() {
  definitions::RequireNumbers({{edtBayrak, TinyintRule(Caption(edtBayrak))},
                               {edtKod, TinyintRule(Caption(edtKod))},
                               {edtMiktar, TinyintRule(Caption(edtMiktar))}});
  db::Params params{{QStringLiteral("@Tip"), TeraziTipKodu(cbxTip->currentIndex())},
                    {QStringLiteral("@Bayrak"), edtBayrak->value()},
                    {QStringLiteral("@Kod"), edtKod->value()},
                    {QStringLiteral("@Miktar"), edtMiktar->value()}};
  // Only an edited row carries its old type and flag, letting the procedure update a row whose key
  // fields changed.
  if (!teraziTipKaydi_.isNull())
    params << qMakePair(QStringLiteral("@ONCEKI_Tip"), teraziTipKaydi_)
           << qMakePair(QStringLiteral("@ONCEKI_Bayrak"), teraziBayrakKaydi_);
  // The old-key list is empty for a new format. The InUse entry pairs the flag field with the Tip
  // and Bayrak columns and with the type code and flag being saved.
  SaveRow(QStringLiteral("SP_POS_TERAZI_INSERT_UPDATE"), params, grdTerazi,
          {Sent(cbxTip, QStringLiteral("@Tip")), Sent(edtBayrak, QStringLiteral("@Bayrak")),
           Sent(edtKod, QStringLiteral("@Kod")), Sent(edtMiktar, QStringLiteral("@Miktar"))},
          teraziTipKaydi_.isNull() ? QVariantList() : QVariantList{teraziTipKaydi_, teraziBayrakKaydi_},
          {InUse(edtBayrak, {"Tip", "Bayrak"}, {TeraziTipKodu(cbxTip->currentIndex()), edtBayrak->value()})});
}

void TfrmProgramDosyasi::TeraziDel() {
  // The highlighted row is deleted, whatever the fields hold; flag 0 is a
  // format like any other.
  if (grdTerazi->currentRow() < 0) return ui::showMessage(kChooseRow);
  // The key comes from the list row, not from the fields, which may already hold unsaved edits.
  const QString tip = Text(grdTerazi->currentValue(QStringLiteral("Tip")));
  const QVariant bayrak = grdTerazi->currentValue(QStringLiteral("Bayrak"));
  const int index = TeraziTipIndex(tip);
  // An unknown type letter is shown as the letter itself in the question.
  const QString tipAdi = index >= 0 ? TeraziTipleri().at(index) : tip;
  if (!ui::askYesNo(QStringLiteral("%1, başlangıç değeri %2 olan terazi bayrağını silmek istiyor musunuz?")
                        .arg(tipAdi, Text(bayrak))))
    return;
  DeleteRow(QStringLiteral("SP_POS_TERAZI_DELETE"), {{QStringLiteral("@Tip"), tip}, {QStringLiteral("@Bayrak"), bayrak}},
            grdTerazi, {tip, bayrak});
}

// ---- invoice coordinates ----------------------------------------------------

QWidget* TfrmProgramDosyasi::BuildFaturaPage() {
  // Builds the invoice-coordinate page. The combo items carry each document type's code as item
  // data, and the handlers find, propose and save by that code rather than by item index.
  auto* page = new QWidget;
  auto* fields = new QGridLayout;
  cbxBelgeTipi = new QComboBox(page);
  for (int i = 0; i < BelgeTipleri().size(); ++i) cbxBelgeTipi->addItem(BelgeTipleri().at(i), BelgeTipiKodu(i));
  cbxBelgeTipi->setCurrentIndex(0);
  cbxBelgeTipi->setFixedWidth(121);
  edtSatir = NumberField(page);
  edtX1 = NumberField(page);
  edtY1 = NumberField(page);
  edtX2 = NumberField(page);
  edtY2 = NumberField(page);
  edtX3 = NumberField(page);
  edtY3 = NumberField(page);
  const std::pair<const char*, QWidget*> rows[] = {
      {"Belge Tipi", cbxBelgeTipi},
      {"Sayfa Satır Uzunluğu", edtSatir},
      {"Tarih saat soldan uzaklaşma değeri ", edtX1},
      {"Tarih saat sayfa başından uzaklaşma değeri", edtY1},
      {"Müşteri bilgileri soldan uzaklaşma değeri ", edtX2},
      {"Müş. bilg. sayfa başından uzaklaşma değeri ", edtY2},
      {"Satış ve ödeme satırları soldan uzaklaşma değeri ", edtX3},
      {"Satış ve ödeme sat. sayfa baş. uzaklaşma değeri ", edtY3}};
  // Two columns: the document type and page length, then each X beside its Y.
  int i = 0;
  for (const auto& [label, field] : rows) {
    // Worked layout: i=0 (type) goes to row 0, columns 0–1; i=1 (page length) to row 0, columns
    // 2–3; i=2 (X1) to row 1, columns 0–1; i=3 (Y1) to row 1, columns 2–3. The same pattern
    // follows for X2/Y2 and X3/Y3.
    const int row = i / 2, column = (i % 2) * 2;
    auto* caption = new QLabel(QString::fromUtf8(label), page);
    caption->setBuddy(field);
    fields->addWidget(caption, row, column);
    fields->addWidget(field, row, column + 1);
    ++i;
  }
  grdKoordinat = MakeList(QStringLiteral("SP_POS_KOORDINAT_LIST"),
                          {{QStringLiteral("Tip"), QStringLiteral("Tip"), 60},
                           {QStringLiteral("Satir"), QStringLiteral("Satır"), 60},
                           {QStringLiteral("X1"), QStringLiteral("X1"), 60},
                           {QStringLiteral("Y1"), QStringLiteral("Y1"), 60},
                           {QStringLiteral("X2"), QStringLiteral("X2"), 60},
                           {QStringLiteral("Y2"), QStringLiteral("Y2"), 60},
                           {QStringLiteral("X3"), QStringLiteral("X3"), 60},
                           {QStringLiteral("Y3"), QStringLiteral("Y3"), 60}},
                          page, &TfrmProgramDosyasi::spKoordinatListAfterScroll);
  return FieldsOverGrid(page, fields, grdKoordinat);
}

void TfrmProgramDosyasi::spKoordinatListAfterScroll() {
  const QVariant tip = grdKoordinat->currentValue(QStringLiteral("Tip"));
  // The loaded type becomes @ONCEKI_Tip when saving; it is null when the list has no current row,
  // which marks nothing as loaded.
  koordinatKaydi_ = tip;
  // An empty list leaves the document type chosen; a type the list has no
  // item for shows as its number, and is saved as that number.
  if (!tip.isNull()) {
    int index = cbxBelgeTipi->findData(tip.toInt());
    if (index < 0) {
      // The added item keeps the number as its data, so saving sends the same code. For example,
      // type 7 with no item appears as "7" with data 7.
      cbxBelgeTipi->addItem(QString::number(tip.toInt()), tip.toInt());
      index = cbxBelgeTipi->count() - 1;
    }
    cbxBelgeTipi->setCurrentIndex(index);
  }
  // Column names match the list's columns, so each spin box takes its own column of the
  // highlighted row.
  const std::pair<const char*, QSpinBox*> fields[] = {{"Satir", edtSatir}, {"X1", edtX1}, {"Y1", edtY1},
                                                      {"X2", edtX2},       {"Y2", edtY2}, {"X3", edtX3},
                                                      {"Y3", edtY3}};
  for (const auto& [column, field] : fields)
    field->setValue(Number(grdKoordinat->currentValue(QString::fromLatin1(column))));
}

// Starts a new coordinate set for a document type that has none yet, with every number at 0.
void TfrmProgramDosyasi::KoordinatNew() {
  ReopenForNew(grdKoordinat, [this] {
    // A document type without coordinates yet.
    const QVector<int> used = UsedNumbers(grdKoordinat, QStringLiteral("Tip"));
    // The codes of the last and first listed types are the range handed to NoFreeNumber and
    // ProposeFreeNumber. When nothing is free, a message names the combo's caption and that range,
    // and the callback returns false before any field changes.
    const int last = BelgeTipiKodu(BelgeTipleri().size() - 1), first = BelgeTipiKodu(0);
    if (definitions::NoFreeNumber(used, last, first)) {
      ui::showMessage(definitions::NoFreeNumberText(Caption(cbxBelgeTipi), last, first));
      return false;
    }
    koordinatKaydi_ = QVariant();
    cbxBelgeTipi->setCurrentIndex(cbxBelgeTipi->findData(definitions::ProposeFreeNumber(used, last, first)));
    for (QSpinBox* s : {edtSatir, edtX1, edtY1, edtX2, edtY2, edtX3, edtY3}) s->setValue(0);
    cbxBelgeTipi->setFocus();
    return true;
  });
}

// Checks the seven numbers against the tinyint rule, then sends the chosen type's item data as
// @Tip. A type added by the scroll handler is therefore saved as its own number.
void TfrmProgramDosyasi::KoordinatSave() {
  QVector<definitions::NumberField> numbers;
  for (QSpinBox* s : {edtSatir, edtX1, edtY1, edtX2, edtY2, edtX3, edtY3}) numbers.append({s, TinyintRule(Caption(s))});
  definitions::RequireNumbers(numbers);
  db::Params params{{QStringLiteral("@Tip"), cbxBelgeTipi->currentData().toInt()},
                    {QStringLiteral("@Satir"), edtSatir->value()},
                    {QStringLiteral("@X1"), edtX1->value()},
                    {QStringLiteral("@Y1"), edtY1->value()},
                    {QStringLiteral("@X2"), edtX2->value()},
                    {QStringLiteral("@Y2"), edtY2->value()},
                    {QStringLiteral("@X3"), edtX3->value()},
                    {QStringLiteral("@Y3"), edtY3->value()}};
  // Only a loaded row sends its old type, so a changed type updates that row instead of adding
  // one.
  if (!koordinatKaydi_.isNull()) params.append({QStringLiteral("@ONCEKI_Tip"), koordinatKaydi_});
  QVector<definitions::SentField> sent{Sent(cbxBelgeTipi, QStringLiteral("@Tip"))};
  // Each spin box is paired with the parameter it fills, in the same order as the parameter list
  // above.
  for (const auto& [param, field] : {std::pair{"@Satir", edtSatir}, {"@X1", edtX1}, {"@Y1", edtY1}, {"@X2", edtX2},
                                     {"@Y2", edtY2}, {"@X3", edtX3}, {"@Y3", edtY3}})
    sent.append(Sent(field, QString::fromLatin1(param)));
  SaveRow(QStringLiteral("SP_POS_KOORDINAT_INSERT_UPDATE"), params, grdKoordinat, sent,
          koordinatKaydi_.isNull() ? QVariantList() : QVariantList{koordinatKaydi_},
          {InUse(cbxBelgeTipi, {"Tip"}, {cbxBelgeTipi->currentData().toInt()})});
}

void TfrmProgramDosyasi::KoordinatDel() {
  // The highlighted row is deleted, whatever the fields hold; a page length
  // of 0 is a setting like any other.
  if (grdKoordinat->currentRow() < 0) return ui::showMessage(kChooseRow);
  const int tip = Number(grdKoordinat->currentValue(QStringLiteral("Tip")));
  const int index = BelgeTipiIndex(tip);
  // Shows the type's name when the code has a non-empty item text, otherwise the code itself.
  const QString tipAdi = index >= 0 && !BelgeTipleri().at(index).isEmpty() ? BelgeTipleri().at(index)
                                                                            : QString::number(tip);
  if (!ui::askYesNo(QStringLiteral("%1 belge tipinin koordinatlarını silmek istiyor musunuz?").arg(tipAdi))) return;
  DeleteRow(QStringLiteral("SP_POS_KOORDINAT_DELETE"), {{QStringLiteral("@Tip"), tip}}, grdKoordinat, {tip});
}
