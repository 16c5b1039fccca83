#include "exchange/MessageFileIo.h"

#include "platform/TextFile1254.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exchange {

QString MessageFileReadError(const QString& path, int e) {
  return QStringLiteral("Mesaj Dosyası Okunamadı. Dosya : ") + path + QStringLiteral(" Hata : ") + textfile::SystemErrorText(e);
}

QString MessageFileWriteError(const QString& path, int e) {
  return QStringLiteral("Mesaj Dosyası Yazılamadı. Dosya : ") + path + QStringLiteral(" Hata : ") + textfile::SystemErrorText(e);
}

namespace {

[[noreturn]] void failRead(const QString& path, int e) {
  throw textfile::FileError(MessageFileReadError(path, e).toStdString());
}
[[noreturn]] void failWrite(const QString& path, int e) {
  throw textfile::FileError(MessageFileWriteError(path, e).toStdString());
}

// A file descriptor closed on every way out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

QByteArray local(const QString& path) { return QFile::encodeName(path); }

// Opens a regular file for reading, never through a link; errno on failure.
int openRegular(const QString& path, struct stat& st) {
  const int fd = ::open(local(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// Reads up to n bytes from the offset; -1 with errno on failure.
qint64 readAt(int fd, char* buf, qint64 n, qint64 offset) {
  qint64 got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, buf + got, size_t(n - got), off_t(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += r;
  }
  return got;
}

bool writeAll(int fd, const char* data, qint64 n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, size_t(n));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= w;
  }
  return true;
}

TextEncoding encodingOf(const QByteArray& head) {
  if (head.startsWith("\xEF\xBB\xBF")) return TextEncoding::Utf8Bom;
  if (head.startsWith("\xFF\xFE")) return TextEncoding::Utf16LeBom;
  if (head.startsWith("\xFE\xFF")) return TextEncoding::Utf16BeBom;
  return TextEncoding::Cp1254;
}

QString decodeHead(const QByteArray& head, TextEncoding enc) {
  switch (enc) {
    case TextEncoding::Utf8Bom: return QString::fromUtf8(head.mid(3));
    case TextEncoding::Utf16LeBom: return QStringDecoder(QStringDecoder::Utf16LE)(head.mid(2));
    case TextEncoding::Utf16BeBom: return QStringDecoder(QStringDecoder::Utf16BE)(head.mid(2));
    case TextEncoding::Cp1254: break;
  }
  return textfile::decode1254(head);
}

// Whether the content whose last bytes are given ends in a line end.
bool endsWithLineEnd(const QByteArray& last, TextEncoding enc) {
  const auto is = [](char c) { return c == '\r' || c == '\n'; };
  switch (enc) {
    case TextEncoding::Utf16LeBom:
      return last.size() >= 2 && last.at(last.size() - 1) == '\0' && is(last.at(last.size() - 2));
    case TextEncoding::Utf16BeBom:
      return last.size() >= 2 && last.at(last.size() - 2) == '\0' && is(last.at(last.size() - 1));
    default: return !last.isEmpty() && is(last.back());
  }
}

QString tempPathFor(const QString& path) {
  const QFileInfo fi(path);
  // Does not match "MESAJ.*": a left-over is never taken for a message.
  return fi.path() + QStringLiteral("/.~") + fi.fileName() + QStringLiteral(".yeni");
}

void syncFolder(const QString& path) {
  const int dfd = ::open(local(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

MessageHead ReadMessageHead(const QString& path) {
  struct stat st{};
  const int fd = openRegular(path, st);
  if (fd < 0) failRead(path, errno);
  Fd guard(fd);
  QByteArray head(int(kMessageHeadBytes), Qt::Uninitialized);
  const qint64 got = readAt(fd, head.data(), kMessageHeadBytes, 0);
  if (got < 0) failRead(path, errno);
  head.truncate(int(got));
  MessageHead h;
  h.encoding = encodingOf(head);
  const QString text = decodeHead(head, h.encoding);
  h.hasLines = !text.isEmpty();
  qsizetype end = 0;
  while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n') ++end;
  h.firstLine = text.left(end);
  return h;
}

QByteArray EncodeAddedLines(const QString& lines, TextEncoding enc) {
  switch (enc) {
    case TextEncoding::Utf8Bom: return lines.toUtf8();
    case TextEncoding::Utf16LeBom: return QStringEncoder(QStringEncoder::Utf16LE)(lines);
    case TextEncoding::Utf16BeBom: return QStringEncoder(QStringEncoder::Utf16BE)(lines);
    case TextEncoding::Cp1254: break;
  }
  return textfile::encode1254(lines);
}

void ReplaceFileContent(const QString& path, const QByteArray& content) {
  textfile::replaceFile(path, content, QFileInfo(tempPathFor(path)).fileName());
}

MarkOutcome AppendLineByReplacing(const QString& path, const QString& line, const ReplaceHooks& hooks) {
  constexpr int kAttempts = 5;
  const QString temp = tempPathFor(path);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    struct stat st0{};
    const int fd = openRegular(path, st0);
    if (fd < 0) {
      if (errno == ENOENT) return MarkOutcome::Gone;
      failRead(path, errno);
    }
    Fd src(fd);

    // A left-over of an earlier, killed attempt (or anything planted under
    // that name) is removed, never written through.
    if (::unlink(local(temp).constData()) != 0 && errno != ENOENT) failWrite(path, errno);
    const int tfd = ::open(local(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (tfd < 0) failWrite(path, errno);
    Fd dst(tfd);
    const auto failTemp = [&](int e) {
      ::unlink(local(temp).constData());
      failWrite(path, e);
    };
    // The new file keeps the old one's owner where this user may give it
    // (as root, or the owner itself) and always its group and mode.
    (void)::fchown(tfd, st0.st_uid, -1);
    (void)::fchown(tfd, -1, st0.st_gid);
    if (::fchmod(tfd, st0.st_mode & 07777) != 0) failTemp(errno);

    // The partner's bytes, as they are.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QByteArray last;
    qint64 copied = 0;
    TextEncoding enc = TextEncoding::Cp1254;
    for (;;) {
      const qint64 got = readAt(fd, chunk.data(), chunk.size(), copied);
      if (got < 0) {
        const int e = errno;
        ::unlink(local(temp).constData());
        failRead(path, e);
      }
      if (got == 0) break;
      if (copied == 0) enc = encodingOf(chunk.left(int(got)));
      if (!writeAll(tfd, chunk.constData(), got)) failTemp(errno);
      last = (last + chunk.left(int(got))).right(2);
      copied += got;
    }
    const QString added = (copied > 0 && !endsWithLineEnd(last, enc) ? QStringLiteral("\r\n") : QString()) + line +
                          QStringLiteral("\r\n");
    const QByteArray tail = EncodeAddedLines(added, enc);
    if (!writeAll(tfd, tail.constData(), tail.size()) || ::fsync(tfd) != 0) failTemp(errno);
    const int closed = ::close(tfd);
    dst.fd = -1;
    if (closed != 0) failTemp(errno);

    if (hooks.beforeRename) hooks.beforeRename();

    // Just before the rename: still the same file, nothing added meanwhile?
    struct stat now{};
    if (::lstat(local(path).constData(), &now) != 0) {
      ::unlink(local(temp).constData());
      if (errno == ENOENT) return MarkOutcome::Gone;
      failRead(path, errno);
    }
    // A file that only grew is read again, but a partner that keeps
    // appending must not keep it from being marked: the last attempt lets
    // the bytes added meanwhile follow the added line (below).
    const bool replaced = now.st_dev != st0.st_dev || now.st_ino != st0.st_ino || now.st_size < copied;
    if (replaced || (now.st_size != copied && attempt + 1 < kAttempts)) {
      ::unlink(local(temp).constData());
      continue;  // read it again
    }
    if (hooks.afterCheck) hooks.afterCheck();
    if (::rename(local(temp).constData(), local(path).constData()) != 0) failTemp(errno);
    syncFolder(path);

    // Bytes the partner appended to the old file after it was read follow
    // the added line, as if written just after it. A writer that opened the
    // old file just before the rename may still be writing: watch it until
    // it has been quiet for a moment.
    qint64 taken = copied;
    for (int quiet = 0; quiet < 2;) {
      struct stat after{};
      if (::fstat(fd, &after) != 0 || after.st_size <= taken) {
        ++quiet;
        ::usleep(2000);
        continue;
      }
      quiet = 0;
      QByteArray extra(int(after.st_size - taken), Qt::Uninitialized);
      const qint64 got = readAt(fd, extra.data(), extra.size(), taken);
      if (got <= 0) break;
      const int afd = ::open(local(path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
      if (afd < 0) failWrite(path, errno);
      Fd app(afd);
      if (!writeAll(afd, extra.constData(), got) || ::fsync(afd) != 0) failWrite(path, errno);
      taken += got;
    }
    return MarkOutcome::Marked;
  }
  failWrite(path, EAGAIN);
}

}  // namespace exchange
