#include "platform/IniFile.h"

#include "platform/TextFile1254.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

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

QStringList load(const QString& path) {
  if (!QFileInfo::exists(path)) return {};
  try {
    return textfile::readLines(path);
  } catch (const textfile::FileError&) {
    return {};
  }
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
  const auto fail = [&path] { return WriteError(QStringLiteral("Unable to write to %1").arg(path).toStdString()); };
  QStringList lines;
  if (QFileInfo::exists(path)) {
    // A file that cannot be read is not replaced by one holding this key only.
    try {
      lines = textfile::readLines(path);
    } catch (const textfile::FileError&) {
      throw fail();
    }
  } else {
    // Created readable by its owner only before anything is written into it.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
      throw fail();
  }
  const QString entry = key + u'=' + value;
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
    lines.insert(lastInSection + 1, entry);
  } else {
    lines << u'[' + section + u']' << entry;
  }
  try {
    textfile::writeLines(path, lines);
  } catch (const textfile::FileError&) {
    throw fail();
  }
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace ini
