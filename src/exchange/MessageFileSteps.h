#pragma once
// The steps that reading, marking and repairing a message file share: the
// file opened by the name the folder holds, its errors, its encoding, and the
// swap that puts a new file in its place while the old one's last bytes are
// carried over. Used by the message-file modules only.
#include "exchange/MessageFileIo.h"
#include "platform/FileLayer.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/stat.h>

namespace exchange::filesteps {

// The file layer's routines the steps are written with.
using files::Descriptor;
using files::readAt;
using files::writeAll;

// Throw the read and write errors of MessageFileIo.h.
[[noreturn]] void failRead(const QString& path, int errorNumber);
[[noreturn]] void failWrite(const QString& path, int errorNumber);
// The path as the system takes it (FileNameToBytes).
QByteArray local(const QString& path);
// Opens a regular file for reading, never through a link; errno on failure.
int openRegular(const QString& path, struct stat& st);
void removeQuietly(const QString& path);
// The encoding the file's first bytes say.
TextEncoding encodingOf(const QByteArray& head);
// ".~<name>.yeni" beside the file: a marking's new file.
QString tempPathFor(const QString& path);

// Which file an open file is: its inode number and its birth time (0 where
// the file system keeps none), so that a file made later under a freed
// number is not taken for it.
struct FileId {
  quint64 ino = 0;
  quint64 born = 0;
  bool operator==(const FileId&) const = default;
};
FileId fileIdOf(int fd);

// ".~<name>.<bytes read>.<bytes written>.<new file's inode>.<its birth>.eski"
struct KeepName {
  QString target;
  qint64 copied = 0, newEnd = 0;
  FileId newId;
};
std::optional<KeepName> parseKeepName(const QString& name);

// A new file beside the message file for a marking (see MessageFileSwap.cpp).
int createTemp(const QString& path, const QString& temp, const struct stat& st0);

enum class Swap { Done, Changed, Gone };
// Puts the new file in the old one's place, carrying over the old one's tail
// (see MessageFileSwap.cpp).
Swap swapKeepingTail(const QString& path, int oldFd, const struct stat& st0, qint64 read, qint64 copied,
                     const QString& temp, int newFd, bool lastAttempt, const ReplaceHooks& hooks);

}  // namespace exchange::filesteps
