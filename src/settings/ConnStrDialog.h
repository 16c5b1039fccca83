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
// The string with the dialog's four values put in: each replaces the value of
// its pair, a missing one is added at the end when not empty, and every other
// pair (provider, time-out, application name ...) stays as it was. An empty
// or malformed string gives BuildConnStr's form.
QString ApplyConnStrParts(const QString& connStr, const ConnStrParts& parts);
QString EditConnectionString(QWidget* parent, const QString& connStr);
// The string as it may be shown: the password's value reads "***" (an empty
// one stays empty); a string that cannot be read is shown as "***" whole.
QString MaskedConnStr(const QString& connStr);

}  // namespace settings
