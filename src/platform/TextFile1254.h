#pragma once
// Plain text files shared with the partner system and the registers: Windows
// code page 1254 (Turkish), CR LF line ends, no byte-order mark. Reading lets
// a byte-order mark decide the encoding, as the original string lists did.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace textfile {

struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Code page 1254 <-> Unicode. Characters that 1254 cannot hold become '?'.
QByteArray encode1254(const QString& text);
QString decode1254(const QByteArray& bytes);

// Whole file as text: UTF-8 / UTF-16 when a byte-order mark says so, else 1254.
QString readText(const QString& path);
// Lines split at CR LF, LF or CR; a final line end gives no extra empty line.
QStringList readLines(const QString& path);
QStringList splitLines(const QString& text);

// Every line followed by CR LF, in 1254, replacing the file (replaceFile,
// through ".~<name>.yeni" beside it).
void writeLines(const QString& path, const QStringList& lines);
// Raw text in 1254 (line ends as given), replacing the file the same way.
void writeText(const QString& path, const QString& text);

// Replaces a file the partner may read at any moment: the bytes go into
// tempName in the same folder (never through a link), are flushed to the
// disk, and that file, with the old regular file's mode (a link or a new
// file gets 0644 under the umask; a given mode is used instead, from the
// start), is renamed over the target; the folder is then flushed as well.
// The target is never seen half-written; on any failure it keeps its old
// content, the temporary file is removed and FileError is thrown ("Dosya
// Yazılamadı. Dosya : <path> Hata : <cause>").
void replaceFile(const QString& path, const QByteArray& bytes, const QString& tempName, int mode = -1);
// Turkish text of a system error number.
QString SystemErrorText(int errorNumber);

}  // namespace textfile
