#pragma once
// Reading and marking one message file without ever damaging it: only the
// head is read to learn the first line, and a status line is added by
// writing the whole new file beside the old one and renaming it over it, so
// a kill or a full disk leaves the old file whole. The partner's bytes are
// copied as they are; only the added lines are written in the file's own
// encoding (1254, or UTF-8 / UTF-16 when it starts with a byte-order mark).
#include <QByteArray>
#include <QString>
#include <functional>

namespace exchange {

enum class TextEncoding { Cp1254, Utf8Bom, Utf16LeBom, Utf16BeBom };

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

struct ReplaceHooks {
  // Runs after the new file is written beside the old one, just before the
  // old one is checked and replaced (tests play the partner here).
  std::function<void()> beforeRename;
  // Runs after that check, just before the rename.
  std::function<void()> afterCheck;
};

enum class MarkOutcome { Marked, Gone };

// Adds the line (and a line end before it when the file does not end in
// one) by write-beside-and-rename. A file the partner changed meanwhile is
// read again; bytes the partner appended to the old file while it was being
// replaced are appended to the new one. Gone: the file was removed meanwhile
// and is left removed. Throws textfile::FileError naming the file and cause.
MarkOutcome AppendLineByReplacing(const QString& path, const QString& line, const ReplaceHooks& hooks = {});

// Replaces the file's whole content by writing the new one beside it and
// renaming it over the old one: a kill or a full disk leaves the old file
// whole. Throws textfile::FileError ("Dosya Yazılamadı. Dosya : ... Hata :
// ...").
void ReplaceFileContent(const QString& path, const QByteArray& content);

// "Mesaj Dosyası Okunamadı. Dosya : <path> Hata : <cause>" and the like.
QString MessageFileReadError(const QString& path, int errorNumber);
QString MessageFileWriteError(const QString& path, int errorNumber);

}  // namespace exchange
