#include "exchange/MessageFileIo.h"

#include "platform/FileLayer.h"
#include "platform/TextFile1254.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <optional>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exchange {

QString MessageFileReadError(const QString& path, int e) {
  return files::FileErrorText(QStringLiteral("Mesaj Dosyası Okunamadı."), DisplayFileName(path), e);
}

QString MessageFileWriteError(const QString& path, int e) {
  return files::FileErrorText(QStringLiteral("Mesaj Dosyası Yazılamadı."), DisplayFileName(path), e);
}

namespace {

constexpr char16_t kByteEscape = 0xDC80;  // + a byte that is no part of a UTF-8 character

// The length of the UTF-8 character at i (shortest form, no surrogate, at
// most U+10FFFF), 0 when the bytes there form none.
int utf8CharLength(const QByteArray& b, qsizetype i) {
  const auto at = [&](qsizetype k) { return k < b.size() ? uchar(b.at(k)) : 0; };
  const auto cont = [&](qsizetype k) { return (at(k) & 0xC0) == 0x80; };
  const uchar c = at(i);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const uchar c1 = at(i + 1);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return 0;
    return cont(i + 1) && cont(i + 2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const uchar c1 = at(i + 1);
    if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) return 0;
    return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  }
  return 0;
}

bool isByteEscape(const QString& s, qsizetype i) {
  const char16_t u = s.at(i).unicode();
  return u >= kByteEscape && u <= kByteEscape + 0x7F && (i == 0 || !s.at(i - 1).isHighSurrogate());
}

}  // namespace

QString FileNameFromBytes(const QByteArray& bytes) {
  QString name;
  name.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size();) {
    const int n = utf8CharLength(bytes, i);
    if (n == 0) {
      name += QChar(char16_t(kByteEscape + (uchar(bytes.at(i)) - 0x80)));
      ++i;
    } else {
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
    bytes += QStringView(name).mid(from, i - from).toUtf8();
    bytes += char(0x80 + (name.at(i).unicode() - kByteEscape));
    from = i + 1;
  }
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
  DIR* dir = ::opendir(FileNameToBytes(folder.isEmpty() ? QStringLiteral("/") : folder).constData());
  if (!dir) return entries;
  const int dfd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    FolderEntry entry;
    entry.name = FileNameFromBytes(QByteArray(e->d_name));
    unsigned char type = e->d_type;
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
  return name.compare(QLatin1String("MESAJ"), Qt::CaseInsensitive) == 0 ||
         name.startsWith(QLatin1String("MESAJ."), Qt::CaseInsensitive);
}

namespace {

[[noreturn]] void failRead(const QString& path, int e) {
  throw files::FileError(MessageFileReadError(path, e).toStdString());
}
[[noreturn]] void failWrite(const QString& path, int e) {
  throw files::FileError(MessageFileWriteError(path, e).toStdString());
}

using files::Descriptor;
using files::readAt;
using files::writeAll;

QByteArray local(const QString& path) { return FileNameToBytes(path); }

// Opens a regular file for reading, never through a link; errno on failure.
int openRegular(const QString& path, struct stat& st) { return files::openRegular(local(path), st); }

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

QString tempPathFor(const QString& path) {
  const QFileInfo fi(path);
  // Does not match "MESAJ.*": a left-over is never taken for a message.
  return fi.path() + QStringLiteral("/.~") + fi.fileName() + QStringLiteral(".yeni");
}

void syncFolder(const QString& path) { files::syncFolderOf(local(path)); }

}  // namespace

MessageHead ReadMessageHead(const QString& path) {
  struct stat st{};
  const int fd = openRegular(path, st);
  if (fd < 0) failRead(path, errno);
  Descriptor guard(fd);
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
  files::replaceFile(path, content, QFileInfo(tempPathFor(path)).fileName());
}

namespace {

// A kill of the program must not end it because a lease on a file it marks
// was broken (the kernel then signals SIGIO, which ends a process that does
// not handle it); the lease is checked by polling instead.
void quietLeaseSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa{};
    if (::sigaction(SIGIO, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL) ::signal(SIGIO, SIG_IGN);
  });
}

// A write lease on the new file: whoever opens it waits until it is let go
// (or the kernel's lease-break time passes). False where the file system
// offers none; the marking then goes on without it.
bool takeLease(int fd) {
  quietLeaseSignal();
  return ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
}
void releaseLease(int fd) { (void)::fcntl(fd, F_SETLEASE, F_UNLCK); }

enum class OldFile { Free, Open, Unknown };

// Whether anyone but this program still has the old file open: a write
// lease is granted only on a file nobody else has open.
OldFile oldFileState(int fd) {
  quietLeaseSignal();
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    releaseLease(fd);
    return OldFile::Free;
  }
  return errno == EAGAIN ? OldFile::Open : OldFile::Unknown;
}

// Which file an open file is: its inode number and its birth time (0 where
// the file system keeps none), so that a file made later under a freed
// number is not taken for it.
struct FileId {
  quint64 ino = 0;
  quint64 born = 0;
  bool operator==(const FileId&) const = default;
};
FileId fileIdOf(int fd) {
  struct statx sx{};
  FileId id;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) == 0) {
    id.ino = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME) id.born = quint64(sx.stx_btime.tv_sec) * 1000000000ULL + sx.stx_btime.tv_nsec;
  }
  return id;
}

QString keepPathFor(const QString& path, qint64 copied, qint64 newEnd, const FileId& id) {
  const QFileInfo fi(path);
  return fi.path() + QStringLiteral("/.~") + fi.fileName() + u'.' + QString::number(copied) + u'.' +
         QString::number(newEnd) + u'.' + QString::number(id.ino) + u'.' + QString::number(id.born) +
         QStringLiteral(".eski");
}

// ".~<name>.<bytes read>.<bytes written>.<new file's inode>.<its birth>.eski"
struct KeepName {
  QString target;
  qint64 copied = 0, newEnd = 0;
  FileId newId;
};
std::optional<KeepName> parseKeepName(const QString& name) {
  if (!name.startsWith(QLatin1String(".~")) || !name.endsWith(QLatin1String(".eski"))) return std::nullopt;
  QStringView rest = QStringView(name).mid(2).chopped(5);
  quint64 numbers[4] = {};
  for (int i = 3; i >= 0; --i) {
    const qsizetype dot = rest.lastIndexOf(u'.');
    if (dot <= 0) return std::nullopt;
    const QStringView digits = rest.mid(dot + 1);
    bool ok = !digits.isEmpty();
    for (QChar c : digits) ok = ok && c >= u'0' && c <= u'9';
    if (ok) numbers[i] = digits.toULongLong(&ok);
    if (!ok) return std::nullopt;
    rest = rest.left(dot);
  }
  return KeepName{rest.toString(), qint64(numbers[0]), qint64(numbers[1]), {numbers[2], numbers[3]}};
}

void removeQuietly(const QString& path) { files::removeQuietly(local(path)); }

// Copies what the partner appended to the old file after its first `taken`
// bytes were read to the end of the new one, until nobody has the old file
// open any more. Where that cannot be told, until it stopped growing for a
// few milliseconds; one that someone keeps open without writing (a reader,
// a partner that holds it) is left after 50 ms; in any case after 3 s.
void mergeTail(const QString& path, int oldFd, qint64 taken, int newFd) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto lastGrowth = start;
  const qint64 readBefore = taken;
  QByteArray chunk(1 << 20, Qt::Uninitialized);
  for (int quiet = 0;;) {
    const OldFile state = oldFileState(oldFd);
    qint64 got = 0;
    for (;;) {
      const qint64 n = readAt(oldFd, chunk.data(), chunk.size(), taken);
      if (n < 0) failRead(path, errno);
      if (n == 0) break;
      if (!writeAll(newFd, chunk.constData(), n)) failWrite(path, errno);
      taken += n;
      got += n;
    }
    if (state == OldFile::Free) break;  // nobody can add to it any more
    const auto now = Clock::now();
    if (got > 0) lastGrowth = now;
    quiet = got > 0 ? 0 : quiet + 1;
    if (state == OldFile::Unknown && quiet >= 2) break;
    if (now - lastGrowth > std::chrono::milliseconds(50) || now - start > std::chrono::seconds(3)) break;
    ::usleep(state == OldFile::Open ? 500 : 2000);
  }
  if (taken > readBefore && ::fsync(newFd) != 0) failWrite(path, errno);
}

enum class Swap { Done, Changed, Gone };

// Puts the new file (written beside the old one as temp, open as newFd)
// under the old one's name. The old file (open as oldFd, its first `read`
// bytes read) must still be the one read and hold no more; on the last
// attempt bytes added meanwhile are taken over as its tail. What the old
// file holds from `copied` on (up to `read` and beyond) is its tail, copied
// after the new file's end; the new file starts with the old one's first
// `copied` bytes. The old file keeps a second name until its tail is copied
// over, a name that says where the tail starts and where it goes.
Swap swapKeepingTail(const QString& path, int oldFd, const struct stat& st0, qint64 read, qint64 copied,
                     const QString& temp, int newFd, bool lastAttempt, const ReplaceHooks& hooks) {
  const auto step = [&](MarkStep s) {
    if (hooks.at) hooks.at(s);
  };
  const auto dropTemp = [&] {
    releaseLease(newFd);
    removeQuietly(temp);
  };
  struct stat st1{};
  if (::fstat(newFd, &st1) != 0) {
    const int e = errno;
    dropTemp();
    failWrite(path, e);
  }
  const bool leased = takeLease(newFd);
  step(MarkStep::TempWritten);
  if (hooks.beforeRename) hooks.beforeRename();

  // Just before the rename: still the same file, nothing added meanwhile?
  struct stat now{};
  if (::lstat(local(path).constData(), &now) != 0) {
    const int e = errno;
    dropTemp();
    if (e == ENOENT) return Swap::Gone;
    failRead(path, e);
  }
  // A file that only grew is read again, but a partner that keeps
  // appending must not keep it from being marked: the last attempt lets
  // the bytes added meanwhile follow the added line.
  if (now.st_dev != st0.st_dev || now.st_ino != st0.st_ino || now.st_size < read ||
      (now.st_size != read && !lastAttempt)) {
    dropTemp();
    return Swap::Changed;
  }
  step(MarkStep::Checked);
  if (hooks.afterCheck) hooks.afterCheck();

  const QString keep = keepPathFor(path, copied, st1.st_size, fileIdOf(newFd));
  removeQuietly(keep);
  // Where the file system has no hard links the marking goes on without the
  // second name.
  bool kept = ::link(local(path).constData(), local(keep).constData()) == 0;
  if (kept) {
    struct stat k{};
    if (::lstat(local(keep).constData(), &k) != 0 || k.st_ino != st0.st_ino || k.st_dev != st0.st_dev) {
      removeQuietly(keep);  // the name was taken over meanwhile: start again
      dropTemp();
      return Swap::Changed;
    }
  }
  step(MarkStep::Linked);
  if (::rename(local(temp).constData(), local(path).constData()) != 0) {
    const int e = errno;
    if (kept) removeQuietly(keep);
    dropTemp();
    failWrite(path, e);
  }
  syncFolder(path);
  step(MarkStep::Renamed);
  mergeTail(path, oldFd, copied, newFd);
  step(MarkStep::TailMerged);
  if (kept) removeQuietly(keep);
  step(MarkStep::KeepRemoved);
  if (leased) releaseLease(newFd);
  return Swap::Done;
}

// A new file beside the message file, with the old one's owner where this
// user may give it (as root, or the owner itself) and always its group and
// mode. Opened for appending, so bytes are only ever added at its end.
int createTemp(const QString& path, const QString& temp, const struct stat& st0) {
  // A left-over of an earlier, killed attempt (or anything planted under
  // that name) is removed, never written through.
  const int tfd = files::createFresh(local(temp), O_RDWR | O_APPEND, 0600);
  if (tfd < 0) failWrite(path, errno);
  (void)::fchown(tfd, st0.st_uid, -1);
  (void)::fchown(tfd, -1, st0.st_gid);
  if (::fchmod(tfd, st0.st_mode & 07777) != 0) {
    const int e = errno;
    ::close(tfd);
    removeQuietly(temp);
    failWrite(path, e);
  }
  return tfd;
}

// Reads the whole file from the descriptor.
QByteArray readWhole(const QString& path, int fd) {
  QByteArray all;
  QByteArray chunk(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = readAt(fd, chunk.data(), chunk.size(), all.size());
    if (n < 0) failRead(path, errno);
    if (n == 0) return all;
    all.append(chunk.constData(), n);
  }
}

// Where the last whole line of the bytes ends (0 when none does).
qint64 lineStartBefore(const QByteArray& bytes, TextEncoding enc) {
  switch (enc) {
    case TextEncoding::Utf16LeBom: {
      for (qint64 i = bytes.size() - 2; i >= 0; --i)
        if (i % 2 == 0 && bytes.at(i) == '\n' && bytes.at(i + 1) == '\0') return i + 2;
      return 0;
    }
    case TextEncoding::Utf16BeBom: {
      for (qint64 i = bytes.size() - 2; i >= 0; --i)
        if (i % 2 == 0 && bytes.at(i) == '\0' && bytes.at(i + 1) == '\n') return i + 2;
      return 0;
    }
    default: return bytes.lastIndexOf('\n') + 1;
  }
}

// An old file kept under its second name by a killed marking.
void recoverKeep(const QString& keep, const QString& path, qint64 copied, qint64 newEnd, const FileId& newId,
                 const ReplaceHooks& hooks) {
  struct stat target{}, kept{};
  if (::lstat(local(path).constData(), &target) != 0 || ::lstat(local(keep).constData(), &kept) != 0 ||
      target.st_ino == kept.st_ino || quint64(target.st_ino) != newId.ino) {
    // Gone, never replaced, or replaced again since (by a merge that took
    // the tail over): nothing of it is missing.
    removeQuietly(keep);
    return;
  }
  const int kfd = files::openForReading(local(keep));
  if (kfd < 0) failRead(path, errno);
  QByteArray old;
  {
    Descriptor guard(kfd);
    old = readWhole(path, kfd);
  }
  const QByteArray tail = old.mid(copied);
  const QString temp = tempPathFor(path);
  constexpr int kAttempts = 5;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    struct stat st0{};
    const int fd = openRegular(path, st0);
    if (fd < 0) {
      if (errno == ENOENT) break;
      failRead(path, errno);
    }
    Descriptor src(fd);
    if (!(fileIdOf(fd) == newId)) break;
    const QByteArray now = readWhole(path, fd);
    // Not the new file after all (its bytes do not start as the old ones).
    if (now.size() < newEnd || now.left(copied) != old.left(copied)) break;
    // The new file holds its own part, then the part of the tail copied
    // before the kill, then what the partner wrote since.
    const qint64 at = std::min<qint64>(newEnd, now.size());
    qint64 same = 0;
    while (same < tail.size() && at + same < now.size() && now.at(at + same) == tail.at(same)) ++same;
    if (same == tail.size()) break;
    // The tail is copied over in whole lines: a match that ends inside a
    // line is the partner's later line starting alike.
    same = lineStartBefore(tail.left(same), encodingOf(old));
    // The repair is a marking whose added lines are the missing tail, put
    // where the partner's later bytes begin; those bytes are the repair's
    // own tail, carried over as a marking carries its old file's tail. So
    // the file it replaces starts as the new one does, and a kill at any
    // step of the repair leaves a kept file that the next scan can place.
    const qint64 insertAt = at + same;
    const QByteArray repaired = now.left(insertAt) + tail.mid(same);
    const int tfd = createTemp(path, temp, st0);
    Descriptor dst(tfd);
    if (!writeAll(tfd, repaired.constData(), repaired.size()) || ::fsync(tfd) != 0) {
      const int e = errno;
      removeQuietly(temp);
      failWrite(path, e);
    }
    const Swap done =
        swapKeepingTail(path, fd, st0, now.size(), insertAt, temp, tfd, attempt + 1 == kAttempts, hooks);
    if (done == Swap::Changed) continue;
    break;
  }
  removeQuietly(keep);
}

}  // namespace

void RecoverMessageFolder(const QString& folder, const QString& onlyFileName, const ReplaceHooks& hooks) {
  const QString dirPath = folder.endsWith(u'/') ? folder.chopped(1) : folder;
  QStringList names;
  for (const FolderEntry& e : ReadFolder(dirPath))
    if (!e.folder && e.name.startsWith(QLatin1String(".~"))) names << e.name;
  names.sort();
  for (const QString& name : names) {
    const std::optional<KeepName> keep = parseKeepName(name);
    QString target;
    if (keep)
      target = keep->target;
    else if (name.endsWith(QLatin1String(".yeni")))
      target = name.mid(2, name.size() - 2 - 5);
    else
      continue;
    if (!IsMessageFileName(target) || (!onlyFileName.isEmpty() && target != onlyFileName)) continue;
    const QString entry = dirPath + u'/' + name;
    if (!keep) {
      removeQuietly(entry);  // a new file that a kill kept from being renamed
      continue;
    }
    recoverKeep(entry, dirPath + u'/' + target, keep->copied, keep->newEnd, keep->newId, hooks);
  }
}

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
        last = (last + chunk.left(int(got))).right(2);
        copied += got;
        total += got;
      }
    };
    readOn();
    // A line the partner is writing just now can be read in part (a write
    // across a page shows up in two steps): its end is waited for, so the
    // added line never splits a partner line. A last line without a line
    // end that stays so is the file's own.
    for (int quietMs = 0, rounds = 0; copied > 0 && !endsWithLf(last, enc) && quietMs < 20 && rounds < 1000;
         ++rounds) {
      ::usleep(1000);
      quietMs = readOn() > 0 ? 0 : quietMs + 1;
    }
    const QString added = (copied > 0 && !endsWithLineEnd(last, enc) ? QStringLiteral("\r\n") : QString()) + line +
                          QStringLiteral("\r\n");
    const QByteArray tail = EncodeAddedLines(added, enc);
    if (!writeAll(tfd, tail.constData(), tail.size()) || ::fsync(tfd) != 0) failTemp(errno);

    switch (swapKeepingTail(path, fd, st0, copied, copied, temp, tfd, attempt + 1 == kAttempts, hooks)) {
      case Swap::Done: return MarkOutcome::Marked;
      case Swap::Gone: return MarkOutcome::Gone;
      case Swap::Changed: continue;  // read it again
    }
  }
  failWrite(path, EAGAIN);
}

}  // namespace exchange
