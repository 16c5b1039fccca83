#pragma once
// The ways a folder someone else could reach is made unfit for the single-copy
// claims: read-only, owned by another user, open to a group.
#include <QByteArray>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

struct FolderSpoiler {
  const char* what;
  // False when this user cannot do it here (giving a folder away needs root).
  bool (*spoil)(const QByteArray& folder);
};

inline const FolderSpoiler kFolderSpoilers[] = {
    {"read-only", [](const QByteArray& f) { return ::chmod(f.constData(), 0500) == 0; }},
    {"owned by another user", [](const QByteArray& f) { return ::chown(f.constData(), 65534, 65534) == 0; }},
    {"open to a group", [](const QByteArray& f) { return ::chmod(f.constData(), 0770) == 0; }},
};

}  // namespace testsupport
