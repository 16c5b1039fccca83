#pragma once
// Names of the transaction files: "Hr" (sales), "Hd" (returns) or "Hi"
// (cancelled documents), then day, month and two-digit year, ".", and the
// register number filled with zeros to three digits (Hr160924.001).
#include <QDate>
#include <QString>

namespace transactions {

QString BuildHrFileName(const QString& kasaNo, const QDate& tarih);
QString BuildHdFileName(const QString& kasaNo, const QDate& tarih);
QString BuildHiFileName(const QString& kasaNo, const QDate& tarih);

// Every file the partner takes from the transaction folder begins with one of
// these; a temporary file must begin with none of them.
inline const QStringList kPartnerFilePrefixes = {QStringLiteral("Hr"), QStringLiteral("Hd"),
                                                 QStringLiteral("Hi"), QStringLiteral("ZRAP")};
// The name a file is written under before it replaces `fileName`.
QString TemporaryFileName(const QString& fileName);
// The name a returns file is kept under once the returns go into the sales
// file (IADEHR on): the partner takes it no more ("IADEHR_Hd141226.002").
QString AsideFileName(const QString& fileName);

}  // namespace transactions
