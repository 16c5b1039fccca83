/*
 * Reads the Z-report rows of a date range through one stored procedure call and writes one file
 * per row. The file name comes from the row's ZNO and KASANO and the text from INFO. Database and
 * other exceptions come back as error text in the result, not as throws.
 */
#include "transactions/ZReports.h"

#include "platform/Database.h"
#include "platform/TextFile1254.h"
#include "transactions/HareketFileWriter.h"

namespace transactions {

QString ZRaporFileName(const QString& zNo, const QString& kasaNo) {
  // ZNO 12 and KASANO 3 give ZRAP12.3; both values are used as the row gives them, with no
  // padding.
  return QStringLiteral("ZRAP") + zNo + u'.' + kasaNo;
}

QString ZRaporFileText(const QString& info) {
  QString text;
  for (const QString& line : textfile::splitLines(info)) text += line + QStringLiteral("\r\n");
  return text;
}

ZReportResult CreateZReportFiles(db::Connection& conn, const QDate& ilkTarih, const QDate& sonTarih,
                                 const QString& folder, const std::atomic<bool>* stop) {
  ZReportResult result;
  try {
    const db::ResultSet rows = conn.callProc(
        QStringLiteral("SP_Z_RAP_LIST"),
        {{QStringLiteral("@ILKTARIH"), ilkTarih}, {QStringLiteral("@SONTARIH"), sonTarih}},
        db::kImportTimeoutSec);
    for (int r = 0; r < rows.size(); ++r) {
      // Checked before each file, so a stop that is asked for never cuts a file in two;
      // filesWritten counts only the finished ones.
      if (stop && stop->load()) break;
      ReplaceTransactionFile(folder,
                             ZRaporFileName(rows.value(r, QStringLiteral("ZNO")).toString(),
                                            rows.value(r, QStringLiteral("KASANO")).toString()),
                             ZRaporFileText(rows.value(r, QStringLiteral("INFO")).toString()));
      ++result.filesWritten;
    }
  } catch (const db::DbError& e) {
    result.error = e.text();
  } catch (const std::exception& e) {
    result.error = QString::fromUtf8(e.what());
  }
  return result;
}

}  // namespace transactions
