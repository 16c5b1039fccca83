/*
 * Turns the editor's choice-list positions into the codes the server stores and back, and turns
 * the receipt limit into server text and display text. Scale types are coded by their first
 * letter, and document types by their position plus 2. A typed limit is passed only after
 * LimitRule accepts it, and a server value is shown with a decimal comma and two to four decimals.
 */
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
  // Index 1 ("Adetli Barkod") gives "A".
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

// There is no range check here, so index -1 gives 1, which BelgeTipiIndex maps back to -1.
int BelgeTipiKodu(int index) { return index + 2; }

int BelgeTipiIndex(int kod) {
  const int index = kod - 2;
  return index >= 0 && index < BelgeTipleri().size() ? index : -1;
}

definitions::NumberRule LimitRule() { return {QStringLiteral("Fiş Limiti"), 0, 0, 4, 14}; }

std::optional<QString> LimitParameter(const QString& text) {
  // An empty error text means the rule accepts the text; any refusal gives no value rather than a
  // guess.
  if (!definitions::NumberFieldError(text, LimitRule()).isEmpty()) return std::nullopt;
  return definitions::ReadTypedNumber(text).exact;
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
  // The comma is placed last, so the searches above only ever see a point.
  text[point] = u',';
  return text;
}

QString KasaIdListesi(const QVector<int>& ids) {
  QStringList parts;
  for (int id : ids) parts << QString::number(id);
  // An empty vector joins to an empty string.
  return parts.join(u',');
}

}  // namespace programdosyasi
