#pragma once
// A read-only table model over a loaded result set, with the columns a grid
// shows (field, caption, width) fixed by the window.
#include "platform/Database.h"

#include <QAbstractTableModel>
#include <QVector>

class QTableView;

struct GridColumn {
  QString field;
  QString caption;
  int width;
  int decimals = -1;  // >= 0: a number shown the Turkish way with this many decimals ("8,50")
};

class ResultSetModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  ResultSetModel(QVector<GridColumn> columns, QObject* parent = nullptr);

  void setResult(db::ResultSet rs);
  void clear() { setResult({}); }
  const db::ResultSet& result() const { return rs_; }
  // Applies captions and widths to a view bound to this model.
  void applyWidths(QTableView* view) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

 private:
  QVector<GridColumn> columns_;
  QVector<int> source_;  // result column of each grid column, -1 when absent
  db::ResultSet rs_;
};
