#pragma once
// What the day pass left behind, per register and day: the state of the
// database the lines were built from (SP_HAREKET_GUN_DURUM's text and the
// settings that shape the lines) and how the register's files looked after
// the pass. A later pass that finds both unchanged builds no lines for that
// register-day; a file changed, removed or replaced by anyone else is built
// and compared again.
#include <QString>
#include <QStringList>
#include <QVector>
#include <map>
#include <mutex>

namespace transactions {

class DayPassMemory {
 public:
  // The memory of the program's passes.
  static DayPassMemory& Shared();

  // True when the register-day was left in `state` and its files are still
  // as that pass left them.
  bool Unchanged(const QString& key, const QString& state, const QStringList& paths) const;
  void Remember(const QString& key, const QString& state, const QStringList& paths);
  void Forget(const QString& key);
  void Clear();

 private:
  struct FileStamp {
    bool exists = false;
    qint64 size = 0, inode = 0, mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
  };
  struct Entry {
    QString state;
    QVector<FileStamp> files;
  };
  static FileStamp stamp(const QString& path);

  mutable std::mutex mutex_;
  std::map<QString, Entry> entries_;
};

}  // namespace transactions
