#pragma once
// The outcome text of a failed import as the message file and the status
// line show it. The import procedures word their own failures in Turkish;
// a lost connection or a file too large for the server arrives in the
// server's (or the driver's) English, and gets a Turkish lead before it.
#include <QString>

namespace exchange {

inline const QString kConnectionLostLead = QStringLiteral("Veritabanı bağlantısı koptu: ");
inline const QString kFileTooLargeLead = QStringLiteral("Dosya çok büyük: ");

// The error text with the Turkish lead its cause calls for; any other text
// unchanged.
QString ImportOutcomeText(const QString& errorText);

}  // namespace exchange
