#pragma once
// The one place that talks to the database server. Connections are opened
// from the ADO-style connection string of the settings file; stored
// procedures are called by name with their parameters set by name after the
// parameter list has been read from the server; result sets are loaded whole;
// every error carries the server's own message text and nothing else.
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <map>
#include <stdexcept>

namespace db {

constexpr int kDefaultTimeoutSec = 30;       // the original command default
constexpr int kImportTimeoutSec = 600000;    // the import dataset's time-out

// An error raised by the server or the driver; what() is the server's
// primary message (UTF-8), without severity prefix, context or state code.
struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
  QString text() const { return QString::fromUtf8(what()); }
};

struct ConnectionParams {
  QString host = QStringLiteral("localhost");
  int port = 5432;
  QString database;
  QString user;
  QString password;
  QString applicationName;
};

// "Provider=...;Data Source=host[,port];Initial Catalog=...;User ID=...;
// Password=...;Application Name=..." -> parameters. Unknown keys are ignored;
// a value may be quoted with " or '. Throws DbError when malformed.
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

struct ResultSet {
  QStringList columns;
  QVector<QVector<QVariant>> rows;

  int size() const { return static_cast<int>(rows.size()); }
  bool isEmpty() const { return rows.isEmpty(); }
  // Column lookup without regard to case; -1 when absent.
  int columnIndex(const QString& name) const;
  QVariant value(int row, const QString& column) const;
};

// Parameters by name, e.g. {"@CODE", 5}; order does not matter.
using Params = QVector<QPair<QString, QVariant>>;

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void open(const QString& connStr);  // throws DbError
  void close();
  bool isOpen() const;
  // Reopens with the last connection string when the link was lost.
  void ensureOpen();
  const QString& connectionString() const { return connStr_; }

  QString currentDatabase();

  // One command text, possibly several statements, not prepared.
  void exec(const QString& sql, int timeoutSec = kDefaultTimeoutSec);
  // A prepared statement with positional "?" placeholders.
  ResultSet query(const QString& sql, const QVariantList& binds = {},
                  int timeoutSec = kDefaultTimeoutSec);
  // Calls a procedure; parameters it does not declare are an error, the ones
  // the caller leaves out take their defaults.
  ResultSet callProc(const QString& name, const Params& params = {},
                     int timeoutSec = kDefaultTimeoutSec);
  // Input parameter names of a procedure as the server declares them.
  QStringList procParameters(const QString& name);
  bool hasProc(const QString& name);

  void begin();
  void commit();
  void rollback();
  bool inTransaction() const { return inTransaction_; }

  QSqlDatabase& handle() { return db_; }

 private:
  struct ProcInfo {
    QString name;  // as the server spells it
    QStringList params;
    bool returnsVoid = false;
  };
  const ProcInfo* procInfo(const QString& name);
  void setTimeout(int timeoutSec);
  [[noreturn]] void raise(const QString& driverText, const QString& databaseText);

  QString name_;
  QString connStr_;
  QSqlDatabase db_;
  int timeoutSec_ = -1;
  bool inTransaction_ = false;
  std::map<QString, ProcInfo> procs_;
};

// The server's primary message out of a driver error text.
QString primaryMessage(const QString& databaseText);

}  // namespace db
