#include "exchange/ImportTriggers.h"

#include "exchange/DataFileReader.h"
#include "exchange/ImportOutcomeText.h"
#include "exchange/MessageFiles.h"
#include "platform/Database.h"

#include <QFileInfo>
#include <exception>

namespace exchange {
namespace {

// The file's bytes in the binary COPY format of import_file_chunks: one
// row (SEQ int, BYTES bytea) per chunk of whole lines.
void WriteChunks(DataFileReader& file, const db::Connection::CopyPut& put, const ChunkSent& chunkSent) {
  const auto bigEndian = [](QByteArray& out, quint32 v, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
  };
  QByteArray head("PGCOPY\n\xFF\r\n\0", 11);
  bigEndian(head, 0, 4);  // flags
  bigEndian(head, 0, 4);  // no header extension
  put(head);
  LineChunks chunks(file, kImportChunkBytes);
  QByteArray chunk, row;
  for (quint32 seq = 1; chunks.next(chunk); ++seq) {
    row.resize(0);
    bigEndian(row, 2, 2);  // fields
    bigEndian(row, 4, 4);
    bigEndian(row, seq, 4);
    bigEndian(row, quint32(chunk.size()), 4);
    put(row);
    put(chunk);
    if (chunkSent) chunkSent(seq, chunk.size());
  }
  put(QByteArray("\xFF\xFF", 2));  // the end of the rows
}

// Streams the file's bytes to the server, which converts, splits and checks
// them into the staging table as they arrive (import_file_chunks_ready, then
// COPY into import_file_chunks), and calls SP_IMPORT_FILE, in one
// transaction: a failed import leaves the staging table and every target as
// they were. The file is opened and checked before the server hears of it.
void StageAndImport(db::Connection& conn, const QString& path, int fileType, const ChunkSent& chunkSent) {
  DataFileReader file(path);
  const bool ownTransaction = !conn.inTransaction();
  if (ownTransaction) conn.begin();
  try {
    conn.query(QStringLiteral("SELECT import_file_chunks_ready(?)"), {path});
    conn.copyIn("COPY pg_temp.import_file_chunks (SEQ, BYTES) FROM STDIN (FORMAT binary)",
                [&](const db::Connection::CopyPut& put) { WriteChunks(file, put, chunkSent); }, db::kImportTimeoutSec);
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

ImportCall ServerImport(db::Connection& conn, ChunkSent chunkSent) {
  return [&conn, chunkSent = std::move(chunkSent)](const QString& path, int fileType) {
    StageAndImport(conn, path, fileType, chunkSent);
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
