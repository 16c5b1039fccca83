#include "exchange/ImportTriggers.h"

#include "exchange/DataFileReader.h"
#include "exchange/ImportOutcomeText.h"
#include "exchange/MessageFiles.h"
#include "platform/Database.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <exception>
#include <libpq-fe.h>
#include <memory>

namespace exchange {
namespace {

PGconn* pgConnOf(db::Connection& conn) {
  const QVariant v = conn.handle().driver()->handle();
  if (!v.isValid() || !v.typeName() ||
      (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
    return nullptr;
  return *static_cast<PGconn* const*>(v.data());
}

// SP_IMPORT_FILE with the file's bytes as one binary parameter: they travel
// as they are, without an escaped text copy of a possibly large file.
void CallImportWithBytes(db::Connection& conn, const QString& path, int fileType, const QByteArray& data) {
  // Through the connection first: the import time-out, and the link reopened
  // when it was lost.
  conn.exec(QStringLiteral("SELECT 1"), db::kImportTimeoutSec);
  PGconn* pg = pgConnOf(conn);
  if (!pg) throw db::DbError("Connection is not open");
  const QByteArray name = path.toUtf8(), type = QByteArray::number(fileType);
  const char* values[] = {name.constData(), type.constData(), data.constData()};
  const int lengths[] = {0, 0, int(data.size())};
  const int formats[] = {0, 0, 1};
  const std::unique_ptr<PGresult, decltype(&PQclear)> result(
      PQexecParams(pg,
                   "SELECT SP_IMPORT_FILE(\"@FILENAME\" => $1::varchar, \"@FILETYPE\" => $2::int, "
                   "\"@DATA\" => $3::bytea)",
                   3, nullptr, values, lengths, formats, 0),
      &PQclear);
  if (result && PQresultStatus(result.get()) == PGRES_TUPLES_OK) return;
  // The server's primary message, as every other call reports it.
  const char* primary = result ? PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  QString text = primary ? QString::fromUtf8(primary) : QString::fromUtf8(PQerrorMessage(pg)).trimmed();
  if (text.isEmpty()) text = QStringLiteral("Unknown database error");
  throw db::DbError(text.toStdString());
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
