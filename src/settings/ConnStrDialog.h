#pragma once
// Edits a connection string of the settings file's form: provider, server,
// log-on and database as key=value pairs. Returns the given string unchanged
// when cancelled.
#include <QString>

class QWidget;

namespace settings {

struct ConnStrParts {
  QString provider = QStringLiteral("SQLOLEDB.1");
  QString server;  // host[,port]
  QString user;
  QString password;
  QString database;
};

ConnStrParts SplitConnStr(const QString& connStr);
QString BuildConnStr(const ConnStrParts& parts);
QString EditConnectionString(QWidget* parent, const QString& connStr);

}  // namespace settings
