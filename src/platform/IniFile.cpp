#include "platform/IniFile.h"

#include "platform/TextFile1254.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <atomic>
#include <ctime>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace ini {
namespace {

constexpr qsizetype kMaxValue = 2047;

QString trimBlanks(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return s.mid(b, e - b);
}

// "[name]" lines, returning the name.
std::optional<QString> sectionName(const QString& line) {
  const QString t = trimBlanks(line);
  if (!t.startsWith(u'[')) return std::nullopt;
  const qsizetype close = t.indexOf(u']');
  if (close < 0) return std::nullopt;
  return trimBlanks(t.mid(1, close - 1));
}

// Key of a "key=value" line, empty when the line is no key line.
QString keyOf(const QString& line) {
  const qsizetype eq = line.indexOf(u'=');
  if (eq < 0) return {};
  const QString t = trimBlanks(line);
  if (t.startsWith(u';')) return {};
  return trimBlanks(line.left(eq));
}

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// What tells one version of a file from another without reading it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

std::optional<FileIdentity> identityOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// File times come from a coarse clock (and some file systems keep whole or
// even two seconds), so a change made just after a read may leave the
// identity as it was. A version is trusted only once its last change lies
// this far before the read that took it; until then every read decodes the
// file again.
constexpr qint64 kSettledNs = 3'000'000'000;

qint64 nanoseconds(const timespec& t) { return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

struct CachedFile {
  FileIdentity identity;
  QStringList lines;
};

std::mutex cacheMutex;
QHash<QString, CachedFile> cache;  // settled versions only
std::atomic<qint64> reads{0};

void forget(const QString& path) {
  const std::lock_guard lock(cacheMutex);
  cache.remove(path);
}

QStringList load(const QString& path) {
  const auto before = identityOf(path);
  if (!before) {
    forget(path);
    return {};
  }
  {
    const std::lock_guard lock(cacheMutex);
    const auto it = cache.constFind(path);
    if (it != cache.cend() && it->identity == *before) return it->lines;
  }
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  QStringList lines;
  ++reads;
  try {
    lines = textfile::readLines(path);
  } catch (const textfile::FileError&) {
    forget(path);
    return {};
  }
  const auto after = identityOf(path);
  const bool settled = after && *after == *before && nanoseconds(after->changed) + kSettledNs < nanoseconds(now);
  const std::lock_guard lock(cacheMutex);
  if (!settled) {
    cache.remove(path);
  } else {
    if (cache.size() >= 16) cache.clear();  // tests move the folder around; the program has one file
    cache.insert(path, {*after, lines});
  }
  return lines;
}

}  // namespace

QString readValue(const QString& path, const QString& section, const QString& key,
                  const QString& defaultValue) {
  bool inSection = false;
  for (const QString& line : load(path)) {
    if (auto name = sectionName(line)) {
      inSection = same(*name, section);
      continue;
    }
    if (!inSection) continue;
    const QString k = keyOf(line);
    if (k.isEmpty() || !same(k, key)) continue;
    QString v = trimBlanks(line.mid(line.indexOf(u'=') + 1));
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
      v = v.mid(1, v.size() - 2);
    return v.left(kMaxValue);
  }
  return defaultValue.left(kMaxValue);
}

void writeValue(const QString& path, const QString& section, const QString& key,
                const QString& value) {
  writeValues(path, section, {{key, value}});
}

namespace {

// Sets one key in the lines of a file, as the profile call does: replaced
// where it stands, else added at the end of its section, else in a new
// section at the end.
void setKey(QStringList& lines, const QString& section, const QString& key, const QString& value) {
  qsizetype sectionAt = -1, lastInSection = -1, keyAt = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (auto name = sectionName(lines[i])) {
      if (sectionAt >= 0) break;  // past our section
      if (same(*name, section)) sectionAt = lastInSection = i;
      continue;
    }
    if (sectionAt < 0) continue;
    if (!trimBlanks(lines[i]).isEmpty()) lastInSection = i;
    const QString k = keyOf(lines[i]);
    if (!k.isEmpty() && same(k, key)) {
      keyAt = i;
      break;
    }
  }
  if (keyAt >= 0) {
    lines[keyAt] = keyOf(lines[keyAt]) + u'=' + value;
  } else if (sectionAt >= 0) {
    lines.insert(lastInSection + 1, key + u'=' + value);
  } else {
    lines << u'[' + section + u']' << key + u'=' + value;
  }
}

}  // namespace

void writeValues(const QString& path, const QString& section, const KeyValues& values) {
  // The file layer's text names the file and the cause.
  const auto fail = [](const textfile::FileError& e) { return WriteError(e.what()); };
  QStringList lines;
  // A file that cannot be read is not replaced by one holding these keys only.
  if (QFileInfo::exists(path)) {
    try {
      lines = textfile::readLines(path);
    } catch (const textfile::FileError& e) {
      throw fail(e);
    }
  }
  for (const auto& [key, value] : values) setKey(lines, section, key, value);
  try {
    textfile::writeLines(path, lines, 0600);  // readable by its owner only from the moment it exists
  } catch (const textfile::FileError& e) {
    throw fail(e);
  }
  forget(path);
}

qint64 fileReads() { return reads; }

}  // namespace ini
