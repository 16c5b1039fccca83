/*
 * Parses semicolon-separated key=value connection strings into pairs and into a ConnectionParams,
 * and rebuilds a string with another catalog. splitPairs is the single tokenizer.
 * parseConnectionString maps the key aliases it knows onto host, port, database, user, password
 * and application name. withCatalog writes every pair back out, quoting values through
 * quoteConnValue so that the output splits back to the same values.
 */
#include "platform/ConnectionString.h"

#include "platform/Database.h"

#include <QStringList>
#include <initializer_list>

namespace db {
namespace {

// key=value pairs separated by ';', honouring quoted values.
QVector<QPair<QString, QString>> splitPairs(const QString& s) {
  QVector<QPair<QString, QString>> out;
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n) {
    const qsizetype eq = s.indexOf(u'=', i);
    const qsizetype semi = s.indexOf(u';', i);
    // A segment with no '=' before the next ';' must be blank, as in ";;" or trailing spaces; any
    // text there throws.
    if (eq < 0 || (semi >= 0 && semi < eq)) {
      const QString junk = s.mid(i, (semi < 0 ? n : semi) - i).trimmed();
      if (!junk.isEmpty()) throw DbError("Invalid connection string attribute");
      if (semi < 0) break;
      i = semi + 1;
      continue;
    }
    const QString key = s.mid(i, eq - i).trimmed();
    qsizetype j = eq + 1;
    while (j < n && s[j] == u' ') ++j;
    QString value;
    if (j < n && (s[j] == u'"' || s[j] == u'\'')) {
      // Enclosed in quotes; the enclosing quote doubled stands for itself.
      const QChar q = s[j];
      // Each pass copies text up to the next quote; a doubled quote adds one quote and skips both,
      // so 'it''s' yields it's.
      for (++j;; j += 2) {
        const qsizetype end = s.indexOf(q, j);
        if (end < 0) throw DbError("Invalid connection string attribute");
        value += QStringView(s).mid(j, end - j);
        j = end;
        if (j + 1 >= n || s[j + 1] != q) break;
        value += q;
      }
      // Any text between the closing quote and the next ';' is skipped.
      ++j;
      const qsizetype next = s.indexOf(u';', j);
      i = next < 0 ? n : next + 1;
    } else {
      const qsizetype next = s.indexOf(u';', j);
      // Unquoted values are trimmed; quoted values keep their spaces.
      value = s.mid(j, (next < 0 ? n : next) - j).trimmed();
      i = next < 0 ? n : next + 1;
    }
    out.append({key, value});
  }
  return out;
}

bool isKey(const QString& key, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (key.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

QVector<QPair<QString, QString>> connectionPairs(const QString& connStr) {
  return splitPairs(connStr);  // the quotes are dropped while splitting
}

ConnectionParams parseConnectionString(const QString& connStr) {
  ConnectionParams p;
  for (const auto& [key, value] : connectionPairs(connStr)) {
    if (isKey(key, {"Data Source", "Server", "Address", "Addr"})) {
      QString host = value;
      // The last comma splits off a port: "db1, 1433" gives host db1 and port 1433; a non-number,
      // or a port outside 1..65535, throws.
      const qsizetype comma = host.lastIndexOf(u',');
      if (comma >= 0) {
        bool ok = false;
        const int port = host.mid(comma + 1).trimmed().toInt(&ok);
        if (!ok || port <= 0 || port > 65535) throw DbError("Invalid port in Data Source");
        p.port = port;
        host = host.left(comma).trimmed();
      }
      if (host.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive)) host = host.mid(4);
      if (host == u"." || host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        host = QStringLiteral("localhost");
      // An empty host leaves p.host as ConnectionParams set it.
      if (!host.isEmpty()) p.host = host;
    } else if (isKey(key, {"Initial Catalog", "Database"})) {
      p.database = value;
    } else if (isKey(key, {"User ID", "UID", "User"})) {
      p.user = value;
    } else if (isKey(key, {"Password", "PWD"})) {
      p.password = value;
    } else if (isKey(key, {"Application Name", "App"})) {
      p.applicationName = value;
    }
  }
  // Pairs with unknown keys are ignored, but a missing or empty database always fails.
  if (p.database.isEmpty()) throw DbError("No database (Initial Catalog) in the connection string");
  return p;
}

QString quoteConnValue(const QString& value) {
  const bool needsQuote = value.contains(u';') || value.contains(u'"') || value.contains(u'\'') ||
                          value != value.trimmed();
  if (!needsQuote) return value;
  // Double quotes unless the value holds one; with both kinds, double
  // quotes with each inner one doubled.
  const QChar quote = value.contains(u'"') && !value.contains(u'\'') ? u'\'' : u'"';
  QString inner = value;
  inner.replace(quote, QString(2, quote));
  return quote + inner + quote;
}

QString withCatalog(const QString& connStr, const QString& catalog) {
  auto pairs = splitPairs(connStr);
  QStringList parts;
  bool found = false;
  for (const auto& [key, value] : pairs) {
    if (isKey(key, {"Initial Catalog", "Database"})) {
      // The key keeps its original spelling, for example Database, and every matching pair is
      // replaced.
      parts << key + u'=' + catalog;
      found = true;
    } else {
      parts << key + u'=' + quoteConnValue(value);  // reads back the same
    }
  }
  // With no catalog key present, one is appended as Initial Catalog.
  if (!found) parts << QStringLiteral("Initial Catalog=") + catalog;
  return parts.join(u';');
}

}  // namespace db
