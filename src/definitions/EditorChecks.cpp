/*
 * Collects the checks and helpers the editor windows share. ReadTypedNumber reads typed numbers in
 * Turkish form (comma decimal, dot thousands), and NumberFieldError and FirstNumberError build
 * range messages on it before a save. After a failed save, the server's text is framed into a
 * message, and the refused field is named where it can be matched against the sent parameters.
 * FieldsState and MayDiscardChanges support the unsaved-edit question, RowOf finds a row again
 * after a list is read again, and a per-field event filter refuses pastes longer than the field's
 * limit.
 */
#include "definitions/EditorChecks.h"

#include "platform/ListGrid.h"
#include "platform/Prompter.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>
#include <climits>
#include <cmath>

namespace definitions {

namespace {
const QLocale& Turkish() {
  // Built once on first use; its decimal sign is a comma and its group separator a dot.
  static const QLocale tr(QLocale::Turkish, QLocale::Turkey);
  return tr;
}
}  // namespace

QString TurkishNumber(double value, int decimals) {
  // Group separators are removed: 12345.5 with 1 decimal gives '12.345,5', then '12345,5'.
  QString text = Turkish().toString(value, 'f', decimals);
  text.remove(Turkish().groupSeparator());
  return text;
}

TypedNumber ReadTypedNumber(const QString& text) {
  // An optional minus, then digits and dots for the whole part, then an optional comma with
  // digits; anything else is NotANumber.
  static const QRegularExpression shape(QStringLiteral("^(-?)([0-9.]*)(?:,([0-9]*))?$"));
  static const QRegularExpression grouped(QStringLiteral("^[0-9]{1,3}(?:\\.[0-9]{3})+$"));
  const QString typed = text.trimmed();
  if (typed.isEmpty()) return {Reading::Empty, {}};
  const auto m = shape.match(typed);
  if (!m.hasMatch()) return {Reading::NotANumber, {}};
  QString whole = m.captured(2);
  const bool comma = m.hasCaptured(3);
  QString decimals = m.captured(3);
  // Dots count as thousands separators only in full groups of three: '1.234.567' gives 1234567,
  // while '1.234' and '1.5' without a comma are TwoMeanings, and '12.34,5' and '.5' are
  // NotANumber.
  if (whole.contains(u'.')) {
    const qsizetype dots = whole.count(u'.');
    const bool groupsOfThree = grouped.match(whole).hasMatch();
    // One dot without a comma: a decimal point or a thousands dot.
    if (!comma && dots == 1 && !whole.startsWith(u'.') && !whole.endsWith(u'.'))
      return {Reading::TwoMeanings, {}};
    if (!groupsOfThree) return {Reading::NotANumber, {}};
    whole.remove(u'.');
  }
  // A lone sign or comma ('-', ',') has no digits at all; ',5' passes and becomes 0.5.
  if (whole.isEmpty() && decimals.isEmpty()) return {Reading::NotANumber, {}};
  while (whole.size() > 1 && whole.startsWith(u'0')) whole.remove(0, 1);
  if (whole.isEmpty()) whole = QStringLiteral("0");
  // The sign of a zero value is dropped: '-0,00' gives '0.00'.
  const bool zero = whole == u'0' && !decimals.contains(QRegularExpression(QStringLiteral("[1-9]")));
  const QString sign = m.captured(1).isEmpty() || zero ? QString() : QStringLiteral("-");
  return {Reading::Number, sign + whole + (decimals.isEmpty() ? QString() : u'.' + decimals)};
}

QString NumberFieldError(const QString& text, const NumberRule& rule) {
  const TypedNumber typed = ReadTypedNumber(text);
  if (typed.reading == Reading::Empty) return QStringLiteral("%1 boş bırakılamaz.").arg(rule.label);
  // Both readings are shown: '1.5' is offered as '1,5' or '15'.
  if (typed.reading == Reading::TwoMeanings) {
    const QString t = text.trimmed();
    return QStringLiteral("%1 '%2' iki türlü okunabilir (%3 ya da %4); ondalık için virgül kullanınız, "
                          "binlik ayırıcı yazmayınız.")
        .arg(rule.label, t, QString(t).replace(u'.', u','), QString(t).remove(u'.'));
  }
  // The upper bound shown: with wholeDigits set it is all nines, so 5 whole digits and 2 decimals
  // give '99999,99'. Otherwise it is maximum in Turkish form, without decimals when maximum is
  // whole. The minimum is always shown without decimals.
  const QString maximum = rule.wholeDigits > 0
                              ? QString(rule.wholeDigits, u'9') + (rule.decimals > 0 ? u',' + QString(rule.decimals, u'9') : QString())
                              : TurkishNumber(rule.maximum, rule.maximum == std::floor(rule.maximum) ? 0 : rule.decimals);
  const QString range =
      QStringLiteral("%1 %2 ile %3 arasında olmalı.").arg(rule.label, TurkishNumber(rule.minimum, 0), maximum);
  // NotANumber gets the plain range message.
  if (typed.reading != Reading::Number) return range;
  const qsizetype point = typed.exact.indexOf(u'.');
  QString decimals = point < 0 ? QString() : typed.exact.mid(point + 1);
  while (decimals.endsWith(u'0')) decimals.chop(1);
  // More decimals than the column keeps would be rounded away.
  if (decimals.size() > rule.decimals) return range;
  const double value = typed.exact.toDouble();
  if (!std::isfinite(value) || value < rule.minimum) return range;
  // With wholeDigits set, only the count of whole digits bounds the top and maximum is not
  // compared; '-12345' counts 5 digits.
  if (rule.wholeDigits > 0) {
    QString whole = typed.exact.left(point < 0 ? typed.exact.size() : point);
    whole.remove(u'-');
    if (whole.size() > rule.wholeDigits) return range;
  } else if (value > rule.maximum) {
    return range;
  }
  return QString();
}

namespace {
QString FieldText(const QWidget* field) {
  // Other widgets give empty text and are reported as empty.
  if (const auto* e = qobject_cast<const QLineEdit*>(field)) return e->text();
  if (const auto* s = qobject_cast<const QAbstractSpinBox*>(field)) return s->text();
  return QString();
}
}  // namespace

QString FirstNumberError(const QVector<NumberField>& fields) {
  // Stops at the first field in vector order, so that order decides which error the user sees.
  for (const NumberField& f : fields)
    if (QString error = NumberFieldError(FieldText(f.field), f.rule); !error.isEmpty()) return error;
  return QString();
}

void RequireNumbers(const QVector<NumberField>& fields) {
  // InputRefused carries the same message that FirstNumberError returns.
  if (QString error = FirstNumberError(fields); !error.isEmpty()) throw InputRefused(error);
}

// The ranges of the integer column types, given as doubles to fit NumberRule.
NumberRule TinyintRule(const QString& label) { return {label, 0, 255}; }
NumberRule SmallintRule(const QString& label) { return {label, -32768, 32767}; }
NumberRule IntRule(const QString& label) { return {label, double(INT_MIN), double(INT_MAX)}; }

QString SaveErrorText(const QString& what, const QString& serverText) {
  // A server text with no lower-case letters, equal to its own upper-case form, is passed through
  // as it stands, without the 'kaydedilemedi' frame.
  if (serverText == serverText.toUpper()) return serverText;
  return QStringLiteral("%1 kaydedilemedi, sunucu kabul etmedi:\n%2").arg(what, serverText);
}

QString SaveErrorText(const QString& what, const QString& serverText, const QString& field) {
  // Without a field name the message falls back to the two-argument form.
  if (field.isEmpty()) return SaveErrorText(what, serverText);
  if (serverText == serverText.toUpper()) return serverText;
  return QStringLiteral("%1 kaydedilemedi, sunucu %2 alanını kabul etmedi:\n%3").arg(what, field, serverText);
}

namespace {

// Does the value sent for a field break what the server's text says?
bool Breaks(const QString& serverText, const QVariant& value, bool decimal) {
  // The first pattern found in the server text decides. whole means an integer-typed value for a
  // non-decimal field, so a text value can fail only the length check and a decimal field only the
  // numeric overflow. Example: 'value too long for type character varying(20)' with a 25-character
  // text value gives true.
  static const QRegularExpression tooLong(QStringLiteral("value too long for type character(?: varying)?\\((\\d+)\\)"));
  const bool whole = !decimal && (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
                                  value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::Short);
  const qlonglong number = value.toLongLong();
  if (const auto m = tooLong.match(serverText); m.hasMatch())
    return !whole && !decimal && value.toString().size() > m.captured(1).toInt();
  if (serverText.contains(QLatin1String("domain tinyint")))
    return whole && (number < 0 || number > 255);
  if (serverText.contains(QLatin1String("smallint out of range")))
    return whole && (number < -32768 || number > 32767);
  if (serverText.contains(QLatin1String("integer out of range")))
    return whole && (number < INT_MIN || number > INT_MAX);
  if (serverText.contains(QLatin1String("numeric field overflow"))) return decimal;
  return false;
}

}  // namespace

QString FieldOfServerError(const QString& serverText, const db::Params& params, const QVector<SentField>& fields) {
  // A quoted column name in the server text is compared, case-insensitively, with each field's
  // parameter without its '@'.
  static const QRegularExpression column(QStringLiteral("column \"([^\"]+)\""));
  const QString named = column.match(serverText).captured(1);
  for (const SentField& f : fields) {
    const QString name = f.param.mid(f.param.startsWith(QLatin1Char('@')) ? 1 : 0);
    if (!named.isEmpty() && name.compare(named, Qt::CaseInsensitive) == 0) return f.label;
  }
  // A column was named but belongs to no listed field, so no field is guessed from the values.
  if (!named.isEmpty()) return QString();
  // Otherwise the first field, in fields order, whose sent value breaks the server's complaint is
  // named; fields with no sent parameter are never matched.
  for (const SentField& f : fields)
    for (const auto& [param, value] : params)
      if (param == f.param && Breaks(serverText, value, f.decimal)) return f.label;
  return QString();
}

QString DeleteErrorText(const QString& what, const QString& serverText) {
  // All-capital server text gets only the 'Hata :' prefix; a text that mentions a foreign key gets
  // the wording that other records depend on this one.
  if (serverText == serverText.toUpper()) return QStringLiteral("Hata :") + serverText;
  if (serverText.contains(QLatin1String("foreign key")))
    return QStringLiteral("Hata :%1 silinemedi, başka kayıtlar bu kayda bağlı:\n%2").arg(what, serverText);
  return QStringLiteral("Hata :%1 silinemedi, sunucu kabul etmedi:\n%2").arg(what, serverText);
}

QString FieldsState(const QWidget* page) {
  QStringList parts;
  // findChildren walks the whole page, hidden key edit included, in the same order while the
  // widget tree is unchanged, so two snapshots line up part by part.
  for (const QWidget* w : page->findChildren<QWidget*>()) {
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
      // A spin box's own line edit is read through the spin box.
      if (!qobject_cast<const QAbstractSpinBox*>(e->parentWidget())) parts << e->text();
    } else if (const auto* s = qobject_cast<const QAbstractSpinBox*>(w)) {
      parts << s->text();
    } else if (const auto* c = qobject_cast<const QComboBox*>(w)) {
      // Index and text both count, so editing the text of an editable combo is a change too.
      parts << QString::number(c->currentIndex()) + c->currentText();
    } else if (const auto* b = qobject_cast<const QCheckBox*>(w)) {
      parts << QString::number(b->checkState());
    }
  }
  // The 0x1F separator keeps 'a' + 'bc' apart from 'ab' + 'c'.
  return parts.join(QChar(0x1F));
}

bool MayDiscardChanges(bool changed) {
  // Asks only when something changed; answering No keeps the window open and the row in place.
  return !changed || ui::askYesNo(QStringLiteral("Değişiklikler kaydedilmedi. Çıkılsın mı?"));
}

int WholeValueWidth(const QWidget* field, int maxLength, bool digitsOnly) {
  static const QString digits = QStringLiteral("0123456789");
  static const QString letters =
      QStringLiteral("ABCÇDEFGĞHIİJKLMNOÖPQRSŞTUÜVWXYZabcçdefgğhıijklmnoöpqrsştuüvwxyz@%&");
  const QFontMetrics fm(field->font());
  int widest = 0;
  // The widest character that may be typed, times the length, so any value of maxLength characters
  // fits. Example: widest 7, 10 characters and frame 1 give 70 + 2 + 8 = 80 pixels.
  for (QChar c : digitsOnly ? digits : digits + letters) widest = std::max(widest, fm.horizontalAdvance(c));
  // The frame and the text margins of a line edit around the text.
  QStyleOptionFrame option;
  option.initFrom(field);
  const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
  return widest * maxLength + 2 * frame + 8;
}

void FitWholeValue(QLineEdit* field, int maxLength, bool digitsOnly) {
  const int width = WholeValueWidth(field, maxLength, digitsOnly);
  // Minimum and maximum are set alike, so no layout stretches or squeezes the edit.
  field->setMinimumWidth(width);
  field->setMaximumWidth(width);
}

int RowOf(const db::ResultSet& rs, const QString& column, const QVariant& value, const QString& keyColumn) {
  int found = -1;
  for (int r = 0; r < rs.size(); ++r) {
    // Values compare as text, so 5 and '5' match; null cells never match.
    if (rs.value(r, column).isNull() || rs.value(r, column).toString() != value.toString()) continue;
    // Among several matches the largest key wins, and on equal keys the earlier row; -1 when none
    // matches. Example: number 5 in rows 2 and 4 with keys 10 and 12 gives 4.
    if (found < 0 || rs.value(r, keyColumn).toLongLong() > rs.value(found, keyColumn).toLongLong()) found = r;
  }
  return found;
}

namespace {

class LongPasteFilter : public QObject {
 public:
  // Parented to the field, so it is deleted along with it.
  explicit LongPasteFilter(QLineEdit* field) : QObject(field), field_(field) {}

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        // The event is swallowed only when refused; otherwise the edit gets it and pastes as
        // usual. A keyed paste replaces the selection, so the selection's length is discounted.
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
          return Refused(QApplication::clipboard()->text(QClipboard::Clipboard), true);
        return false;
      case QEvent::MouseButtonRelease:
        // A middle click pastes the selection clipboard and does not replace selected text.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
            QApplication::clipboard()->supportsSelection())
          return Refused(QApplication::clipboard()->text(QClipboard::Selection), false);
        return false;
      case QEvent::Drop: {
        const QMimeData* data = static_cast<QDropEvent*>(event)->mimeData();
        // A drop without mime data passes through.
        return data && Refused(data->text(), false);
      }
      case QEvent::ContextMenu: {
        // The standard menu, with its paste checked first.
        QMenu* menu = field_->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Found by the action's object name. Disconnecting it removes the built-in paste, so only
        // the checked one runs; without such an action the menu pastes as usual.
        if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
          paste->disconnect();
          QObject::connect(paste, &QAction::triggered, field_, [field = field_, this] {
            if (!Refused(QApplication::clipboard()->text(QClipboard::Clipboard), true)) field->paste();
          });
        }
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        // Returning true keeps the edit from opening its own menu as well.
        return true;
      }
      default:
        return false;
    }
  }

 private:
  // True, having said so, when the text would make the field too long.
  bool Refused(const QString& pasted, bool replacesSelection) const {
    // Example: with maxLength 20, text 15 with 5 selected, pasting 10 gives 10 + 10 = 20, which is
    // taken. With nothing selected it is 25, and the whole paste is refused, never cut short.
    const qsizetype kept = field_->text().size() - (replacesSelection ? field_->selectedText().size() : 0);
    if (kept + pasted.size() <= field_->maxLength()) return false;
    ui::showMessage(QStringLiteral("%1 en fazla %2 karakter alır; yapıştırılan %3 karakterlik metin alınmadı.")
                        .arg(FieldCaption(field_))
                        .arg(field_->maxLength())
                        .arg(pasted.size()));
    return true;
  }

  QLineEdit* field_;
};

}  // namespace

// Works on any QLineEdit, and the limit checked is its maxLength.
void RefuseLongPaste(QLineEdit* field) { field->installEventFilter(new LongPasteFilter(field)); }

QString FieldCaption(const QWidget* field) {
  QString caption;
  // The last label in the window whose buddy is this field supplies the text, with ampersands
  // removed.
  for (const QLabel* l : field->window()->findChildren<QLabel*>())
    if (l->buddy() == field) caption = l->text().remove(QLatin1Char('&')).trimmed();
  for (const QWidget* w = field->parentWidget(); w; w = w->parentWidget())
    if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
      caption = group->title() + QLatin1Char(' ') + caption;
      break;
    }
  return caption;
}

void ForgetCurrentRow(ListGrid* list) {
  // The list's own signal stays quiet, so no page copies "no row" into its fields.
  const QSignalBlocker quiet(list);
  // The rows stay and only the selection is cleared; the selection model's own signals are not
  // blocked by this.
  list->selectionModel()->clear();
}

}  // namespace definitions
