// The list pages of the program-file editor: what they share. Each shows its
// list in a read-only grid; the list's current row fills the fields above
// it, and the window's New, Delete and Save buttons act on those fields. The
// pages themselves: ProgramDosyasiKeyPages.cpp (credit keys, VAT departments,
// meal-voucher firms), ProgramDosyasiLabelPages.cpp (label groups and
// labelled keys), ProgramDosyasiFormatPages.cpp (scale barcode formats and
// invoice coordinates).
#include "definitions/DefinitionRules.h"
#include "definitions/EditorWriter.h"
#include "definitions/ProgramDosyasiPageParts.h"
#include "definitions/ProgramDosyasiRules.h"
#include "definitions/untProgramDosyasi.h"
#include "dmMain.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>
#include <utility>

namespace programdosyasi {

QLineEdit* HiddenID(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->hide();
  return e;
}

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

bool ProposeNumber(QSpinBox* field, const QVector<int>& used, int maximum, int minimum) {
  if (definitions::NoFreeNumber(used, maximum, minimum)) {
    ui::showMessage(definitions::NoFreeNumberText(Caption(field), maximum, minimum));
    return false;
  }
  field->setValue(definitions::ProposeFreeNumber(used, maximum, minimum));
  return true;
}

QString Caption(const QWidget* field) {
  for (const QLabel* l : field->parentWidget()->findChildren<QLabel*>())
    if (l->buddy() == field) return l->text().trimmed();
  return QString();
}

definitions::SentField Sent(const QWidget* field, const QString& param, bool decimal) {
  return {Caption(field), param, decimal};
}

QVector<int> UsedNumbers(const ListGrid* grid, const QString& column, const std::function<bool(int row)>& take) {
  QVector<int> used;
  const db::ResultSet& rs = grid->rows()->result();
  for (int r = 0; r < rs.size(); ++r)
    if (!rs.value(r, column).isNull() && (!take || take(r))) used << rs.value(r, column).toInt();
  return used;
}

definitions::NumberInUse InUse(const QWidget* field, std::initializer_list<const char*> columns,
                               const QVariantList& values) {
  QStringList names;
  for (const char* c : columns) names << QString::fromLatin1(c);
  return {names, values, definitions::InUseText(Caption(field))};
}

QVariantList KeyOf(const QLineEdit* id) {
  return id->text().isEmpty() ? QVariantList() : QVariantList{id->text()};
}

void AddID(db::Params& params, const QLineEdit* id) {
  if (!id->text().isEmpty()) params.prepend({QStringLiteral("@ID"), id->text()});
}

}  // namespace programdosyasi

using namespace programdosyasi;

namespace {

const QString kSaved = QStringLiteral("Kayıt Yapıldı.");
const QString kDeleted = QStringLiteral("Kayıt Silindi.");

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
  // The user's move to another row replaces the page's fields: typed edits are given up only when asked.
  grid->setLeaveGuard([this, parent] {
    return definitions::MayDiscardChanges(definitions::FieldsState(parent) != cleanStates_.value(parent));
  });
  return grid;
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

void TfrmProgramDosyasi::ReopenForNew(ListGrid* grid, std::function<bool()> propose) {
  writer_->Start(definitions::ListRead({listProcs_.value(grid)}), {pgGenel, btnCancel, btnNew, btnDel, btnSaveProg},
                 [this, grid, propose = std::move(propose)](const definitions::WriteOutcome& r) {
                   if (r.kind != definitions::WriteOutcome::Written) {
                     ui::showError(kAyarlarOkunamadi + r.text);
                     return;
                   }
                   ShowList(grid, r.lists.value(0));
                   // No number free: nothing proposed, the row shown stays.
                   if (!propose()) return;
                   definitions::ForgetCurrentRow(grid);
                   // What New proposes is no edit of the user's.
                   MarkClean(grid->parentWidget());
                 });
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
  WriteRow(grid, key, {QString(), std::nullopt, numbers, proc, params, {}, {}},
           [this, params, grid, fields](const definitions::WriteOutcome& r) {
             if (r.kind == definitions::WriteOutcome::Written) return ui::showMessage(kSaved);
             ui::showError(definitions::SaveFailureText(PageCaption(grid->parentWidget()), r,
                                                        definitions::FieldOfServerError(r.text, params, fields)));
           });
}

void TfrmProgramDosyasi::DeleteRow(const QString& proc, const db::Params& params, ListGrid* grid,
                                   const QVariantList& key) {
  WriteRow(grid, key, {QString(), std::nullopt, {}, proc, params, {}, {}}, [this, grid](const definitions::WriteOutcome& r) {
    if (r.kind == definitions::WriteOutcome::Written) return ui::showMessage(kDeleted);
    ui::showError(definitions::DeleteFailureText(PageCaption(grid->parentWidget()), r));
  });
}
