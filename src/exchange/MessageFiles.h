#pragma once
// Message files of the partner system: "MESAJ.*" in the message folder, the
// first line a message code telling which data file waits in the data folder,
// then the status lines this program appends ("200..." started, "300..." done,
// "400..." + error text failed). Files are read whole and written back whole
// in code page 1254 with CR LF after every line; they are never deleted.
#include <QString>
#include <QStringList>

namespace exchange {

// Message kinds: which data file a message announces.
enum MessageKind : unsigned char {
  kNoMessage = 0,
  kUrun = 1,       // products: URUN.DAT (then URUNTKST.DAT)
  kCari = 2,       // customers: CARI.DAT
  kKasiyer = 3,    // cashiers: KASIYER.DAT
  kPromosyon = 4,  // promotions: PROMO.DAT
  kEfatura = 5,    // e-invoice users: EFATVNO.DAT
  kDoviz = 6,      // exchange rates: DOVIZKUR.DAT
  kOzelKod = 7,    // special codes: OZELKOD.DAT
  kUrunFiyat = 8,  // price levels: URUNTKST.DAT
};

// Status lines.
inline const QString kStatusStarted = QStringLiteral("200000000000000");
inline const QString kStatusDone = QStringLiteral("300000000000000");
inline const QString kStatusFailed = QStringLiteral("400000000000000");
// The status text that marks the start of an import.
inline const QString kStartedText = QStringLiteral("...");

// Kind of a message whose first line is given (compared case-sensitively,
// without trimming, on its first three or five characters).
unsigned char KindOfFirstLine(const QString& line);
// The status line written for a status text: "" -> done, "..." -> started,
// anything else -> failed followed directly by the text.
QString StatusLine(const QString& statusText);

// The folder with a trailing separator added when missing (an empty value
// becomes the root folder, as a lone separator).
QString WithTrailingSeparator(const QString& folder);

// Full paths of the entries named "MESAJ.*" (any letter case) in the folder,
// in name order; none when the folder is missing or unreadable.
QStringList MessageFilePaths(const QString& folder);

// Kind of the first pending message file in the folder (0 when none).
// aktifMesajNo receives the first line of every file read, so it ends with
// the line of the file that gave the kind (or of the last file read); it is
// left alone when the folder holds no message file. Throws
// textfile::FileError when a file cannot be read. Files of skipKind are
// passed over as if they announced nothing.
unsigned char FindMessageKind(const QString& folder, QString& aktifMesajNo,
                              unsigned char skipKind = kNoMessage);

// Appends the status line of the status text to every message file of the
// kind, and to every file whose first line begins with "200". Throws
// textfile::FileError when a file cannot be read or written; files already
// written stay written.
void MarkMessageFiles(const QString& folder, unsigned char kind, const QString& statusText);

}  // namespace exchange
