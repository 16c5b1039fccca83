#include "exchange/ImportTriggers.h"

#include "exchange/DataFileReader.h"
#include "exchange/ImportOutcomeText.h"
#include "exchange/MessageFiles.h"
#include "platform/Database.h"

#include <QFileInfo>
#include <exception>

namespace exchange {
namespace {

// SP_IMPORT_FILE with the file's bytes as one binary parameter: they travel
// as they are, without an escaped text copy of a possibly large file.
void CallImportWithBytes(db::Connection& conn, const QString& path, int fileType, const QByteArray& data) {
  conn.execWithBytes("SELECT SP_IMPORT_FILE(\"@FILENAME\" => $1::varchar, \"@FILETYPE\" => $2::int, "
                     "\"@DATA\" => $3::bytea)",
                     {path.toUtf8(), QByteArray::number(fileType)}, data, db::kImportTimeoutSec);
}

}  // namespace

ImportCall ServerImport(db::Connection& conn) {
  return [&conn](const QString& path, int fileType) {
    CallImportWithBytes(conn, path, fileType, ReadDataFile(path));
  };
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
