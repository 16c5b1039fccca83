#pragma once
// The ADO-style connection string of the settings file ("Provider=...;Data
// Source=host[,port];Initial Catalog=...;User ID=...;Password=...;
// Application Name=..."): read into the parameters of a connection, and
// written back so that every value reads back unchanged.
#include <QPair>
#include <QString>
#include <QVector>

namespace db {

struct ConnectionParams {
  QString host = QStringLiteral("localhost");
  int port = 5432;
  QString database;
  QString user;
  QString password;
  QString applicationName;
};

// The string's parameters. Unknown keys are ignored; a value may be quoted
// with " or '. Throws DbError when malformed.
ConnectionParams parseConnectionString(const QString& connStr);
// The key=value pairs as written (quotes removed); throws DbError when
// malformed.
QVector<QPair<QString, QString>> connectionPairs(const QString& connStr);
// A value as it must be written into the string to read back unchanged:
// enclosed in quotes when it holds ';' or a quote or has blanks around it,
// the enclosing quote doubled inside (the ADO rules).
QString quoteConnValue(const QString& value);
// The same string with its catalog set to the given database (added when
// missing); every other pair is kept as written.
QString withCatalog(const QString& connStr, const QString& catalog);

}  // namespace db
