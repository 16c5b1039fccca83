#include "platform/TextFile1254.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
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
  out.resize(in.size() * 4 + 16);
  char* inPtr = const_cast<char*>(in.constData());
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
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
      skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (skip > inLeft) skip = inLeft;
    }
    inPtr += skip;
    inLeft -= skip;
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
  out.resize(outPtr - out.data());
  return out;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()).toStdString());
  return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  replaceFile(path, bytes, QStringLiteral(".~") + QFileInfo(path).fileName() + QStringLiteral(".yeni"));
}

}  // namespace

QByteArray encode1254(const QString& text) {
  return convert("CP1254", "UTF-8", text.toUtf8(), '?');
}

QString decode1254(const QByteArray& bytes) {
  return QString::fromUtf8(convert("UTF-8", "CP1254", bytes, 0));
}

QString readText(const QString& path) {
  const QByteArray raw = readAll(path);
  if (raw.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(raw.mid(3));
  if (raw.startsWith("\xFF\xFE")) {
    auto dec = QStringDecoder(QStringDecoder::Utf16LE);
    return dec(raw.mid(2));
  }
  if (raw.startsWith("\xFE\xFF")) {
    auto dec = QStringDecoder(QStringDecoder::Utf16BE);
    return dec(raw.mid(2));
  }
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
      if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
      start = i + 1;
    }
  }
  if (start < n) lines << text.mid(start);
  return lines;
}

void writeLines(const QString& path, const QStringList& lines) {
  QString text;
  for (const QString& line : lines) {
    text += line;
    text += QStringLiteral("\r\n");
  }
  writeText(path, text);
}

void writeText(const QString& path, const QString& text) {
  writeAll(path, encode1254(text));
}

QString SystemErrorText(int e) {
  switch (e) {
    case ENOSPC: return QStringLiteral("Diskte boş yer kalmadı");
    case EDQUOT: return QStringLiteral("Disk kotası doldu");
    case EFBIG: return QStringLiteral("Dosya boyu sınırı aşıldı");
    case EACCES:
    case EPERM: return QStringLiteral("Erişim izni yok");
    case ENOENT: return QStringLiteral("Dosya ya da klasör bulunamadı");
    case EROFS: return QStringLiteral("Disk yalnızca okunabilir");
    case EIO: return QStringLiteral("Disk okuma/yazma hatası");
    case EISDIR: return QStringLiteral("Dosya değil, klasör");
    case ELOOP: return QStringLiteral("Dosya değil, sembolik bağlantı");
    case ENAMETOOLONG: return QStringLiteral("Dosya adı çok uzun");
    case EEXIST: return QStringLiteral("Geçici dosya başkası tarafından oluşturuldu");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("Dosya kullanımda");
    case EMFILE:
    case ENFILE: return QStringLiteral("Açık dosya sınırı doldu");
    case ENOMEM: return QStringLiteral("Bellek yetersiz");
    case EINVAL: return QStringLiteral("Düz bir dosya değil");
    case EAGAIN: return QStringLiteral("Dosya sürekli değişiyor");
    default:
      return QStringLiteral("Sistem hatası %1 (%2)").arg(e).arg(QString::fromLocal8Bit(std::strerror(e)));
  }
}

void replaceFile(const QString& path, const QByteArray& bytes, const QString& tempName, int mode) {
  const QByteArray target = QFile::encodeName(path);
  const QByteArray temp = QFile::encodeName(QFileInfo(path).dir().filePath(tempName));
  const auto fail = [&](int e) {
    ::unlink(temp.constData());
    throw FileError((QStringLiteral("Dosya Yazılamadı. Dosya : ") + path + QStringLiteral(" Hata : ") +
                     SystemErrorText(e)).toStdString());
  };
  struct stat old {};
  const bool existed = ::lstat(target.constData(), &old) == 0;
  // A left-over of an earlier try goes; anything else by that name (a
  // folder, another's file) makes the write fail.
  if (::unlink(temp.constData()) != 0 && errno != ENOENT) fail(errno);
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        mode >= 0 ? mode & 0777 : 0644);
  if (fd < 0) fail(errno);
  // Only an old regular file hands its mode on; a link (whose own mode says
  // nothing) or a new file gets the usual one. A given mode holds whatever
  // the umask says.
  bool ok = mode >= 0 ? ::fchmod(fd, mode & 07777) == 0
                      : !existed || !S_ISREG(old.st_mode) || ::fchmod(fd, old.st_mode & 07777) == 0;
  for (qint64 done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += n;
  }
  // Flushed to the disk too, so a power cut cannot leave the renamed file empty.
  ok = ok && ::fsync(fd) == 0;
  const int writeError = errno;
  if (::close(fd) != 0 && ok) fail(errno);
  if (!ok) fail(writeError ? writeError : EIO);
  // rename() replaces the target in one step.
  if (::rename(temp.constData(), target.constData()) != 0) fail(errno);
  const int dfd = ::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace textfile
