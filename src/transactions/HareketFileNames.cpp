/*
 * Builds the names of the transaction files, and the temporary and set-aside names derived from
 * them.
 */
#include "transactions/HareketFileNames.h"

#include "untGeneral.h"

namespace transactions {
namespace {

// The date pieces come from the date itself, whatever the desktop's format.
QString build(const char* prefix, const QString& kasaNo, const QDate& tarih) {
  // Register 1 on 16.09.2024 with prefix Hr gives Hr160924.001.
  return QLatin1String(prefix) + tarih.toString(QStringLiteral("ddMMyy")) + u'.' + ZeroPadLeft(kasaNo, 3);
}

}  // namespace

QString BuildHrFileName(const QString& kasaNo, const QDate& tarih) { return build("Hr", kasaNo, tarih); }
QString BuildHdFileName(const QString& kasaNo, const QDate& tarih) { return build("Hd", kasaNo, tarih); }
QString BuildHiFileName(const QString& kasaNo, const QDate& tarih) { return build("Hi", kasaNo, tarih); }

// The leading ~ keeps the temporary name clear of every partner prefix (~Hr160924.001.tmp).
QString TemporaryFileName(const QString& fileName) { return u'~' + fileName + QStringLiteral(".tmp"); }

QString AsideFileName(const QString& fileName) { return QStringLiteral("IADEHR_") + fileName; }

}  // namespace transactions
