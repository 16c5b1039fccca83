// Marking a message file: its status line added by writing the whole new
// file beside it and swapping it in.
#include "exchange/MessageFileIo.h"

#include "exchange/MessageFileSteps.h"

#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

namespace exchange {

using namespace filesteps;

namespace {

// The last character of the content whose last two bytes are given, as one
// byte (a UTF-16 unit with a high byte other than zero reads as 0): enough
// to tell a CR or an LF.
char lastAsciiChar(const QByteArray& last, TextEncoding enc) {
  switch (enc) {
    case TextEncoding::Utf16LeBom:
      return last.size() >= 2 && last.at(last.size() - 1) == '\0' ? last.at(last.size() - 2) : '\0';
    case TextEncoding::Utf16BeBom:
      return last.size() >= 2 && last.at(last.size() - 2) == '\0' ? last.at(last.size() - 1) : '\0';
    default: return last.isEmpty() ? '\0' : last.back();
  }
}

// Whether the bytes end a line with LF: a line written just now is whole.
bool endsWithLf(const QByteArray& last, TextEncoding enc) { return lastAsciiChar(last, enc) == '\n'; }

// Whether the content whose last bytes are given ends in a line end.
bool endsWithLineEnd(const QByteArray& last, TextEncoding enc) {
  const char c = lastAsciiChar(last, enc);
  return c == '\r' || c == '\n';
}

// Where the content read so far ends its last LF (0: no LF yet), fed the
// bytes in their order.
class LastLineEnd {
 public:
  void add(const char* p, qint64 n, TextEncoding enc) {
    for (qint64 i = 0; i < n; ++i) {
      const qint64 at = seen_ + i;
      const char c = p[i];
      switch (enc) {
        case TextEncoding::Utf16LeBom:
          if (at % 2 == 1 && prev_ == '\n' && c == '\0') end_ = at + 1;
          break;
        case TextEncoding::Utf16BeBom:
          if (at % 2 == 1 && prev_ == '\0' && c == '\n') end_ = at + 1;
          break;
        default:
          if (c == '\n') end_ = at + 1;
      }
      prev_ = c;
    }
    seen_ += n;
  }
  qint64 end() const { return end_; }

 private:
  qint64 seen_ = 0, end_ = 0;
  char prev_ = 0;
};

}  // namespace

MarkOutcome AppendLineByReplacing(const QString& path, const QString& line, const ReplaceHooks& hooks) {
  RecoverMessageFolder(QFileInfo(path).path(), QFileInfo(path).fileName());
  constexpr int kAttempts = 5;
  const QString temp = tempPathFor(path);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    struct stat st0{};
    const int fd = openRegular(path, st0);
    if (fd < 0) {
      if (errno == ENOENT) return MarkOutcome::Gone;
      failRead(path, errno);
    }
    Descriptor src(fd);
    const int tfd = createTemp(path, temp, st0);
    Descriptor dst(tfd);
    const auto failTemp = [&](int e) {
      removeQuietly(temp);
      failWrite(path, e);
    };

    // The partner's bytes, as they are.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QByteArray last;
    qint64 copied = 0;
    LastLineEnd lineEnd;
    TextEncoding enc = TextEncoding::Cp1254;
    const auto readOn = [&] {
      qint64 total = 0;
      for (;;) {
        const qint64 got = readAt(fd, chunk.data(), chunk.size(), copied);
        if (got < 0) {
          const int e = errno;
          removeQuietly(temp);
          failRead(path, e);
        }
        if (got == 0) return total;
        if (copied == 0) enc = encodingOf(chunk.left(int(got)));
        if (!writeAll(tfd, chunk.constData(), got)) failTemp(errno);
        lineEnd.add(chunk.constData(), got, enc);
        last = (last + chunk.left(int(got))).right(2);
        copied += got;
        total += got;
      }
    };
    readOn();
    // A line the partner is writing just now can be read in part (a write
    // across a page shows up in two steps): its end is waited for a moment.
    for (int quietMs = 0, rounds = 0; copied > 0 && !endsWithLf(last, enc) && quietMs < 20 && rounds < 1000;
         ++rounds) {
      ::usleep(1000);
      quietMs = readOn() > 0 ? 0 : quietMs + 1;
    }
    // The added line goes only after a line that ends with its LF. A last
    // line still without one is the partner's, however long it pauses: it
    // follows the added line, carried over as the old file's tail, so its
    // rest lands right after it. Only a code line without a line end (the
    // file's one line) is ended here, as the file's own.
    qint64 keep = copied;
    QString added = line + QStringLiteral("\r\n");
    if (copied > 0 && !endsWithLf(last, enc)) {
      if (lineEnd.end() > 0) {
        keep = lineEnd.end();
        if (::ftruncate(tfd, keep) != 0) failTemp(errno);
      } else if (!endsWithLineEnd(last, enc)) {
        added.prepend(QStringLiteral("\r\n"));
      }
    }
    const QByteArray tail = EncodeAddedLines(added, enc);
    if (!writeAll(tfd, tail.constData(), tail.size()) || ::fsync(tfd) != 0) failTemp(errno);

    switch (swapKeepingTail(path, fd, st0, copied, keep, temp, tfd, attempt + 1 == kAttempts, hooks)) {
      case Swap::Done: return MarkOutcome::Marked;
      case Swap::Gone: return MarkOutcome::Gone;
      case Swap::Changed: continue;  // read it again
    }
  }
  failWrite(path, EAGAIN);
}

}  // namespace exchange
