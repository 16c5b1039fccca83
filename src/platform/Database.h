#pragma once
// The one place that talks to the database server. Connections are opened
// from the ADO-style connection string of the settings file; stored
// procedures are called by name with their parameters set by name after the
// parameter list has been read from the server; result sets are loaded whole;
// every error carries the server's own message text and nothing else, or
// says first that the connection was lost.
#include "platform/ConnectionString.h"

#include <QByteArrayView>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

class QSqlQuery;

namespace db {

constexpr int kDefaultTimeoutSec = 30;       // the original command default
constexpr int kImportTimeoutSec = 600000;    // the import dataset's time-out
// How long past a call's time-out the client waits for a silent server
// before it gives the connection up.
constexpr int kClientMarginSec = 5;
// The lead of every error of a call that lost its connection.
inline const char kLinkLostLead[] = "Veritabanı bağlantısı koptu: ";

// An error raised by the server or the driver; what() is the server's
// primary message (UTF-8), without severity prefix, context or state code.
// A call that lost its connection says so in Turkish (kLinkLostLead) and
// sets linkLost; the next call opens the connection again.
struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
  QString text() const { return QString::fromUtf8(what()); }

  bool linkLost = false;  // the connection to the server is gone
  bool notSent = false;   // lost before anything of the call reached the server
  bool noAnswer = false;  // the server stayed silent past the time-out and margin
  QString sqlState;       // the server's error code ("57014"), empty when it sent none
};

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
  // Reopens with the last connection string when the link was lost, also
  // when the server closed an idle connection (a restart, a terminated
  // backend). Inside a transaction a lost link is an error (linkLost,
  // notSent): what the transaction did is gone with it.
  void ensureOpen();
  const QString& connectionString() const { return connStr_; }

  QString currentDatabase();

  // One command text, possibly several statements, not prepared.
  void exec(const QString& sql, int timeoutSec = kDefaultTimeoutSec);
  // A prepared statement with positional "?" placeholders.
  ResultSet query(const QString& sql, const QVariantList& binds = {},
                  int timeoutSec = kDefaultTimeoutSec);
  // Streams data into a table: sql is a COPY ... FROM STDIN statement, and
  // write hands the COPY data to the put it is given, piece by piece. The
  // whole COPY is one call under one time-out (and the client's deadline);
  // not retried: the data are read only once. An exception of write aborts
  // the COPY and is thrown again.
  using CopyPut = std::function<void(QByteArrayView data)>;
  void copyIn(const QByteArray& sql, const std::function<void(const CopyPut& put)>& write,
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
  // After a lost link there is nothing to roll back: no error. Until then a
  // transaction whose link was lost refuses further statements (linkLost).
  void rollback();
  bool inTransaction() const { return inTransaction_; }
  // Runs body (database work on this connection only) in one transaction:
  // begins, runs, commits; any error rolls back and is thrown again. When the
  // link is lost before the COMMIT was sent, nothing was committed: the
  // connection is opened again and body runs once more. Inside a running
  // transaction body simply runs as part of it.
  void transaction(const std::function<void()>& body);

  QSqlDatabase& handle() { return db_; }

 private:
  struct ProcInfo {
    QString name;  // as the server spells it
    QStringList params;
    bool returnsVoid = false;
  };
  class Call;
  const ProcInfo* procInfo(const QString& name);
  ResultSet run(const QString& sql, const QVariantList* binds, bool fetchRows, int timeoutSec);
  void setTimeout(int timeoutSec, const Call& call);
  bool linkAlive();
  void releaseHeldQueries();
  [[noreturn]] void raise(const QSqlError& error, const Call* call = nullptr, bool beforeSending = false);
  [[noreturn]] void raiseResult(const void* pgResult, const Call& call);

  QString name_;
  QString connStr_;
  QSqlDatabase db_;
  int timeoutSec_ = -1;
  bool inTransaction_ = false;
  bool linkLost_ = false;  // the last connection was lost: a failed reopen says so
  bool transactionLost_ = false;  // lost with the link; ended by rollback, commit or begin
  std::map<QString, ProcInfo> procs_;
  // Prepared statements that failed inside a transaction: the server frees
  // them only once the transaction has ended.
  std::vector<std::unique_ptr<QSqlQuery>> heldQueries_;
};

// The server's primary message out of a driver error text.
QString primaryMessage(const QString& databaseText);

}  // namespace db
