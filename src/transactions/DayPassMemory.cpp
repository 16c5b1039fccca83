/*
 * Keeps, under one mutex, a map from register-day key to the database state text and one stamp per
 * file (existence, size, inode, nanosecond mtime). Unchanged stamps each path afresh and compares
 * it, position by position, with what Remember stored, so callers must give the same paths in the
 * same order.
 */
#include "transactions/DayPassMemory.h"

#include <QFile>
#include <sys/stat.h>

namespace transactions {
namespace {
// A long-running program that writes many days keeps only the recent ones.
constexpr size_t kMaxEntries = 20000;
}  // namespace

DayPassMemory& DayPassMemory::Shared() {
  static DayPassMemory memory;
  return memory;
}

DayPassMemory::FileStamp DayPassMemory::stamp(const QString& path) {
  struct stat st {};
  FileStamp s;
  // lstat stamps a link itself, not what it points to. A path that cannot be read stamps as
  // absent, so a file missing at both passes counts as unchanged.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return s;
  s.exists = true;
  s.size = st.st_size;
  s.inode = qint64(st.st_ino);
  s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

bool DayPassMemory::Unchanged(const QString& key, const QString& state, const QStringList& paths) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end() || it->second.state != state || it->second.files.size() != paths.size()) return false;
  for (int i = 0; i < paths.size(); ++i)
    if (!(stamp(paths[i]) == it->second.files[i])) return false;
  return true;
}

void DayPassMemory::Remember(const QString& key, const QString& state, const QStringList& paths) {
  Entry e{state, {}};
  for (const QString& p : paths) e.files.append(stamp(p));
  std::lock_guard lock(mutex_);
  // At the cap the whole map is dropped rather than trimmed, so every register-day is built again
  // on its next pass.
  if (entries_.size() >= kMaxEntries) entries_.clear();
  entries_[key] = std::move(e);
}

void DayPassMemory::Forget(const QString& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

void DayPassMemory::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace transactions
