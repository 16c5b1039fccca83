/*
 * Converts text between Unicode and code page 1254 through iconv. Reading loads the whole file and
 * lets a UTF-8 or UTF-16 byte-order mark choose the decoder, else decodes 1254. Lines split at any
 * line end. Writing joins lines with CR LF, encodes them in 1254 and replaces the file through the
 * file layer.
 */
#include "platform/TextFile1254.h"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <string_view>

namespace textfile {
namespace {

// One conversion through iconv; invalid input is replaced, never fatal.
QByteArray convert(const char* to, const char* from, const QByteArray& in, char replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw FileError("iconv cannot convert");
  std::unique_ptr<void, int (*)(iconv_t)> guard(cd, iconv_close);
  QByteArray out;
  // Four output bytes per input byte cover the longest UTF-8 character, and the extra 16 covers
  // very short input. When more room is needed, the buffer doubles and keeps the offset already
  // written.
  out.resize(in.size() * 4 + 16);
  char* inPtr = const_cast<char*>(in.constData());
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    // iconv returns something other than -1 only once all input is converted, so this ends the
    // loop.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      const auto used = outPtr - out.data();
      out.resize(out.size() * 2);
      outPtr = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    // EILSEQ / EINVAL: skip one input unit and put the replacement out.
    size_t skip = 1;
    if (std::string_view(from) == "UTF-8") {
      // Skip a whole UTF-8 sequence so one character gives one '?'.
      auto c = static_cast<unsigned char>(*inPtr);
      // A lead byte tells the sequence length: 0xC4 skips 2 bytes, so one bad character gives one
      // replacement. The length is cut to what is left when a sequence is truncated at the end.
      skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (skip > inLeft) skip = inLeft;
    }
    inPtr += skip;
    inLeft -= skip;
    // A replacement takes up to 3 bytes (U+FFFD), so at least 4 must be free before writing one.
    if (outLeft < 4) {
      const auto used = outPtr - out.data();
      out.resize(out.size() * 2);
      outPtr = out.data() + used;
      outLeft = out.size() - used;
    }
    if (std::string_view(to) == "UTF-8" && replacement == 0) {
      // U+FFFD for an undefined byte when decoding.
      *outPtr++ = '\xEF'; *outPtr++ = '\xBF'; *outPtr++ = '\xBD';
      outLeft -= 3;
    } else {
      *outPtr++ = replacement;
      --outLeft;
    }
  }
  // Cuts the buffer back to the bytes actually written.
  out.resize(outPtr - out.data());
  return out;
}

void writeAll(const QString& path, const QByteArray& bytes, int mode = -1) { replaceFile(path, bytes, {}, mode); }

}  // namespace

QByteArray encode1254(const QString& text) {
  return convert("CP1254", "UTF-8", text.toUtf8(), '?');
}

QString decode1254(const QByteArray& bytes) {
  return QString::fromUtf8(convert("UTF-8", "CP1254", bytes, 0));
}

std::optional<QStringDecoder> decoderForMark(const QByteArray& head) {
  if (head.startsWith("\xEF\xBB\xBF")) return QStringDecoder(QStringConverter::Utf8);
  if (head.startsWith("\xFF\xFE")) return QStringDecoder(QStringConverter::Utf16LE);
  if (head.startsWith("\xFE\xFF")) return QStringDecoder(QStringConverter::Utf16BE);
  return std::nullopt;
}

QString readText(const QString& path) {
  const QByteArray raw = files::readFile(path);
  if (auto decoder = decoderForMark(raw)) return decoder->decode(raw);
  return decode1254(raw);
}

QStringList readLines(const QString& path) { return splitLines(readText(path)); }

QStringList splitLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c == u'\r' || c == u'\n') {
      lines << text.mid(start, i - start);
      // CR LF counts as one line end: "a\r\n\rb" gives "a", "" and "b".
      if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
      start = i + 1;
    }
  }
  // Text after the last line end becomes a line, while a final line end adds none: "a\n" gives
  // only "a", and empty text gives no lines.
  if (start < n) lines << text.mid(start);
  return lines;
}

void writeLines(const QString& path, const QStringList& lines, int mode) {
  QString text;
  for (const QString& line : lines) {
    text += line;
    text += QStringLiteral("\r\n");
  }
  writeAll(path, encode1254(text), mode);
}

void writeText(const QString& path, const QString& text) {
  writeAll(path, encode1254(text));
}

}  // namespace textfile
