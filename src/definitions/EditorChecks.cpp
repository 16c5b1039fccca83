#include "definitions/EditorChecks.h"

#include "platform/Prompter.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>
#include <climits>
#include <cmath>

namespace definitions {

namespace {
const QLocale& Turkish() {
  static const QLocale tr(QLocale::Turkish, QLocale::Turkey);
  return tr;
}
}  // namespace

QString TurkishNumber(double value, int decimals) {
  QString text = Turkish().toString(value, 'f', decimals);
  text.remove(Turkish().groupSeparator());
  return text;
}

QString NumberFieldError(const QString& text, const NumberRule& rule) {
  const QString typed = text.trimmed();
  if (typed.isEmpty()) return QStringLiteral("%1 boş bırakılamaz.").arg(rule.label);
  bool ok = false;
  QString plain = typed;
  plain.remove(Turkish().groupSeparator());
  const double value = Turkish().toDouble(plain, &ok);
  const QString range = QStringLiteral("%1 %2 ile %3 arasında olmalı.")
                            .arg(rule.label, TurkishNumber(rule.minimum, 0),
                                 TurkishNumber(rule.maximum, rule.maximum == std::floor(rule.maximum) ? 0 : rule.decimals));
  if (!ok || !std::isfinite(value) || value < rule.minimum || value > rule.maximum) return range;
  // More decimals than the column keeps would be rounded away.
  const double scaled = value * std::pow(10.0, rule.decimals);
  if (std::fabs(scaled - std::round(scaled)) > 1e-6) return range;
  return QString();
}

QString FirstNumberError(const QVector<NumberField>& fields) {
  for (const NumberField& f : fields)
    if (QString error = NumberFieldError(f.field->text(), f.rule); !error.isEmpty()) return error;
  return QString();
}

void RequireNumbers(const QVector<NumberField>& fields) {
  if (QString error = FirstNumberError(fields); !error.isEmpty()) throw InputRefused(error);
}

NumberRule TinyintSpec(const QString& label) { return {label, 0, 255}; }
NumberRule SmallintSpec(const QString& label) { return {label, -32768, 32767}; }
NumberRule IntSpec(const QString& label) { return {label, double(INT_MIN), double(INT_MAX)}; }

QString SaveErrorText(const QString& what, const QString& serverText) {
  if (serverText == serverText.toUpper()) return serverText;
  return QStringLiteral("%1 kaydedilemedi, sunucu kabul etmedi:\n%2").arg(what, serverText);
}

QString SaveErrorText(const QString& what, const QString& serverText, const QString& field) {
  if (field.isEmpty()) return SaveErrorText(what, serverText);
  if (serverText == serverText.toUpper()) return serverText;
  return QStringLiteral("%1 kaydedilemedi, sunucu %2 alanını kabul etmedi:\n%3").arg(what, field, serverText);
}

namespace {

// Does the value sent for a field break what the server's text says?
bool Breaks(const QString& serverText, const QVariant& value, bool decimal) {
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
  static const QRegularExpression column(QStringLiteral("column \"([^\"]+)\""));
  const QString named = column.match(serverText).captured(1);
  for (const SentField& f : fields) {
    const QString name = f.param.mid(f.param.startsWith(QLatin1Char('@')) ? 1 : 0);
    if (!named.isEmpty() && name.compare(named, Qt::CaseInsensitive) == 0) return f.label;
  }
  if (!named.isEmpty()) return QString();
  for (const SentField& f : fields)
    for (const auto& [param, value] : params)
      if (param == f.param && Breaks(serverText, value, f.decimal)) return f.label;
  return QString();
}

QString DeleteErrorText(const QString& what, const QString& serverText) {
  if (serverText == serverText.toUpper()) return QStringLiteral("Hata :") + serverText;
  if (serverText.contains(QLatin1String("foreign key")))
    return QStringLiteral("Hata :%1 silinemedi, başka kayıtlar bu kayda bağlı:\n%2").arg(what, serverText);
  return QStringLiteral("Hata :%1 silinemedi, sunucu kabul etmedi:\n%2").arg(what, serverText);
}

QString FieldsState(const QWidget* page) {
  QStringList parts;
  for (const QWidget* w : page->findChildren<QWidget*>()) {
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
      // A spin box's own line edit is read through the spin box.
      if (!qobject_cast<const QAbstractSpinBox*>(e->parentWidget())) parts << e->text();
    } else if (const auto* s = qobject_cast<const QAbstractSpinBox*>(w)) {
      parts << s->text();
    } else if (const auto* c = qobject_cast<const QComboBox*>(w)) {
      parts << QString::number(c->currentIndex()) + c->currentText();
    } else if (const auto* b = qobject_cast<const QCheckBox*>(w)) {
      parts << QString::number(b->checkState());
    }
  }
  return parts.join(QChar(0x1F));
}

bool MayDiscardChanges(bool changed) {
  return !changed || ui::askYesNo(QStringLiteral("Değişiklikler kaydedilmedi. Çıkılsın mı?"));
}

int WholeValueWidth(const QWidget* field, int maxLength, bool digitsOnly) {
  static const QString digits = QStringLiteral("0123456789");
  static const QString letters =
      QStringLiteral("ABCÇDEFGĞHIİJKLMNOÖPQRSŞTUÜVWXYZabcçdefgğhıijklmnoöpqrsştuüvwxyz@%&");
  const QFontMetrics fm(field->font());
  int widest = 0;
  for (QChar c : digitsOnly ? digits : digits + letters) widest = std::max(widest, fm.horizontalAdvance(c));
  // The frame and the text margins of a line edit around the text.
  QStyleOptionFrame option;
  option.initFrom(field);
  const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
  return widest * maxLength + 2 * frame + 8;
}

void FitWholeValue(QLineEdit* field, int maxLength, bool digitsOnly) {
  const int width = WholeValueWidth(field, maxLength, digitsOnly);
  field->setMinimumWidth(width);
  field->setMaximumWidth(width);
}

}  // namespace definitions
