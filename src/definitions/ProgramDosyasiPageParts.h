#pragma once
// What the list pages of the program-file editor share: their layout, the
// values of the current row, the captions of their fields and the numbers
// their rows use.
#include "definitions/EditorChecks.h"
#include "definitions/EditorWrite.h"
#include "platform/Database.h"
#include "platform/ListGrid.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <initializer_list>

class QLayout;
class QLineEdit;
class QWidget;

class QSpinBox;

namespace programdosyasi {

inline const QString kChooseRow = QStringLiteral("Lütfen Bir Kayıt Seçiniz.!");

constexpr int kMaxTinyint = 255;
constexpr int kMaxSmallint = 32767;
constexpr int kMaxFirmaKrediNo = 99;
constexpr double kMaxOran = 99.99;  // decimal(4,2)

// A hidden edit holding the current row's key.
QLineEdit* HiddenID(QWidget* parent);
// The text columns share what the number columns leave of the list's width.
void StretchTextColumns(ListGrid* grid, std::initializer_list<int> columns);
// The page's fields above its list (Tab order is the order of creation).
QWidget* FieldsOverGrid(QWidget* page, QLayout* fields, QWidget* grid);

QString Text(const QVariant& v);
int Number(const QVariant& v);
// The caption of a field's row, without the blanks some captions end in.
QString Caption(const QWidget* field);
// Puts the number New proposes into the field; with none free, says so
// naming the field and returns false.
bool ProposeNumber(QSpinBox* field, const QVector<int>& used, int maximum, int minimum = 0);
// A field's caption with the parameter it goes to the server as.
definitions::SentField Sent(const QWidget* field, const QString& param, bool decimal = false);
// The whole numbers a column of the list holds, of the rows the filter takes.
QVector<int> UsedNumbers(const ListGrid* grid, const QString& column,
                         const std::function<bool(int row)>& take = nullptr);

// A number of the row being saved that no other row may hold.
definitions::NumberInUse InUse(const QWidget* field, std::initializer_list<const char*> columns,
                               const QVariantList& values);
// The key of a row named by a hidden ID edit; empty for a new row.
QVariantList KeyOf(const QLineEdit* id);
// @ID only when the hidden edit holds the row's key: empty inserts.
void AddID(db::Params& params, const QLineEdit* id);

}  // namespace programdosyasi
