#pragma once
// The data-file import triggers: one per kind of data file. Each builds the
// file's path in the data folder, checks that the file is there, reads it and
// has the database server import it (its bytes streamed to the server, which
// stages its lines, then SP_IMPORT_FILE with the path and a file type).
// Each returns a result text: empty on success, otherwise the error.
#include <QString>
#include <functional>

namespace db {
class Connection;
}

namespace exchange {

// Data files, in capitals as the partner system writes them.
inline const QString kUrunFile = QStringLiteral("URUN.DAT");
inline const QString kUrunTkstFile = QStringLiteral("URUNTKST.DAT");
inline const QString kCariFile = QStringLiteral("CARI.DAT");
inline const QString kKasiyerFile = QStringLiteral("KASIYER.DAT");
inline const QString kPromoFile = QStringLiteral("PROMO.DAT");
inline const QString kDovizKurFile = QStringLiteral("DOVIZKUR.DAT");
inline const QString kOzelKodFile = QStringLiteral("OZELKOD.DAT");
inline const QString kEfaturaFile = QStringLiteral("EFATVNO.DAT");

// Texts for a missing data file.
inline const QString kUrunMissing = QStringLiteral("Ürün Dosyası Bulunamadı.");
inline const QString kCariMissing = QStringLiteral("Cari Dosyası Bulunamadı.");
inline const QString kKasiyerMissing = QStringLiteral("Kasiyer Dosyası Bulunamadı.");
inline const QString kPromoMissing = QStringLiteral("Promosyon Dosyası Bulunamadı.");

// A data file that is a symbolic link or no regular file is never read (a
// link could point at any file this program's user may read): the text for
// it, in the style of the missing-file texts, names the file.
QString NotARegularFileText(const QString& fileName);

// How a data file stands in the data folder, tested on this PC without
// following a link.
enum class DataFileState { Missing, Regular, Refused };
DataFileState DataFileStateOf(const QString& path);

// One import on the server; throws on failure.
using ImportCall = std::function<void(const QString& path, int fileType)>;

// How much of a file goes to the server as one chunk of whole lines: small
// enough that the server splits each one in its processor's cache.
constexpr qsizetype kImportChunkBytes = qsizetype(64) << 10;

// Told of every chunk handed to the server (its number from 1 and its size);
// tests change the file here.
using ChunkSent = std::function<void(quint32 seq, qsizetype bytes)>;

// Reads the file (DataFileReader), streams its bytes to the server in chunks
// of whole lines and calls SP_IMPORT_FILE through the connection, all in one
// transaction with the import time-out. A file that changed while it was
// read, or holds a line over the bound, fails the whole import (LineChunks).
ImportCall ServerImport(db::Connection& conn, ChunkSent chunkSent = {});

class ImportTriggers {
 public:
  // dataFolder: the PATHDATA value; a trailing separator is added.
  ImportTriggers(ImportCall import, const QString& dataFolder);
  ImportTriggers(db::Connection& conn, const QString& dataFolder);

  // URUN.DAT with 1072 when URUNTKST.DAT is there, else 1071 when the
  // message code ends in "1", else 107; then URUNTKST.DAT with 129. A failed
  // product import does not stop the price levels; the last error wins.
  QString ImportUrunFile(const QString& aktifMesajNo);
  QString ImportCariFile();      // 108
  QString ImportKasiyerFile();   // 109
  QString ImportPromoFile();     // 111
  QString ImportDovizKurFile();  // 110; a missing file is no error
  QString ImportOzelKodFile();   // 138; a missing file is no error
  QString ImportUrunTkstFile();  // 129; a missing file is no error

  QString DataFile(const QString& name) const { return dataFolder_ + name; }
  // Runs one import; the error's text, or empty on success.
  QString RunImport(const QString& path, int fileType);

 private:
  QString importIfPresent(const QString& name, int fileType, const QString& missingText);

  ImportCall import_;
  QString dataFolder_;
};

}  // namespace exchange
