#include "exchange/ImportStaging.h"

#include "exchange/DataFileReader.h"
#include "exchange/ImportTriggers.h"
#include "platform/TextFile1254.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace exchange {
namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");
const QString kMarkText = QStringLiteral("UTF-8 BYTE-ORDER MARK (EF BB BF) İLE BAŞLIYOR; DOSYALAR KOD SAYFASI 1254 İLE YAZILMALI");

[[noreturn]] void refuse(const QString& path, const QString& reason) {
  throw DataFileError(LoadErrorText(path, reason).toStdString());
}

void appendBigEndian(QByteArray& out, quint64 value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += char((value >> shift) & 0xFF);
}

// Whether a line (without its LF) holds a CR that no LF follows: only the
// last character of a line that had an LF may be a CR.
bool hasStrayCr(const char* line, qsizetype length, bool endedByLf) {
  const qsizetype checked = endedByLf && length > 0 ? length - 1 : length;
  return std::memchr(line, '\r', size_t(checked)) != nullptr;
}

}  // namespace

const QByteArray& StagedUtf8Of(unsigned char byte) {
  static const std::array<QByteArray, 256> table = [] {
    std::array<QByteArray, 256> t;
    const QByteArray undefined("\x81\x8D\x8E\x8F\x90\x9D\x9E");
    for (int b = 0; b < 256; ++b) {
      const QString c = undefined.contains(char(b)) ? QString(QChar(b)) : textfile::decode1254(QByteArray(1, char(b)));
      t[b] = c.toUtf8();
    }
    return t;
  }();
  return table[byte];
}

void WriteStagedLines(DataFileReader& file, const QString& path, const db::Connection::CopyPut& put) {
  QByteArray out("PGCOPY\n\xFF\r\n\0", 11);
  appendBigEndian(out, 0, 4);  // flags
  appendBigEndian(out, 0, 4);  // no header extension
  put(out);
  out.resize(2 * kImportChunkBytes);
  LineChunks chunks(file, kImportChunkBytes);
  QByteArray chunk;
  qint64 lineNo = 0, markLine = 0, crLine = 0;
  while (chunks.next(chunk)) {
    const char* const bytes = chunk.constData();
    qsizetype used = 0;
    for (qsizetype at = 0; at < chunk.size();) {
      const char* lf = static_cast<const char*>(std::memchr(bytes + at, '\n', size_t(chunk.size() - at)));
      const qsizetype end = lf ? lf - bytes : chunk.size();
      const auto* const line = reinterpret_cast<const unsigned char*>(bytes + at);
      const qsizetype length = end - at;
      at = lf ? end + 1 : end;
      ++lineNo;
      if (QByteArrayView(line, length).startsWith(kByteOrderMark)) {
        // The mark would become the text of the line's first field.
        if (lineNo == 1) refuse(path, QStringLiteral("DOSYA ") + kMarkText);
        if (!markLine) markLine = lineNo;
      }
      if (!crLine && hasStrayCr(reinterpret_cast<const char*>(line), length, lf != nullptr)) crLine = lineNo;
      // The row: two fields, the line number and the text (NULL when
      // empty); a byte of 1254 takes at most three in UTF-8.
      if (out.size() < used + 18 + 3 * length) out.resize(std::max<qsizetype>(2 * out.size(), used + 18 + 3 * length));
      auto* p = reinterpret_cast<unsigned char*>(out.data()) + used;
      const auto putBigEndian = [&p](quint64 value, int count) {
        for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) *p++ = (value >> shift) & 0xFF;
      };
      putBigEndian(2, 2);
      putBigEndian(8, 4);
      putBigEndian(quint64(lineNo), 8);
      if (length == 0) {
        putBigEndian(0xFFFFFFFF, 4);
      } else {
        unsigned char* const lengthAt = p;
        p += 4;
        for (qsizetype i = 0; i < length; ++i) {
          const unsigned char b = line[i];
          if (b >= 0x80) {
            const QByteArray& utf8 = StagedUtf8Of(b);
            std::memcpy(p, utf8.constData(), size_t(utf8.size()));
            p += utf8.size();
          } else if (b == 0) {
            refuse(path, QStringLiteral("invalid byte sequence for encoding \"WIN1254\": 0x00"));
          } else {
            *p++ = b;
          }
        }
        const auto textBytes = quint32(p - lengthAt - 4);
        unsigned char* q = lengthAt;
        for (int shift = 24; shift >= 0; shift -= 8) *q++ = (textBytes >> shift) & 0xFF;
      }
      used = p - reinterpret_cast<unsigned char*>(out.data());
    }
    put(QByteArrayView(out.constData(), used));
  }
  // A CR elsewhere than before an LF (CR-only line ends, a stray CR inside
  // a field, a CR closing a last line that has no LF) would shift or join
  // records; a mark at the start of a later line (two files joined) is
  // reported before it.
  if (markLine) refuse(path, QString::number(markLine) + QStringLiteral(". SATIR ") + kMarkText);
  if (crLine)
    refuse(path, QString::number(crLine) +
                     QStringLiteral(". SATIRDA SATIR SONU DIŞINDA CR KARAKTERİ VAR; SATIRLAR CR LF VEYA LF İLE BİTMELİ"));
  put(QByteArray("\xFF\xFF", 2));  // the end of the rows
}

}  // namespace exchange
