#include "definitions/ProgramDosyasiRules.h"

#include <QRegularExpression>

namespace programdosyasi {

const QStringList& TeraziTipleri() {
  static const QStringList items{QStringLiteral("Gramajlı Barkod"), QStringLiteral("Adetli Barkod"),
                                 QStringLiteral("Tutarlı Barkod")};
  return items;
}

QString TeraziTipKodu(int index) {
  if (index < 0 || index >= TeraziTipleri().size()) return QString();
  return TeraziTipleri().at(index).left(1);
}

int TeraziTipIndex(const QString& kod) {
  for (int i = 0; i < TeraziTipleri().size(); ++i)
    if (!kod.isEmpty() && TeraziTipleri().at(i).left(1).compare(kod, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

const QStringList& BelgeTipleri() {
  static const QStringList items{QStringLiteral("Fatura"), QStringLiteral("İrsaliye"),
                                 QStringLiteral("Gider Pusulası"), QStringLiteral("Tahsilat Makbuzu"),
                                 QString()};
  return items;
}

int BelgeTipiKodu(int index) { return index + 2; }

int BelgeTipiIndex(int kod) {
  const int index = kod - 2;
  return index >= 0 && index < BelgeTipleri().size() ? index : -1;
}

std::optional<QString> LimitParameter(const QString& text) {
  static const QRegularExpression shape(QStringLiteral("^(-?)(\\d{0,14})(?:[.,](\\d{0,4}))?$"));
  const auto m = shape.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  QString whole = m.captured(2);
  while (whole.size() > 1 && whole.startsWith(u'0')) whole.remove(0, 1);
  if (whole.isEmpty()) whole = QStringLiteral("0");
  const QString decimals = m.captured(3);
  const bool zero = whole == u'0' && !decimals.contains(QRegularExpression(QStringLiteral("[1-9]")));
  const QString sign = m.captured(1).isEmpty() || zero ? QString() : QStringLiteral("-");
  return sign + whole + (decimals.isEmpty() ? QString() : u'.' + decimals);
}

QString LimitDisplay(const QVariant& value) {
  QString text;
  if (value.isNull())
    text = QStringLiteral("0");
  else if (value.typeId() == QMetaType::Double)
    text = QString::number(value.toDouble(), 'f', 4);
  else
    text = value.toString().trimmed();
  int point = text.indexOf(u'.');
  if (point < 0) {
    point = text.size();
    text += u'.';
  }
  while (text.size() > point + 3 && text.endsWith(u'0')) text.chop(1);
  while (text.size() < point + 3) text += u'0';
  text[point] = u',';
  return text;
}

QString KasaIdListesi(const QVector<int>& ids) {
  QStringList parts;
  for (int id : ids) parts << QString::number(id);
  return parts.join(u',');
}

int NextNumber(int value, int maximum) { return value < maximum ? value + 1 : maximum; }

}  // namespace programdosyasi
