/*
 * A read-only table over a ResultSetModel that it owns, with a centred label on the viewport while
 * the result has no rows. setResult swaps the rows, sizes the label and makes the first row
 * current or reports -1. The selection model's current-row change is re-emitted as a plain row
 * number. Clicks, moving keys and type-ahead first ask the leave guard through MayLeave, and focus
 * alone never picks a row.
 */
#include "platform/ListGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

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
  // Connected after setModel, because setModel gives the view a new selection model.
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { emit currentRowChanged(current.isValid() ? current.row() : -1); });
}

void ListGrid::setResult(db::ResultSet rs) {
  model_->setResult(std::move(rs));
  lblEmpty_->setVisible(model_->rowCount() == 0);
  // The label sits in no layout, so it is sized to the viewport here and on every resize.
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
  // The selection model signals nothing when the index is already current, so the row is announced
  // here instead.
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

void ListGrid::focusInEvent(QFocusEvent* event) {
  // The item view would make its first row current here, which an editor
  // takes for the user's choice and copies over what was typed.
  if (currentIndex().isValid()) return QTableView::focusInEvent(event);
  // Skips the item view's handler but still repaints, so the focus frame shows.
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void ListGrid::mousePressEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  // Only a click on a different valid row asks the guard; accepting it stops the press here,
  // keeping the current row.
  if (at.isValid() && at.row() != currentRow() && !MayLeave()) return event->accept();
  QTableView::mousePressEvent(event);
}

void ListGrid::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      // Only these row-moving keys ask the guard; every other key passes straight through.
      if (!MayLeave()) return event->accept();
      break;
    default:
      break;
  }
  QTableView::keyPressEvent(event);
}

void ListGrid::keyboardSearch(const QString& search) {
  // Type-ahead jumps to a matching row, so a refused guard drops the search.
  if (!MayLeave()) return;
  QTableView::keyboardSearch(search);
}
