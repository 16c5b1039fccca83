#pragma once
// The read-only list every window shows over a procedure's rows: no editing,
// whole rows selected (several at once), type-ahead search, a vertical scroll
// bar only, and "Gösterilecek Veri Bulunamadı" while it has no rows.
// Taking the focus makes no row current: only the user's move (a click on a
// row, the arrow and page keys, type-ahead) does, and an editor may refuse
// that move (see setLeaveGuard) while its fields hold edits not yet saved.
#include "platform/ResultSetModel.h"

#include <QTableView>
#include <functional>

class QLabel;

class ListGrid : public QTableView {
  Q_OBJECT
 public:
  ListGrid(QVector<GridColumn> columns, QWidget* parent = nullptr);

  ResultSetModel* rows() const { return model_; }
  // Shows the rows and makes the first one current (none when empty).
  void setResult(db::ResultSet rs);
  // Index of the current row, -1 when there is none.
  int currentRow() const;
  // The current row's value of a column; null when there is no current row.
  QVariant currentValue(const QString& column) const;
  void setCurrentRow(int row);
  bool emptyTextShown() const;
  // Asked before the user moves to another row; false keeps the current one.
  void setLeaveGuard(std::function<bool()> guard) { leaveGuard_ = std::move(guard); }
  void keyboardSearch(const QString& search) override;

 signals:
  // The current row moved (or the list was reopened); -1 when the list is empty.
  void currentRowChanged(int row);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ResultSetModel* model_;
  bool MayLeave() const { return !leaveGuard_ || leaveGuard_(); }

  QLabel* lblEmpty_;
  std::function<bool()> leaveGuard_;
};
