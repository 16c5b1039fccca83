// Repairing what killed markings left in a message folder.
#include "exchange/MessageFileIo.h"

#include "exchange/MessageFileSteps.h"

#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace exchange {

using namespace filesteps;

namespace {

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

}  // namespace exchange
