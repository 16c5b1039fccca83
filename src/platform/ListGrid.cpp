#include "platform/ListGrid.h"

#include <QHeaderView>
#include <QLabel>

ListGrid::ListGrid(QVector<GridColumn> columns, QWidget* parent)
    : QTableView(parent), model_(new ResultSetModel(std::move(columns), this)) {
  setModel(model_);
  model_->applyWidths(this);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(18);
  setWordWrap(false);
  setTabKeyNavigation(false);
  lblEmpty_ = new QLabel(QStringLiteral("Gösterilecek Veri Bulunamadı"), viewport());
  lblEmpty_->setAlignment(Qt::AlignCenter);
  lblEmpty_->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { emit currentRowChanged(current.isValid() ? current.row() : -1); });
}

void ListGrid::setResult(db::ResultSet rs) {
  model_->setResult(std::move(rs));
  lblEmpty_->setVisible(model_->rowCount() == 0);
  lblEmpty_->resize(viewport()->size());
  // A reset leaves no current row; the first row becomes current, as a
  // reopened dataset stands on its first record.
  if (model_->rowCount() > 0)
    setCurrentRow(0);
  else
    emit currentRowChanged(-1);
}

int ListGrid::currentRow() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.row() : -1;
}

QVariant ListGrid::currentValue(const QString& column) const {
  const int row = currentRow();
  return row < 0 ? QVariant() : model_->result().value(row, column);
}

void ListGrid::setCurrentRow(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const QModelIndex target = model_->index(row, 0);
  if (currentIndex() == target)
    emit currentRowChanged(row);
  else
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool ListGrid::emptyTextShown() const { return !lblEmpty_->isHidden(); }

void ListGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  lblEmpty_->resize(viewport()->size());
}
