#include "exchange/ImportTriggers.h"

#include "exchange/DataFileReader.h"
#include "exchange/ImportStaging.h"
#include "exchange/ImportOutcomeText.h"
#include "exchange/MessageFiles.h"
#include "platform/Database.h"

#include <QFileInfo>
#include <exception>

namespace exchange {
namespace {

// Stages the file's lines (import_file_staging, then COPY into the staging
// table) and calls SP_IMPORT_FILE, in one transaction: a failed import
// leaves the staging table and every target as they were. The file is
// opened and checked before the server hears of it.
void StageAndImport(db::Connection& conn, const QString& path, int fileType) {
  DataFileReader file(path);
  const bool ownTransaction = !conn.inTransaction();
  if (ownTransaction) conn.begin();
  try {
    conn.query(QStringLiteral("SELECT import_file_staging(?)"), {path});
    try {
      conn.copyIn("COPY TBL_IMPORT_FILE (LINE_NO, DATA) FROM STDIN (FORMAT binary)",
                  [&](const db::Connection::CopyPut& put) { WriteStagedLines(file, path, put); },
                  db::kImportTimeoutSec);
    } catch (const db::DbError& e) {
      // What the server refused of the lines is a load error of the file.
      if (e.linkLost) throw;
      throw DataFileError(LoadErrorText(path, e.text()).toStdString());
    }
    conn.callProc(QStringLiteral("SP_IMPORT_FILE"),
                  {{QStringLiteral("@FILENAME"), path}, {QStringLiteral("@FILETYPE"), fileType}}, db::kImportTimeoutSec);
    if (ownTransaction) conn.commit();
  } catch (...) {
    if (ownTransaction) {
      try {
        conn.rollback();
      } catch (const db::DbError&) {
        // The error that ended the import is the one to report.
      }
    }
    throw;
  }
}

}  // namespace

ImportCall ServerImport(db::Connection& conn) {
  return [&conn](const QString& path, int fileType) { StageAndImport(conn, path, fileType); };
}

ImportTriggers::ImportTriggers(ImportCall import, const QString& dataFolder)
    : import_(std::move(import)), dataFolder_(WithTrailingSeparator(dataFolder)) {}

ImportTriggers::ImportTriggers(db::Connection& conn, const QString& dataFolder)
    : ImportTriggers(ServerImport(conn), dataFolder) {}

QString ImportTriggers::RunImport(const QString& path, int fileType) {
  try {
    import_(path, fileType);
    return {};
  } catch (const db::DbError& e) {
    return ImportOutcomeText(e.text());
  } catch (const std::exception& e) {
    return ImportOutcomeText(QString::fromUtf8(e.what()));
  }
}

QString NotARegularFileText(const QString& fileName) {
  return fileName + QStringLiteral(" Dosyası Alınmadı: Sembolik Bağlantı ya da Düz Dosya Değil.");
}

DataFileState DataFileStateOf(const QString& path) {
  // A first look, for the texts of a missing or refused file; the import
  // itself opens the file again without following a link and checks what
  // it opened.
  const QFileInfo fi(path);
  if (fi.isSymLink()) return DataFileState::Refused;
  if (!fi.exists() || fi.isDir()) return DataFileState::Missing;
  return fi.isFile() ? DataFileState::Regular : DataFileState::Refused;
}

QString ImportTriggers::importIfPresent(const QString& name, int fileType, const QString& missingText) {
  const QString path = DataFile(name);
  switch (DataFileStateOf(path)) {
    case DataFileState::Missing: return missingText;
    case DataFileState::Refused: return NotARegularFileText(name);
    case DataFileState::Regular: break;
  }
  return RunImport(path, fileType);
}

QString ImportTriggers::ImportUrunFile(const QString& aktifMesajNo) {
  const QString urun = DataFile(kUrunFile);
  const QString tkst = DataFile(kUrunTkstFile);
  const DataFileState urunState = DataFileStateOf(urun), tkstState = DataFileStateOf(tkst);
  if (urunState == DataFileState::Missing) return kUrunMissing;
  if (urunState == DataFileState::Refused) return NotARegularFileText(kUrunFile);
  if (tkstState == DataFileState::Refused) return NotARegularFileText(kUrunTkstFile);
  const bool withPrices = tkstState == DataFileState::Regular;
  const int fileType = withPrices ? 1072 : aktifMesajNo.endsWith(u'1') ? 1071 : 107;
  QString result = RunImport(urun, fileType);
  if (withPrices) {
    const QString priceResult = RunImport(tkst, 129);
    if (!priceResult.isEmpty()) result = priceResult;
  }
  return result;
}

QString ImportTriggers::ImportCariFile() { return importIfPresent(kCariFile, 108, kCariMissing); }
QString ImportTriggers::ImportKasiyerFile() { return importIfPresent(kKasiyerFile, 109, kKasiyerMissing); }
QString ImportTriggers::ImportPromoFile() { return importIfPresent(kPromoFile, 111, kPromoMissing); }
QString ImportTriggers::ImportDovizKurFile() { return importIfPresent(kDovizKurFile, 110, QString()); }
QString ImportTriggers::ImportOzelKodFile() { return importIfPresent(kOzelKodFile, 138, QString()); }
QString ImportTriggers::ImportUrunTkstFile() { return importIfPresent(kUrunTkstFile, 129, QString()); }

}  // namespace exchange
