#pragma once
// Reading and marking one message file without ever damaging it: only the
// head is read to learn the first line, and a status line is added by
// writing the whole new file beside the old one and renaming it over it, so
// a kill or a full disk leaves the old file whole. The partner's bytes are
// copied as they are; only the added lines are written in the file's own
// encoding (1254, or UTF-8 / UTF-16 when it starts with a byte-order mark).
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace exchange {

enum class TextEncoding { Cp1254, Utf8Bom, Utf16LeBom, Utf16BeBom };

// A file name as the folder holds it. A partner may write names that are not
// UTF-8 (in 1254, say): each byte that is not part of a UTF-8 character
// stands as the lone surrogate U+DC80 + byte, so a name read from the folder
// opens that same file again.
QString FileNameFromBytes(const QByteArray& bytes);
QByteArray FileNameToBytes(const QString& name);
// The name for a report: such bytes shown as the 1254 characters they are.
QString DisplayFileName(const QString& name);

// The entries of a folder ("." and ".." left out), each name as above;
// none when the folder cannot be read.
struct FolderEntry {
  QString name;
  bool regularFile = false;  // a regular file, not a link
  bool folder = false;
};
QList<FolderEntry> ReadFolder(const QString& folder);
// "MESAJ" or "MESAJ.*", the letters in any case.
bool IsMessageFileName(QStringView name);

struct MessageHead {
  TextEncoding encoding = TextEncoding::Cp1254;
  bool hasLines = false;  // false for an empty file (or one holding only a byte-order mark)
  QString firstLine;      // cut at the end of the head when longer
};

// Bytes read to find the first line.
inline constexpr qint64 kMessageHeadBytes = 64 * 1024;

// The first line of a regular file (a link is refused). Throws
// textfile::FileError with a Turkish text naming the file and the cause.
MessageHead ReadMessageHead(const QString& path);

// The encoded form of lines added to a file of that encoding, each followed
// by CR LF.
QByteArray EncodeAddedLines(const QString& lines, TextEncoding encoding);

// The steps of a marking, in their order (tests stop a marking at each).
enum class MarkStep {
  TempWritten,  // the new file is written beside the old one
  Checked,      // the old file is still the one read, nothing added
  Linked,       // the old file is kept under a second name
  Renamed,      // the new file stands under the message file's name
  TailMerged,   // what the partner added to the old file meanwhile is copied over
  KeepRemoved,  // the old file's second name is gone
};

struct ReplaceHooks {
  // Runs after the new file is written beside the old one, just before the
  // old one is checked and replaced (tests play the partner here).
  std::function<void()> beforeRename;
  // Runs after that check, just before the rename.
  std::function<void()> afterCheck;
  // Runs after every step.
  std::function<void(MarkStep)> at;
};

enum class MarkOutcome { Marked, Gone };

// Adds the line (and a line end before it when the file does not end in
// one) by write-beside-and-rename. A file the partner changed meanwhile is
// read again. Until the old file's last bytes are copied over, the old file
// stays reachable under a second name that no one takes for a message
// (".~MESAJ.x.<read>.<written>.<new file's number>.eski"), and the new file
// holds a write lease: a partner that opens it meanwhile waits until the
// bytes it appended to the old file stand in the new one, so its lines keep
// their order and our status line goes between them. What a killed marking
// left is set right first (RecoverMessageFolder). Gone: the file was removed
// meanwhile and is left removed. Throws textfile::FileError naming the file
// and cause.
MarkOutcome AppendLineByReplacing(const QString& path, const QString& line, const ReplaceHooks& hooks = {});

// Sets right what killed markings left in the folder: a new file never
// renamed (".~MESAJ.x.yeni") is removed; an old file kept under its second
// name has its last bytes (those that the new file lacks) put after the
// status line, before what the partner wrote since, and is removed. Only the
// given message file's leftovers when a name is given. Throws
// textfile::FileError when a merge cannot be written. The hooks see the
// steps of the repair's own marking.
void RecoverMessageFolder(const QString& folder, const QString& onlyFileName = QString(),
                          const ReplaceHooks& hooks = {});

// Replaces the file's whole content by writing the new one beside it and
// renaming it over the old one: a kill or a full disk leaves the old file
// whole. Throws textfile::FileError ("Dosya Yazılamadı. Dosya : ... Hata :
// ...").
void ReplaceFileContent(const QString& path, const QByteArray& content);

// "Mesaj Dosyası Okunamadı. Dosya : <path> Hata : <cause>" and the like.
QString MessageFileReadError(const QString& path, int errorNumber);
QString MessageFileWriteError(const QString& path, int errorNumber);

}  // namespace exchange
