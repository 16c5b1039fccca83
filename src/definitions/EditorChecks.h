#pragma once
// What every editor window shares: the check of a number field against the
// range its column holds, the question before unsaved edits are dropped,
// Turkish decimals, and field widths that show a whole value.
#include "platform/Database.h"

#include <QString>
#include <QVector>
#include <stdexcept>

class ListGrid;
class QAbstractSpinBox;
class QLineEdit;
class QWidget;

namespace definitions {

// Input a window refuses before anything reaches the server; the text is
// Turkish and names the field.
struct InputRefused : std::runtime_error {
  explicit InputRefused(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// A number field's caption, the range its column (or the editor) allows and
// how many decimals it takes. A decimal column too wide for a double's exact
// range gives its digits before the comma instead of a maximum (the maximum
// is then that many nines, with as many after the comma as it takes).
struct NumberRule {
  QString label;
  double minimum;
  double maximum;
  int decimals = 0;
  int wholeDigits = 0;
};

// How a number typed by a Turkish user reads; one rule for every number
// field, decimal or whole. The comma is the decimal point. A dot only groups
// thousands, and only where nothing else can be meant: groups of exactly
// three digits after the first, followed by a decimal comma or with more than
// one dot ("1.250,50", "1.500.000"). A dot without a comma ("1.500", "8.5")
// may be a decimal point or a thousands dot: such a text is refused, never
// read as either. Blanks around the number and a leading minus are allowed.
enum class Reading { Number, Empty, TwoMeanings, NotANumber };
struct TypedNumber {
  Reading reading;
  // The number with a point and without grouping, leading zeros or the sign
  // of a zero ("1250.50", "-8.5", "0"); empty unless it is a number.
  QString exact;
};
TypedNumber ReadTypedNumber(const QString& text);

// Why the typed text may not be saved: "<label> boş bırakılamaz.",
// "<label> '1.500' iki türlü okunabilir (...)" or "<label> <min> ile <max>
// arasında olmalı." (not a number, out of range, more decimals than the
// column keeps); empty when it may.
QString NumberFieldError(const QString& text, const NumberRule& rule);

// Checks the fields (spin boxes or text fields) in order: the first refusal,
// empty when there is none; RequireNumbers throws it as InputRefused.
struct NumberField {
  const QWidget* field;
  NumberRule rule;
};
QString FirstNumberError(const QVector<NumberField>& fields);
void RequireNumbers(const QVector<NumberField>& fields);

// Common ranges of the columns the editors write.
NumberRule TinyintRule(const QString& label);   // 0 to 255
NumberRule SmallintRule(const QString& label);  // -32768 to 32767
NumberRule IntRule(const QString& label);       // the whole int range

// The number as a Turkish text ("8,50").
QString TurkishNumber(double value, int decimals);

// A server refusal of a save: the editor's own messages (upper case) pass as
// they are; the server's own text comes after a Turkish line that names what
// was being saved.
QString SaveErrorText(const QString& what, const QString& serverText);
// The same, naming the field the server refused when it can be told.
QString SaveErrorText(const QString& what, const QString& serverText, const QString& field);

// A field as it went to the server: its caption, its parameter, and whether
// it holds a decimal number.
struct SentField {
  QString label;
  QString param;
  bool decimal = false;
};
// The caption of the field a server refusal points at: the column the text
// names, the text longer than the type it names, the whole number outside the
// range it names, the decimal of a numeric overflow. Empty when none can be
// told.
QString FieldOfServerError(const QString& serverText, const db::Params& params, const QVector<SentField>& fields);

// The same for a delete, after "Hata :"; a row that other rows still refer
// to is said to be so.
QString DeleteErrorText(const QString& what, const QString& serverText);

// The values the user can edit on a page, as one text: comparing two of them
// tells whether anything was changed.
QString FieldsState(const QWidget* page);

// Asks "Değişiklikler kaydedilmedi. Çıkılsın mı?" (No by default) when there
// are unsaved changes; true when the window may close.
bool MayDiscardChanges(bool changed);

// A width that shows maxLength of the font's widest characters (digits only,
// or letters and digits) inside the field.
int WholeValueWidth(const QWidget* field, int maxLength, bool digitsOnly);
void FitWholeValue(QLineEdit* field, int maxLength, bool digitsOnly = false);

// A text pasted or dropped into the field that would make it longer than
// its maximum length is refused whole, and said so naming the field (its
// buddy label, after its group's title), instead of being cut silently.
void RefuseLongPaste(QLineEdit* field);
// The caption a field is named by in messages: its label's text, after the
// title of the group box it sits in.
QString FieldCaption(const QWidget* field);

// The row of a list whose column holds the value, the newest (highest key)
// of several; -1 when none does. After a save the list is reopened on the row
// the fields name: by its key, or a new row by its number.
int RowOf(const db::ResultSet& rs, const QString& column, const QVariant& value,
          const QString& keyColumn = QStringLiteral("ID"));

// After New no row of the list is highlighted (Delete then asks for one);
// the fields keep what New put there.
void ForgetCurrentRow(ListGrid* list);

}  // namespace definitions
