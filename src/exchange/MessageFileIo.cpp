// The message files' primitives: names as the folder holds them, the
// folder's entries, the first line, the encoding and the errors. Marking is
// in MessageMarking.cpp, the repair in MessageRepair.cpp, and the swap both
// use in MessageFileSwap.cpp.
#include "exchange/MessageFileIo.h"

#include "exchange/MessageFileSteps.h"
#include "platform/FileLayer.h"
#include "platform/TextFile1254.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace exchange {

QString MessageFileReadError(const QString& path, int e) {
  // The name goes through DisplayFileName, so escaped bytes show as 1254 letters; e is an errno
  // value from which FileErrorText forms the cause.
  return files::FileErrorText(QStringLiteral("Mesaj Dosyası Okunamadı."), DisplayFileName(path), e);
}

QString MessageFileWriteError(const QString& path, int e) {
  return files::FileErrorText(QStringLiteral("Mesaj Dosyası Yazılamadı."), DisplayFileName(path), e);
}

namespace {

// Only bytes 0x80..0xFF are ever escaped, since a byte below 0x80 always forms a one-byte
// character. The escapes therefore run U+DC80..U+DCFF, and because valid UTF-8 never decodes to a
// surrogate, they cannot clash with a real character.
constexpr char16_t kByteEscape = 0xDC80;  // + a byte that is no part of a UTF-8 character

// The length of the UTF-8 character at i (shortest form, no surrogate, at
// most U+10FFFF), 0 when the bytes there form none.
int utf8CharLength(const QByteArray& b, qsizetype i) {
  // Past the end at() gives 0, which is no continuation byte, so a sequence cut off by the end
  // gives 0.
  const auto at = [&](qsizetype k) { return k < b.size() ? uchar(b.at(k)) : 0; };
  const auto cont = [&](qsizetype k) { return (at(k) & 0xC0) == 0x80; };
  const uchar c = at(i);
  if (c < 0x80) return 1;
  // Lead bytes C0 and C1 would be overlong two-byte forms, and 80..BF are lone continuation bytes;
  // all of them fall through to 0.
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const uchar c1 = at(i + 1);
    // E0 with a second byte under A0 is overlong, and ED with A0 or above would encode a
    // surrogate.
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return 0;
    return cont(i + 1) && cont(i + 2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const uchar c1 = at(i + 1);
    // F0 with a second byte under 90 is overlong, and F4 with 90 or above lies beyond U+10FFFF;
    // F5..FF reach the final 0.
    if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) return 0;
    return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  }
  return 0;
}

bool isByteEscape(const QString& s, qsizetype i) {
  const char16_t u = s.at(i).unicode();
  // A unit in that range right after a high surrogate is the low half of a real pair, not an
  // escape.
  return u >= kByteEscape && u <= kByteEscape + 0x7F && (i == 0 || !s.at(i - 1).isHighSurrogate());
}

}  // namespace

QString FileNameFromBytes(const QByteArray& bytes) {
  QString name;
  name.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size();) {
    const int n = utf8CharLength(bytes, i);
    if (n == 0) {
      // For example, the byte 0xFD, which never starts a UTF-8 character, becomes U+DC80 + 0x7D =
      // U+DCFD.
      name += QChar(char16_t(kByteEscape + (uchar(bytes.at(i)) - 0x80)));
      ++i;
    } else {
      // Exactly the n bytes checked above are decoded, so no replacement character can appear.
      name += QString::fromUtf8(bytes.constData() + i, n);
      i += n;
    }
  }
  return name;
}

QByteArray FileNameToBytes(const QString& name) {
  QByteArray bytes;
  bytes.reserve(name.size());
  qsizetype from = 0;
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (!isByteEscape(name, i)) continue;
    // Each stretch between escapes is encoded as UTF-8, and the escape then turns back into its
    // raw byte: U+DCFD gives 0xFD.
    bytes += QStringView(name).mid(from, i - from).toUtf8();
    bytes += char(0x80 + (name.at(i).unicode() - kByteEscape));
    from = i + 1;
  }
  // This adds the rest after the last escape; a name without escapes comes out as plain UTF-8.
  bytes += QStringView(name).mid(from).toUtf8();
  return bytes;
}

QString DisplayFileName(const QString& name) {
  QString shown = name;
  for (qsizetype i = 0; i < shown.size(); ++i)
    if (isByteEscape(name, i))
      shown[i] = textfile::decode1254(QByteArray(1, char(0x80 + (name.at(i).unicode() - kByteEscape)))).at(0);
  return shown;
}

QList<FolderEntry> ReadFolder(const QString& folder) {
  QList<FolderEntry> entries;
  // An empty folder name reads the root folder.
  DIR* dir = ::opendir(FileNameToBytes(folder.isEmpty() ? QStringLiteral("/") : folder).constData());
  if (!dir) return entries;
  const int dfd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    FolderEntry entry;
    entry.name = FileNameFromBytes(QByteArray(e->d_name));
    unsigned char type = e->d_type;
    // Where the file system leaves d_type unknown, the entry is looked up relative to the open
    // folder without following a link.
    if (type == DT_UNKNOWN) {
      struct stat st{};
      if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
    }
    entry.regularFile = type == DT_REG;
    entry.folder = type == DT_DIR;
    entries.append(entry);
  }
  ::closedir(dir);
  return entries;
}

bool IsMessageFileName(QStringView name) {
  // "mesaj.txt" matches, while "MESAJ1" and "MESAJX" do not.
  return name.compare(QLatin1String("MESAJ"), Qt::CaseInsensitive) == 0 ||
         name.startsWith(QLatin1String("MESAJ."), Qt::CaseInsensitive);
}

namespace filesteps {

[[noreturn]] void failRead(const QString& path, int e) {
  throw files::FileError(MessageFileReadError(path, e).toStdString());
}
[[noreturn]] void failWrite(const QString& path, int e) {
  throw files::FileError(MessageFileWriteError(path, e).toStdString());
}

// Every path reaches the system as the bytes it stands for, with its escapes undone.
QByteArray local(const QString& path) { return FileNameToBytes(path); }

int openRegular(const QString& path, struct stat& st) { return files::openRegular(local(path), st); }

void removeQuietly(const QString& path) { files::removeQuietly(local(path)); }

TextEncoding encodingOf(const QByteArray& head) {
  // Without any of these marks the file is taken as 1254.
  if (head.startsWith("\xEF\xBB\xBF")) return TextEncoding::Utf8Bom;
  if (head.startsWith("\xFF\xFE")) return TextEncoding::Utf16LeBom;
  if (head.startsWith("\xFE\xFF")) return TextEncoding::Utf16BeBom;
  return TextEncoding::Cp1254;
}

QString tempPathFor(const QString& path) {
  const QFileInfo fi(path);
  // Does not match "MESAJ.*": a left-over is never taken for a message.
  return fi.path() + QStringLiteral("/.~") + fi.fileName() + QStringLiteral(".yeni");
}

}  // namespace filesteps

namespace {

QString decodeHead(const QByteArray& head, TextEncoding enc) {
  switch (enc) {
    // The mark's bytes are dropped before decoding, so the mark never appears in the first line.
    case TextEncoding::Utf8Bom: return QString::fromUtf8(head.mid(3));
    case TextEncoding::Utf16LeBom: return QStringDecoder(QStringDecoder::Utf16LE)(head.mid(2));
    case TextEncoding::Utf16BeBom: return QStringDecoder(QStringDecoder::Utf16BE)(head.mid(2));
    case TextEncoding::Cp1254: break;
  }
  return textfile::decode1254(head);
}

}  // namespace

using namespace filesteps;

MessageHead ReadMessageHead(const QString& path) {
  struct stat st{};
  const int fd = openRegular(path, st);
  // errno is read right after the failing call, before anything else can change it.
  if (fd < 0) failRead(path, errno);
  Descriptor guard(fd);
  QByteArray head(int(kMessageHeadBytes), Qt::Uninitialized);
  const qint64 got = readAt(fd, head.data(), kMessageHeadBytes, 0);
  if (got < 0) failRead(path, errno);
  // The head shrinks to what was read: less than kMessageHeadBytes for a short file, and zero for
  // an empty one.
  head.truncate(int(got));
  MessageHead h;
  h.encoding = encodingOf(head);
  const QString text = decodeHead(head, h.encoding);
  // False for an empty file, and also for a file holding only a byte-order mark, since decodeHead
  // strips the mark.
  h.hasLines = !text.isEmpty();
  qsizetype end = 0;
  while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n') ++end;
  h.firstLine = text.left(end);
  return h;
}

QByteArray EncodeAddedLines(const QString& lines, TextEncoding enc) {
  switch (enc) {
    // No byte-order mark is written, since these lines go after the file's own.
    case TextEncoding::Utf8Bom: return lines.toUtf8();
    case TextEncoding::Utf16LeBom: return QStringEncoder(QStringEncoder::Utf16LE)(lines);
    case TextEncoding::Utf16BeBom: return QStringEncoder(QStringEncoder::Utf16BE)(lines);
    case TextEncoding::Cp1254: break;
  }
  return textfile::encode1254(lines);
}

void ReplaceFileContent(const QString& path, const QByteArray& content) {
  // Only the last part of the temporary path, such as .~MESAJ.1.yeni, is handed over.
  files::replaceFile(path, content, QFileInfo(tempPathFor(path)).fileName());
}

}  // namespace exchange
