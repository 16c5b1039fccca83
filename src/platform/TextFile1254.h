#pragma once
// Plain text files shared with the partner system and the registers: Windows
// code page 1254 (Turkish), CR LF line ends, no byte-order mark. Reading lets
// a byte-order mark decide the encoding, as the original string lists did.
#include "platform/FileLayer.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <optional>

namespace textfile {

// The file layer's error, its texts and its atomic replacement, under the
// names the text files have always used.
using files::FileError;
using files::replaceFile;
using files::SystemErrorText;

// Code page 1254 <-> Unicode. Characters that 1254 cannot hold become '?'.
QByteArray encode1254(const QString& text);
QString decode1254(const QByteArray& bytes);

// The decoder a byte-order mark at the start of head asks for (UTF-8,
// UTF-16 LE or BE; it skips the mark itself); none without a mark: 1254.
std::optional<QStringDecoder> decoderForMark(const QByteArray& head);

// Whole file as text: UTF-8 / UTF-16 when a byte-order mark says so, else
// 1254. Read through the file layer (files::readFile): never through a link,
// FileError with the Turkish text naming the file and the cause.
QString readText(const QString& path);
// Lines split at CR LF, LF or CR; a final line end gives no extra empty line.
QStringList readLines(const QString& path);
QStringList splitLines(const QString& text);

// Every line followed by CR LF, in 1254, replacing the file (replaceFile,
// through ".~<name>.yeni" beside it; a given mode from the start).
void writeLines(const QString& path, const QStringList& lines, int mode = -1);
// Raw text in 1254 (line ends as given), replacing the file the same way.
void writeText(const QString& path, const QString& text);

}  // namespace textfile
