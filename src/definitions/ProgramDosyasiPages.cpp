// The seven list pages of the program-file editor. Each shows its list in a
// read-only grid; the list's current row fills the fields above it, and the
// window's New, Delete and Save buttons act on those fields.
#include "definitions/DefinitionRules.h"
#include "definitions/EditorWriter.h"
#include "definitions/ProgramDosyasiRules.h"
#include "definitions/ProgramDosyasiWidgets.h"
#include "definitions/untProgramDosyasi.h"
#include "dmMain.h"
#include "gui/WidgetHelpers.h"
#include "platform/Prompter.h"
#include "untGeneral.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

using namespace programdosyasi;
using definitions::IntRule;
using definitions::NumberRule;
using definitions::SmallintRule;
using definitions::TinyintRule;

namespace {

const QString kSaved = QStringLiteral("Kayıt Yapıldı.");
const QString kDeleted = QStringLiteral("Kayıt Silindi.");
const QString kChooseRow = QStringLiteral("Lütfen Bir Kayıt Seçiniz.!");

QLineEdit* HiddenID(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->hide();
  return e;
}

// The page's fields above its list (Tab order is the order of creation).
// The text columns share what the number columns leave of the list's width.
void StretchTextColumns(ListGrid* grid, std::initializer_list<int> columns) {
  grid->horizontalHeader()->setStretchLastSection(false);
  for (int c : columns) grid->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
}

QWidget* FieldsOverGrid(QWidget* page, QLayout* fields, QWidget* grid) {
  auto* v = new QVBoxLayout(page);
  v->addLayout(fields);
  v->addWidget(grid, 1);
  return page;
}

QString Text(const QVariant& v) { return v.toString(); }
int Number(const QVariant& v) { return v.toInt(); }

// The caption of a field's row, without the blanks some captions end in.
QString Caption(const QWidget* field) {
  for (const QLabel* l : field->parentWidget()->findChildren<QLabel*>())
    if (l->buddy() == field) return l->text().trimmed();
  return QString();
}

// A field's caption with the parameter it goes to the server as.
definitions::SentField Sent(const QWidget* field, const QString& param, bool decimal = false) {
  return {Caption(field), param, decimal};
}

constexpr int kMaxTinyint = 255;
constexpr int kMaxSmallint = 32767;
constexpr int kMaxFirmaKrediNo = 99;
constexpr double kMaxOran = 99.99;  // decimal(4,2)

// The whole numbers a column of the list holds, of the rows the filter takes.
QVector<int> UsedNumbers(const ListGrid* grid, const QString& column,
                         const std::function<bool(int row)>& take = nullptr) {
  QVector<int> used;
  const db::ResultSet& rs = grid->rows()->result();
  for (int r = 0; r < rs.size(); ++r)
    if (!rs.value(r, column).isNull() && (!take || take(r))) used << rs.value(r, column).toInt();
  return used;
}

}  // namespace

ListGrid* TfrmProgramDosyasi::MakeList(const QString& proc, QVector<GridColumn> columns, QWidget* parent,
                                       Action afterScroll) {
  auto* grid = new ListGrid(std::move(columns), parent);
  // The last column takes the rest of the list's width.
  grid->horizontalHeader()->setStretchLastSection(true);
  listProcs_.insert(grid, proc);
  // The fields follow the current row; an empty list empties them, and what
  // the row put there counts as saved.
  connect(grid, &ListGrid::currentRowChanged, this, [this, afterScroll, parent] {
    ui::guarded([&] { (this->*afterScroll)(); });
    MarkClean(parent);
  });
  return grid;
}

void TfrmProgramDosyasi::OpenList(ListGrid* grid, bool followFields) {
  ShowList(grid, dmdPrj->ConnDB.callProc(listProcs_.value(grid)), followFields);
}

void TfrmProgramDosyasi::ShowList(ListGrid* grid, db::ResultSet rs, bool followFields) {
  // The row the fields name (the one just saved) stays current; otherwise,
  // and on loading, the first row.
  const int row = followFields ? RowNamedByFields(grid, rs) : -1;
  grid->setResult(std::move(rs));
  if (row > 0) grid->setCurrentRow(row);
}

int TfrmProgramDosyasi::RowNamedByFields(const ListGrid* grid, const db::ResultSet& rs) const {
  // A row with its key in the fields by that key, a new one by its number.
  auto byKeyOrNumber = [&rs](const QLineEdit* id, const QString& column, int number) {
    return id->text().isEmpty() ? definitions::RowOf(rs, column, number) : definitions::RowOf(rs, QStringLiteral("ID"), id->text());
  };
  if (grid == grdKrediTus) return byKeyOrNumber(edtKrediTusID, QStringLiteral("Tus_No"), edtKrediTusNo->value());
  if (grid == grdDept) return byKeyOrNumber(edtDeptID, QStringLiteral("Dep_No"), edtDeptNo->value());
  if (grid == grdYemek) return byKeyOrNumber(edtYemekCekiID, QStringLiteral("Firma_No"), edtFirmaNo->value());
  if (grid == grdGrup) return definitions::RowOf(rs, QStringLiteral("Grup_Sira"), edtGrupSiraNo->value());
  if (grid == grdEtiket) return definitions::RowOf(rs, QStringLiteral("Tus_No"), edtTusNo->value());
  if (grid == grdKoordinat) return definitions::RowOf(rs, QStringLiteral("Tip"), cbxBelgeTipi->currentData());
  if (grid == grdTerazi) {
    const QString tip = TeraziTipKodu(cbxTip->currentIndex());
    for (int r = 0; r < rs.size(); ++r)
      if (rs.value(r, QStringLiteral("Tip")).toString().compare(tip, Qt::CaseInsensitive) == 0 &&
          rs.value(r, QStringLiteral("Bayrak")).toInt() == edtBayrak->value())
        return r;
  }
  return -1;
}

void TfrmProgramDosyasi::ReopenForNew(ListGrid* grid) {
  OpenList(grid);
  definitions::ForgetCurrentRow(grid);
}

void TfrmProgramDosyasi::SetRowRules() {
  const auto S = [](std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names) out << QString::fromLatin1(n);
    return out;
  };
  // The key that names a row, and what the user saw of it. The product and
  // group names of a labelled key come from other tables.
  rowRules_ = {{grdKrediTus, {S({"ID"}), S({"Tus_No", "Info"})}},
               {grdDept, {S({"ID"}), S({"Dep_No", "Oran", "Ad", "Gida"})}},
               {grdGrup, {S({"ID"}), S({"Grup_Sira", "Grup_Adi"})}},
               {grdEtiket, {S({"Tus_No"}), S({"Tus_No", "Barkod", "GRUP_ID"})}},
               {grdTerazi, {S({"Tip", "Bayrak"}), S({"Tip", "Bayrak", "Kod", "Miktar"})}},
               {grdKoordinat, {S({"Tip"}), S({"Tip", "Satir", "X1", "Y1", "X2", "Y2", "X3", "Y3"})}},
               {grdYemek, {S({"ID"}), S({"Firma_No", "Firma", "Satir1", "Satir2", "KREDINO"})}}};
}

void TfrmProgramDosyasi::WriteRow(ListGrid* grid, const QVariantList& key, definitions::EditorWrite write,
                                  std::function<void(const definitions::WriteOutcome&)> done) {
  const RowRule rule = rowRules_.value(grid);
  write.listProc = listProcs_.value(grid);
  if (!key.isEmpty()) write.shown = definitions::ShownRowOf(grid->rows()->result(), rule.keyColumns, key, rule.columns);
  // A label group's name shows in the group choice and the labelled keys too.
  write.reread = grid == grdGrup ? QStringList{write.listProc, listProcs_.value(grdEtiket)} : QStringList{write.listProc};
  writer_->Start(std::move(write), {pgGenel, btnCancel, btnNew, btnDel, btnSaveProg},
                 [this, grid, done = std::move(done)](const definitions::WriteOutcome& r) {
                   if (r.lists.size() >= 1) ShowList(grid, r.lists[0]);
                   if (grid == grdGrup && r.lists.size() == 2) {
                     FillLabelGroupCombo(r.lists[0]);
                     ShowList(grdEtiket, r.lists[1]);
                   }
                   if (r.kind == definitions::WriteOutcome::RowChanged) {
                     ui::showError(definitions::kRowChangedText);
                     return;
                   }
                   if (r.kind == definitions::WriteOutcome::NumberTaken) {
                     ui::showError(r.text);
                     return;
                   }
                   done(r);
                 });
}

void TfrmProgramDosyasi::SaveRow(const QString& proc, const db::Params& params, ListGrid* grid,
                                 const QVector<definitions::SentField>& fields, const QVariantList& key,
                                 const QVector<definitions::NumberInUse>& numbers) {
  WriteRow(grid, key, {QString(), std::nullopt, numbers, proc, params, {}},
           [this, params, grid, fields](const definitions::WriteOutcome& r) {
             if (r.kind == definitions::WriteOutcome::Written) return ui::showMessage(kSaved);
             ui::showError(definitions::SaveFailureText(PageCaption(grid->parentWidget()), r,
                                                        definitions::FieldOfServerError(r.text, params, fields)));
           });
}

void TfrmProgramDosyasi::DeleteRow(const QString& proc, const db::Params& params, ListGrid* grid,
                                   const QVariantList& key) {
  WriteRow(grid, key, {QString(), std::nullopt, {}, proc, params, {}}, [this, grid](const definitions::WriteOutcome& r) {
    if (r.kind == definitions::WriteOutcome::Written) return ui::showMessage(kDeleted);
    ui::showError(definitions::DeleteFailureText(PageCaption(grid->parentWidget()), r));
  });
}

// A number of the row being saved that no other row may hold.
static definitions::NumberInUse InUse(const QWidget* field, std::initializer_list<const char*> columns,
                                      const QVariantList& values) {
  QStringList names;
  for (const char* c : columns) names << QString::fromLatin1(c);
  return {names, values, definitions::InUseText(Caption(field))};
}

// The key of a row named by a hidden ID edit; empty for a new row.
static QVariantList KeyOf(const QLineEdit* id) {
  return id->text().isEmpty() ? QVariantList() : QVariantList{id->text()};
}

// @ID only when the hidden edit holds the row's key: empty inserts.
static void AddID(db::Params& params, const QLineEdit* id) {
  if (!id->text().isEmpty()) params.prepend({QStringLiteral("@ID"), id->text()});
}

// ---- credit keys ------------------------------------------------------------

QWidget* TfrmProgramDosyasi::BuildKrediPage() {
  auto* page = new QWidget;
  grdKrediTus = MakeList(QStringLiteral("SP_POS_KREDI_LIST"),
                         {{QStringLiteral("Tus_No"), QStringLiteral("Tuş No"), 70},
                          {QStringLiteral("Info"), QStringLiteral("Açıklama"), 250}},
                         page, &TfrmProgramDosyasi::spKrediTusListAfterScroll);
  auto* form = new QFormLayout;
  edtKrediTusAciklama = TextRow(form, page, QStringLiteral("Açıklama"), 20);
  edtKrediTusNo = NumberRow(form, page, QStringLiteral("Tuş No"));
  edtKrediTusID = HiddenID(page);
  StretchTextColumns(grdKrediTus, {1});
  return FieldsOverGrid(page, form, grdKrediTus);
}

void TfrmProgramDosyasi::spKrediTusListAfterScroll() {
  edtKrediTusAciklama->setText(Text(grdKrediTus->currentValue(QStringLiteral("Info"))));
  edtKrediTusNo->setValue(Number(grdKrediTus->currentValue(QStringLiteral("Tus_No"))));
  edtKrediTusID->setText(Text(grdKrediTus->currentValue(QStringLiteral("ID"))));
}

void TfrmProgramDosyasi::KrediNew() {
  ReopenForNew(grdKrediTus);
  edtKrediTusAciklama->clear();
  edtKrediTusNo->setValue(definitions::ProposeFreeNumber(UsedNumbers(grdKrediTus, QStringLiteral("Tus_No")), kMaxTinyint));
  edtKrediTusID->clear();
  edtKrediTusNo->setFocus();
}

void TfrmProgramDosyasi::KrediSave() {
  definitions::RequireNumbers({{edtKrediTusNo, TinyintRule(Caption(edtKrediTusNo))}});
  db::Params params{{QStringLiteral("@Info"), edtKrediTusAciklama->text()},
                    {QStringLiteral("@Tus_No"), edtKrediTusNo->value()}};
  AddID(params, edtKrediTusID);
  SaveRow(QStringLiteral("SP_POS_KREDI_INSERT_UPDATE"), params, grdKrediTus,
          {Sent(edtKrediTusAciklama, QStringLiteral("@Info")), Sent(edtKrediTusNo, QStringLiteral("@Tus_No"))},
          KeyOf(edtKrediTusID), {InUse(edtKrediTusNo, {"Tus_No"}, {edtKrediTusNo->value()})});
}

void TfrmProgramDosyasi::KrediDel() {
  if (edtKrediTusID->text().isEmpty()) return ui::showMessage(kChooseRow);
  DeleteRow(QStringLiteral("SP_POS_KREDI_DELETE"), {{QStringLiteral("@ID"), edtKrediTusID->text()}},
            grdKrediTus, KeyOf(edtKrediTusID));
}

// ---- VAT departments --------------------------------------------------------

QWidget* TfrmProgramDosyasi::BuildDepartmanPage() {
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
  chkDeptGida->setChecked(grdDept->currentValue(QStringLiteral("Gida")).toBool());
}

void TfrmProgramDosyasi::DeptNew() {
  ReopenForNew(grdDept);
  edtDeptNo->setValue(definitions::ProposeFreeNumber(UsedNumbers(grdDept, QStringLiteral("Dep_No")), kMaxTinyint));
  edtDeptID->clear();
  edtDeptAd->clear();
  edtDeptOran->setText(definitions::TurkishNumber(0, 2));
  chkDeptGida->setChecked(true);
  edtDeptNo->setFocus();
}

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

void TfrmProgramDosyasi::DeptDel() {
  if (edtDeptID->text().isEmpty()) return ui::showMessage(kChooseRow);
  DeleteRow(QStringLiteral("SP_POS_VERGI_DELETE"), {{QStringLiteral("@ID"), edtDeptID->text()}}, grdDept,
            KeyOf(edtDeptID));
}

// ---- label groups -----------------------------------------------------------

QWidget* TfrmProgramDosyasi::BuildGrupPage() {
  auto* page = new QWidget;
  auto* form = new QFormLayout;
  edtGrupSiraNo = NumberRow(form, page, QStringLiteral("Sıra No"));
  edtGrupAdi = TextRow(form, page, QStringLiteral("Grup Adı"), 20);
  grdGrup = MakeList(QStringLiteral("SP_POS_ETIKET_GRUP_LIST"),
                     {{QStringLiteral("ID"), QStringLiteral("ID"), 60},
                      {QStringLiteral("Grup_Sira"), QStringLiteral("Sıra No"), 70},
                      {QStringLiteral("Grup_Adi"), QStringLiteral("Grup Adı"), 250}},
                     page, &TfrmProgramDosyasi::spGrupListAfterScroll);
  StretchTextColumns(grdGrup, {2});
  return FieldsOverGrid(page, form, grdGrup);
}

void TfrmProgramDosyasi::spGrupListAfterScroll() {
  grupKaydi_ = grdGrup->currentValue(QStringLiteral("ID"));
  edtGrupSiraNo->setValue(Number(grdGrup->currentValue(QStringLiteral("Grup_Sira"))));
  edtGrupAdi->setText(Text(grdGrup->currentValue(QStringLiteral("Grup_Adi"))));
}

void TfrmProgramDosyasi::GrupNew() {
  ReopenForNew(grdGrup);
  grupKaydi_ = QVariant();
  // Order numbers from 1: a group is deleted by a number above 0.
  edtGrupSiraNo->setValue(definitions::ProposeFreeNumber(UsedNumbers(grdGrup, QStringLiteral("Grup_Sira")),
                                                         edtGrupSiraNo->maximum(), 1));
  edtGrupAdi->clear();
  edtGrupAdi->setFocus();
}

void TfrmProgramDosyasi::GrupSave() {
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
  if (grdGrup->currentRow() < 0 || sira <= 0) return ui::showMessage(kChooseRow);
  const QString ad = Text(grdGrup->currentValue(QStringLiteral("Grup_Adi"))).trimmed();
  if (!ui::askYesNo(ad.isEmpty() ? QStringLiteral("%1 sıra numaralı etiket grubunu silmek istiyor musunuz?").arg(sira)
                                 : QStringLiteral("%1 etiket grubunu silmek istiyor musunuz?").arg(ad)))
    return;
  // The labelled keys' group choice no longer offers it (WriteRow reads both
  // lists again).
  DeleteRow(QStringLiteral("SP_POS_ETIKET_GRUP_DELETE"), {{QStringLiteral("@Grup_Sira"), sira}}, grdGrup,
            {grdGrup->currentValue(QStringLiteral("ID"))});
}

void TfrmProgramDosyasi::FillLabelGroupCombo() {
  FillLabelGroupCombo(dmdPrj->ConnDB.callProc(QStringLiteral("SP_POS_ETIKET_GRUP_LIST")));
}

void TfrmProgramDosyasi::FillLabelGroupCombo(const db::ResultSet& rs) {
  const QSignalBlocker block(cbxGrup);
  cbxGrup->clear();
  grupIDs_.clear();
  for (int r = 0; r < rs.size(); ++r) {
    grupIDs_.push_back(std::make_unique<TID>(rs.value(r, QStringLiteral("ID")).toString()));
    cbxGrup->addItem(rs.value(r, QStringLiteral("Grup_Adi")).toString());
  }
  cbxGrup->setCurrentIndex(-1);
}

const TID* TfrmProgramDosyasi::GrupTID(int index) const {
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
  etiketKaydi_ = grdEtiket->currentValue(QStringLiteral("Tus_No"));
  edtTusNo->setValue(Number(grdEtiket->currentValue(QStringLiteral("Tus_No"))));
  edtBarkod->setText(Text(grdEtiket->currentValue(QStringLiteral("Barkod"))));
  edtUrunAdi->setText(Text(grdEtiket->currentValue(QStringLiteral("Urun_Adi"))));
  // The group whose identifier the key carries; none when it has gone.
  const QString grupID = Text(grdEtiket->currentValue(QStringLiteral("GRUP_ID")));
  cbxGrup->setCurrentIndex(-1);
  for (int i = 0; i < cbxGrup->count(); ++i)
    if (GrupTID(i)->ID() == grupID) {
      cbxGrup->setCurrentIndex(i);
      break;
    }
}

void TfrmProgramDosyasi::EtiketNew() {
  // The group choice stays.
  const int grup = cbxGrup->currentIndex();
  ReopenForNew(grdEtiket);
  cbxGrup->setCurrentIndex(grup);
  etiketKaydi_ = QVariant();
  // Key numbers from 1: a key is deleted by a number above 0.
  edtTusNo->setValue(definitions::ProposeFreeNumber(UsedNumbers(grdEtiket, QStringLiteral("Tus_No")), kMaxTinyint, 1));
  edtBarkod->clear();
  edtUrunAdi->clear();
  edtBarkod->setFocus();
}

void TfrmProgramDosyasi::EtiketSave() {
  const TID* grup = GrupTID(cbxGrup->currentIndex());
  if (!grup) return ui::showMessage(QStringLiteral("Lütfen Etiket Grup Tanımlayınız.!"));
  definitions::RequireNumbers({{edtTusNo, TinyintRule(Caption(edtTusNo))}});
  db::Params params{{QStringLiteral("@Tus_No"), edtTusNo->value()},
                    {QStringLiteral("@Barkod"), edtBarkod->text()},
                    {QStringLiteral("@GRUP_ID"), grup->ID()}};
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
  DeleteRow(QStringLiteral("SP_POS_ETIKET_DELETE"), {{QStringLiteral("@Tus_No"), tusNo}}, grdEtiket,
            {grdEtiket->currentValue(QStringLiteral("Tus_No"))});
}

void TfrmProgramDosyasi::edtBarkodKeyDown() {
  // The whole field goes to the look-up, so a long barcode is not cut.
  const db::ResultSet rs =
      dmdPrj->ConnDB.callProc(QStringLiteral("SP_STOK_LIST"), {{QStringLiteral("@BARKOD"), edtBarkod->text()}});
  edtUrunAdi->setText(rs.isEmpty() ? QStringLiteral("BİLİNMEYEN ÜRÜN") : rs.value(0, QStringLiteral("Urun_Adi")).toString());
}

// ---- scale barcode formats --------------------------------------------------

QWidget* TfrmProgramDosyasi::BuildTeraziPage() {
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
    if (teraziTipKaydi_.isNull() && edtBayrak->value() == teraziBayrakOnerisi_) ProposeTeraziBayrak();
  });
  grdTerazi = MakeList(QStringLiteral("SP_POS_TERAZI_LIST"),
                       {{QStringLiteral("Tip"), QStringLiteral("Barkod Tipi"), 90},
                        {QStringLiteral("Bayrak"), QStringLiteral("Barkod Başlangıç Değeri"), 175},
                        {QStringLiteral("Kod"), QStringLiteral("Kod Uzunluğu"), 120},
                        {QStringLiteral("Miktar"), QStringLiteral("Gramaj Uzunluğu"), 130}},
                       page, &TfrmProgramDosyasi::spTeraziListAfterScroll);
  return FieldsOverGrid(page, form, grdTerazi);
}

void TfrmProgramDosyasi::spTeraziListAfterScroll() {
  teraziTipKaydi_ = grdTerazi->currentValue(QStringLiteral("Tip"));
  teraziBayrakKaydi_ = grdTerazi->currentValue(QStringLiteral("Bayrak"));
  edtBayrak->setValue(Number(grdTerazi->currentValue(QStringLiteral("Bayrak"))));
  edtKod->setValue(Number(grdTerazi->currentValue(QStringLiteral("Kod"))));
  edtMiktar->setValue(Number(grdTerazi->currentValue(QStringLiteral("Miktar"))));
  // An unknown type letter leaves the choice as it is.
  const int tip = TeraziTipIndex(Text(grdTerazi->currentValue(QStringLiteral("Tip"))));
  if (tip >= 0) cbxTip->setCurrentIndex(tip);
}

void TfrmProgramDosyasi::TeraziNew() {
  // The type stays; the flag is one its type does not use yet.
  const int tip = cbxTip->currentIndex();
  ReopenForNew(grdTerazi);
  cbxTip->setCurrentIndex(tip);
  teraziTipKaydi_ = teraziBayrakKaydi_ = QVariant();
  ProposeTeraziBayrak();
  edtKod->setValue(5);
  edtMiktar->setValue(5);
}

void TfrmProgramDosyasi::ProposeTeraziBayrak() {
  const QString kod = TeraziTipKodu(cbxTip->currentIndex());
  const db::ResultSet& rs = grdTerazi->rows()->result();
  teraziBayrakOnerisi_ = definitions::ProposeFreeNumber(
      UsedNumbers(grdTerazi, QStringLiteral("Bayrak"),
                  [&](int r) { return rs.value(r, QStringLiteral("Tip")).toString().compare(kod, Qt::CaseInsensitive) == 0; }),
      kMaxTinyint);
  edtBayrak->setValue(teraziBayrakOnerisi_);
}

void TfrmProgramDosyasi::TeraziSave() {
  definitions::RequireNumbers({{edtBayrak, TinyintRule(Caption(edtBayrak))},
                               {edtKod, TinyintRule(Caption(edtKod))},
                               {edtMiktar, TinyintRule(Caption(edtMiktar))}});
  db::Params params{{QStringLiteral("@Tip"), TeraziTipKodu(cbxTip->currentIndex())},
                    {QStringLiteral("@Bayrak"), edtBayrak->value()},
                    {QStringLiteral("@Kod"), edtKod->value()},
                    {QStringLiteral("@Miktar"), edtMiktar->value()}};
  if (!teraziTipKaydi_.isNull())
    params << qMakePair(QStringLiteral("@ONCEKI_Tip"), teraziTipKaydi_)
           << qMakePair(QStringLiteral("@ONCEKI_Bayrak"), teraziBayrakKaydi_);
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
  const QString tip = Text(grdTerazi->currentValue(QStringLiteral("Tip")));
  const QVariant bayrak = grdTerazi->currentValue(QStringLiteral("Bayrak"));
  const int index = TeraziTipIndex(tip);
  const QString tipAdi = index >= 0 ? TeraziTipleri().at(index) : tip;
  if (!ui::askYesNo(QStringLiteral("%1, başlangıç değeri %2 olan terazi bayrağını silmek istiyor musunuz?")
                        .arg(tipAdi, Text(bayrak))))
    return;
  DeleteRow(QStringLiteral("SP_POS_TERAZI_DELETE"), {{QStringLiteral("@Tip"), tip}, {QStringLiteral("@Bayrak"), bayrak}},
            grdTerazi, {tip, bayrak});
}

// ---- invoice coordinates ----------------------------------------------------

QWidget* TfrmProgramDosyasi::BuildFaturaPage() {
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
  koordinatKaydi_ = tip;
  // An empty list leaves the document type chosen; a type the list has no
  // item for shows as its number, and is saved as that number.
  if (!tip.isNull()) {
    int index = cbxBelgeTipi->findData(tip.toInt());
    if (index < 0) {
      cbxBelgeTipi->addItem(QString::number(tip.toInt()), tip.toInt());
      index = cbxBelgeTipi->count() - 1;
    }
    cbxBelgeTipi->setCurrentIndex(index);
  }
  const std::pair<const char*, QSpinBox*> fields[] = {{"Satir", edtSatir}, {"X1", edtX1}, {"Y1", edtY1},
                                                      {"X2", edtX2},       {"Y2", edtY2}, {"X3", edtX3},
                                                      {"Y3", edtY3}};
  for (const auto& [column, field] : fields)
    field->setValue(Number(grdKoordinat->currentValue(QString::fromLatin1(column))));
}

void TfrmProgramDosyasi::KoordinatNew() {
  ReopenForNew(grdKoordinat);
  koordinatKaydi_ = QVariant();
  // A document type without coordinates yet.
  const int kod = definitions::ProposeFreeNumber(UsedNumbers(grdKoordinat, QStringLiteral("Tip")),
                                                 BelgeTipiKodu(BelgeTipleri().size() - 1), BelgeTipiKodu(0));
  cbxBelgeTipi->setCurrentIndex(cbxBelgeTipi->findData(kod));
  for (QSpinBox* s : {edtSatir, edtX1, edtY1, edtX2, edtY2, edtX3, edtY3}) s->setValue(0);
  cbxBelgeTipi->setFocus();
}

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
  if (!koordinatKaydi_.isNull()) params.append({QStringLiteral("@ONCEKI_Tip"), koordinatKaydi_});
  QVector<definitions::SentField> sent{Sent(cbxBelgeTipi, QStringLiteral("@Tip"))};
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
  const QString tipAdi = index >= 0 && !BelgeTipleri().at(index).isEmpty() ? BelgeTipleri().at(index)
                                                                            : QString::number(tip);
  if (!ui::askYesNo(QStringLiteral("%1 belge tipinin koordinatlarını silmek istiyor musunuz?").arg(tipAdi))) return;
  DeleteRow(QStringLiteral("SP_POS_KOORDINAT_DELETE"), {{QStringLiteral("@Tip"), tip}}, grdKoordinat, {tip});
}

// ---- meal-voucher firms -----------------------------------------------------

QWidget* TfrmProgramDosyasi::BuildYemekPage() {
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
  sBitBtn3 = EditorButton(QStringLiteral("YEMEK ÇEKİNİ KASAYA GÖNDER"), page, false);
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

void TfrmProgramDosyasi::YemekNew() {
  ReopenForNew(grdYemek);
  // Firm and credit numbers from 1, each one no firm uses.
  edtFirmaNo->setValue(definitions::ProposeFreeNumber(UsedNumbers(grdYemek, QStringLiteral("Firma_No")), kMaxSmallint, 1));
  for (QLineEdit* e : {edtFirma, edtFisNotu1, edtFisNotu2, edtYemekCekiID}) e->clear();
  edtKrediNo->setValue(
      definitions::ProposeFreeNumber(UsedNumbers(grdYemek, QStringLiteral("KREDINO")), kMaxFirmaKrediNo, 1));
  edtFirma->setFocus();
}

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

void TfrmProgramDosyasi::YemekDel() {
  if (edtYemekCekiID->text().isEmpty()) return ui::showMessage(kChooseRow);
  DeleteRow(QStringLiteral("SP_POS_YEMEK_CEKI_KARTI_FIRMALARI_DELETE"),
            {{QStringLiteral("@ID"), edtYemekCekiID->text()}}, grdYemek, KeyOf(edtYemekCekiID));
}
