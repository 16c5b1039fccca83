#pragma once
// The rules of the program-file editor that need no screen: the codes its
// choice lists stand for, the receipt limit as an exact decimal, and the
// register list a settings message is sent to.
#include "definitions/EditorChecks.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

namespace programdosyasi {

// Shown when the window could not read its settings (the server's text
// follows), and the refusal of every save and send until they are read.
inline const QString kAyarlarOkunamadi = QStringLiteral("Program dosyası ayarları okunamadı:\n");
inline const QString kOkunmayanKaydedilmez = QStringLiteral(
    "Ayarlar okunamadığı için kayıt yapılamaz ve kasaya gönderilemez. Ayarları yeniden okumak için pencereyi "
    "kapatıp yeniden açınız.");

// Scale barcode types, in the order the type list shows them; the code is
// the first letter ("G", "A", "T").
const QStringList& TeraziTipleri();
QString TeraziTipKodu(int index);  // empty when nothing is chosen
// Index of a type code, letter case aside ("g" is "G", as the server reads
// it); -1 for a code the list does not have.
int TeraziTipIndex(const QString& kod);

// Invoice document types, in list order; the last one is blank. A type's code
// is its position plus 2 (2 "Fatura" ... 6 the blank one).
const QStringList& BelgeTipleri();
int BelgeTipiKodu(int index);
// Position of a code; -1 for a code the list does not have.
int BelgeTipiIndex(int kod);

// The receipt limit's field: 0 up to 14 digits before the comma and 4 after.
definitions::NumberRule LimitRule();
// The receipt limit as typed ("1.250,50", "900") turned into an exact decimal
// text for the server ("1250.50"), read by the one rule of every number
// field; no value when LimitRule refuses it (blank, "1.500", "-5", ...).
std::optional<QString> LimitParameter(const QString& text);
// A limit read from the server (number or decimal text) as the field shows it:
// a decimal comma, at least two decimals ("900,00"); null reads as 0.
QString LimitDisplay(const QVariant& value);

// Register keys joined by commas ("12,15,17"); empty when there is none.
QString KasaIdListesi(const QVector<int>& ids);

}  // namespace programdosyasi
