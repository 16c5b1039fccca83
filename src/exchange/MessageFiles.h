#pragma once
// Message files of the partner system: "MESAJ.*" in the message folder, the
// first line a message code telling which data file waits in the data folder,
// then the status lines this program appends ("200..." started, "300..." done,
// "400..." + error text failed). Only a file's head is read to learn its
// kind; a status line is added by writing the new file beside the old one
// and renaming it over it (MessageFileIo). Files are never deleted.
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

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

// A result text made fit for one status line: every control character (and
// line or paragraph separator) becomes a blank, and a text longer than
// kMaxResultText characters is cut, keeping its start, which carries the
// error. The pass puts every result text through it before the status line
// or a message file sees it.
inline constexpr qsizetype kMaxResultText = 1000;
QString OneLineText(const QString& text);

// Full paths of the regular files named "MESAJ.*" (any letter case) in the
// folder, in name order; folders, links and other entries are left out.
// None when the folder is missing or unreadable. Names are the folder's
// bytes (FileNameFromBytes): one that is not UTF-8 still opens its file.
QStringList MessageFilePaths(const QString& folder);

// Message files that could not be read or marked. Each problem is reported
// once; a file with a problem waits until no other file is pending, so it
// does not hold back the files behind it. The record lasts until the file
// is read (a read problem), marked, or gone.
class MessageFileProblems {
 public:
  // Records the file's problem; true when it differs from the one recorded.
  bool Record(const QString& path, const QString& text, bool reading = false);
  void Clear(const QString& path) { problems_.remove(path); }
  // The file was read: a read problem recorded for it is over.
  void ClearReading(const QString& path);
  bool Contains(const QString& path) const { return problems_.contains(path); }
  // Forgets the files no longer there.
  void Retain(const QStringList& paths);
  // The report of the first file (in name order) that still has a problem;
  // empty when none has.
  QString Standing() const;

 private:
  struct Problem {
    QString text;
    bool reading = false;
  };
  QMap<QString, Problem> problems_;
};
// The program's own record, kept from pass to pass.
MessageFileProblems& ProgramMessageFileProblems();

// Where a problem with one file goes. Without a record the problem is
// thrown (textfile::FileError); with one it is recorded, reported when new,
// and the routine goes on with the next file.
struct MessageFileSink {
  MessageFileProblems* problems = nullptr;
  std::function<void(const QString&)> report;
  void operator()(const QString& path, const QString& text, bool reading = false) const;
};

// Kind of the first pending message file in the folder (0 when none); files
// with a recorded problem come last. aktifMesajNo receives the first line of
// every file read, so it ends with the line of the file that gave the kind
// (or of the last file read); it is left alone when the folder holds no
// message file. Files of skipKind are passed over as if they announced
// nothing.
unsigned char FindMessageKind(const QString& folder, QString& aktifMesajNo, const MessageFileSink& sink = {},
                              unsigned char skipKind = kNoMessage);

// Appends the status line of the status text to every message file of the
// kind, and to every file whose first line begins with "200". Returns how
// many files of the kind were marked.
int MarkMessageFiles(const QString& folder, unsigned char kind, const QString& statusText,
                     const MessageFileSink& sink = {});

}  // namespace exchange
