#pragma once
// The Z-report files: one "ZRAP" + Z number + "." + register number file per
// row of SP_Z_RAP_LIST for a range of days, in the transaction folder, each
// holding the report's text with CR LF line ends.
#include <QDate>
#include <QString>
#include <atomic>

namespace db {
class Connection;
}

namespace transactions {

QString ZRaporFileName(const QString& zNo, const QString& kasaNo);
// The report text as the file holds it: split into lines at CR LF, CR or LF,
// each line followed by CR LF; empty for an empty or NULL text.
QString ZRaporFileText(const QString& info);

struct ZReportResult {
  QString error;  // empty on success
  int filesWritten = 0;
};

// Writes the files of the reports of the range; an existing file is replaced
// whatever it holds. Stops at the first error (files written so far stay).
ZReportResult CreateZReportFiles(db::Connection& conn, const QDate& ilkTarih, const QDate& sonTarih,
                                 const QString& folder, const std::atomic<bool>* stop = nullptr);

}  // namespace transactions
