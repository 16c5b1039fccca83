/*
 * Pure rules the editors share, with no widgets: the number New proposes and whether any is left,
 * the refusal text when none is, the stored form of a typed serial, the fixed bank array a bank
 * choice indexes into, and the input checks of a credit type. Each function works only from its
 * arguments and the constant array.
 */
#include "definitions/DefinitionRules.h"

#include <QSet>

#include <algorithm>

namespace definitions {

// first is never below 1, yet the scan below starts at minimum itself. Example: used {3, 7} with
// maximum 99 gives 8; used {1, 2, 99} with maximum 99 and minimum 1 scans 1 to 4 and gives 3.
int ProposeFreeNumber(const QVector<int>& used, int maximum, int minimum) {
  const int first = std::max(minimum, 1);
  if (used.isEmpty()) return first;
  const int highest = *std::max_element(used.begin(), used.end());
  // highest + 1 can still be below first when every used number lies under the minimum.
  if (highest < maximum) return std::max(highest + 1, first);
  // A free number lies within the first used.size() + 1 from the minimum.
  const QSet<int> taken(used.begin(), used.end());
  // qint64 keeps minimum + size from overflowing int. The range holds size + 1 numbers, so size
  // used values cannot fill it unless it is cut off at maximum.
  const qint64 last = std::min<qint64>(maximum, qint64(minimum) + used.size());
  for (qint64 n = minimum; n <= last; ++n)
    if (!taken.contains(int(n))) return int(n);
  // Reached only when every number from minimum to maximum is taken, maximum included;
  // NoFreeNumber relies on that.
  return maximum;
}

bool NoFreeNumber(const QVector<int>& used, int maximum, int minimum) {
  // True exactly when the proposal is itself taken, which only the fall-through to maximum can
  // produce.
  return used.contains(ProposeFreeNumber(used, maximum, minimum));
}

QString NoFreeNumberText(const QString& caption, int maximum, int minimum) {
  return QStringLiteral("%1 için boş numara kalmadı: %2 ile %3 arasındaki her numara kullanılıyor.")
      .arg(caption)
      .arg(minimum)
      .arg(maximum);
}

QString RegisterCodeFromInput(const QString& typed) {
  QString code = typed;
  // Only U+0020 blanks are removed: 'AB 12 34' becomes 'AB1234', while tabs and other whitespace
  // stay.
  code.remove(u' ');
  return code;
}

// BankName and FindBankIndex work on positions in this array, so an item's index is its place in
// this order; item 0 is the empty choice.
const std::array<Bank, kBankCount> Banks = {{
    {"", -1},
    {"Adabank A.Ş.", 100},
    {"Akbank T.A.Ş.", 46},
    {"Aktif Yatırım Bankası A.Ş.", 143},
    {"Alternatifbank A.Ş.", 124},
    {"Anadolubank A.Ş.", 135},
    {"Arap Türk Bankası A.Ş.", 91},
    {"Bank Mellat", 94},
    {"Bank of Tokyo-Mitsubishi UFJ Turkey A.Ş.", 147},
    {"BankPozitif Kredi ve Kalkınma Bankası A.Ş.", 142},
    {"Birleşik Fon Bankası A.Ş.", 29},
    {"Burgan Bank A.Ş.", 125},
    {"Citibank A.Ş.", 92},
    {"Denizbank A.Ş.", 134},
    {"Deutsche Bank A.Ş.", 115},
    {"Diler Yatırım Bankası A.Ş.", 138},
    {"Fibabanka A.Ş.", 103},
    {"Finans Bank A.Ş.", 111},
    {"GSD Yatırım Bankası A.Ş.", 139},
    {"Habib Bank Limited", 97},
    {"HSBC Bank A.Ş.", 123},
    {"ICBC Turkey Bank A.Ş.", 109},
    {"ING Bank A.Ş.", 99},
    {"İller Bankası A.Ş.", 4},
    {"İstanbul Takas ve Saklama Bankası A.Ş.", 132},
    {"JPMorgan Chase Bank N.A.", 98},
    {"Merrill Lynch Yatırım Bank A.Ş.", 129},
    {"Nurol Yatırım Bankası A.Ş.", 141},
    {"Odea Bank A.Ş.", 146},
    {"Pasha Yatırım Bankası A.Ş.", 116},
    {"Portigon AG", 106},
    {"Société Générale (SA)", 122},
    {"Standard Chartered Yatırım Bankası Türk A.Ş.", 121},
    {"Şekerbank T.A.Ş.", 59},
    {"The Royal Bank of Scotland Plc.", 88},
    {"Turkish Bank A.Ş.", 96},
    {"Turkland Bank A.Ş.", 108},
    {"Türk Ekonomi Bankası A.Ş.", 32},
    {"Türk Eximbank", 16},
    {"Türkiye Cumhuriyeti Ziraat Bankası A.Ş.", 10},
    {"Türkiye Garanti Bankası A.Ş.", 62},
    {"Türkiye Halk Bankası A.Ş.", 12},
    {"Türkiye İş Bankası A.Ş.", 64},
    {"Türkiye Kalkınma Bankası A.Ş.", 17},
    {"Türkiye Sınai Kalkınma Bankası A.Ş.", 14},
    {"Türkiye Vakıflar Bankası T.A.O.", 15},
    {"Yapı ve Kredi Bankası A.Ş.", 67},
    {"Test Bankası", 9063},
    {"Albaraka Türk Katılım Bankası", 203},
    {"Kuveyt Türk", 205},
    {"Mobil Ödeme", 999},
    {"Multinet", 9055},
    {"Sodexo", 9058},
    {"Edenred", 9069},
}};

QString BankName(int index) {
  // Out-of-range indexes give an empty string, and so does index 0, whose name is empty.
  return index >= 0 && index < kBankCount ? QString::fromUtf8(Banks[index].name) : QString();
}

int FindBankIndex(int code) {
  // A linear search where the first match wins; an unknown code and -1 both give 0.
  for (int i = 0; i < kBankCount; ++i)
    if (Banks[i].code == code) return i;
  return 0;
}

QString CreditTypeInputError(int bankIndex, int krediNo) {
  // Index 0 is the empty item, so 0 or below means no bank; the bank is checked before the credit
  // number.
  if (bankIndex <= 0) return QStringLiteral("Lütfen Bir Banka Seçiniz.!");
  if (krediNo <= 0) return QStringLiteral("Lütfen Kredi Numarası Giriniz.!");
  return QString();
}

}  // namespace definitions
