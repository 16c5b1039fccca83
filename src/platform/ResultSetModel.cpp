/*
 * Shows a loaded result set as a read-only grid whose columns the window fixes. setResult swaps in
 * the rows and maps each grid column to its result column by field name. rowCount and columnCount
 * size the grid from the rows and the fixed columns. data reads each cell through that map:
 * Boolean values become check boxes, columns with decimals become Turkish-style numbers, and
 * date-times are shown as day.month.year time.
 */
#include "platform/ResultSetModel.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QTableView>

ResultSetModel::ResultSetModel(QVector<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void ResultSetModel::setResult(db::ResultSet rs) {
  // Rows and the column map change together between begin and end of the reset, so a bound view
  // never asks for a cell through a map that no longer matches the rows.
  beginResetModel();
  rs_ = std::move(rs);
  source_.clear();
  for (const auto& c : columns_) source_ << rs_.columnIndex(c.field);
  endResetModel();
}

void ResultSetModel::applyWidths(QTableView* view) const {
  for (int i = 0; i < columns_.size(); ++i) view->setColumnWidth(i, columns_[i].width);
}

int ResultSetModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rs_.size();
}

int ResultSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ResultSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= source_.size()) return {};
  const int src = source_[index.column()];
  // A field the result lacks gives an empty cell in every row instead of an error.
  if (src < 0) return {};
  const QVariant& v = rs_.rows[index.row()][src];
  // A Boolean column shows as a check box.
  if (v.typeId() == QMetaType::Bool && !v.isNull()) {
    if (role == Qt::CheckStateRole) return static_cast<int>(v.toBool() ? Qt::Checked : Qt::Unchecked);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return QString();
  }
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    if (v.isNull()) return QString();
    if (columns_[index.column()].decimals >= 0) {
      static const QLocale tr(QLocale::Turkish, QLocale::Turkey);
      bool ok = false;
      const double number = v.toDouble(&ok);
      // For example, 1234.5 with 2 decimals gives "1.234,50" in the Turkish locale, then "1234,50"
      // once the group separator is removed.
      if (ok) return tr.toString(number, 'f', columns_[index.column()].decimals).remove(tr.groupSeparator());
    }
    if (v.typeId() == QMetaType::QDateTime)
      return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return v.toString();
  }
  return {};
}

QVariant ResultSetModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal && role == Qt::DisplayRole && section < columns_.size())
    return columns_[section].caption;
  return QAbstractTableModel::headerData(section, o, role);
}
