#include "platform/Database.h"

#include "platform/DatabaseDeadline.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <libpq-fe.h>
#include <poll.h>
#include <memory>
#include <utility>
#include <vector>

namespace db {
namespace {

QAtomicInt connectionCounter;

PGconn* pgHandle(QSqlDatabase& db) {
  if (!db.isOpen()) return nullptr;
  const QVariant v = db.driver()->handle();
  if (!v.isValid() || !v.typeName() ||
      (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
    return nullptr;
  return *static_cast<PGconn* const*>(v.data());
}

// The first line of a driver text, the part that says what happened.
QString firstLine(const QString& text) {
  const QString line = text.section(u'\n', 0, 0).trimmed();
  return line.isEmpty() ? QStringLiteral("sunucu bağlantıyı kapattı.") : line;
}

// Server errors that end the session; libpq notices the closed link only
// when it reads on.
bool endsTheSession(const QString& sqlState) {
  return sqlState.startsWith(QLatin1String("08")) ||
         QStringList({"57P01", "57P02", "57P05", "25P03"}).contains(sqlState);
}

DbError linkLostError(const QString& why, bool notSent, bool noAnswer = false) {
  DbError e((QString::fromUtf8(kLinkLostLead) + why).toStdString());
  e.linkLost = true;
  e.notSent = notSent;
  e.noAnswer = noAnswer;
  return e;
}

QString quoteIdent(const QString& name) {
  QString q = name;
  q.replace(u'"', QStringLiteral("\"\""));
  return u'"' + q + u'"';
}

}  // namespace

QString primaryMessage(const QString& databaseText) {
  QString t = databaseText;
  // "SEVERITY:  " as libpq writes it, in whatever language the server speaks.
  static const QRegularExpression severity(QStringLiteral("^\\p{Lu}+:  +"));
  t.remove(severity);
  static const QRegularExpression tail(
      QStringLiteral("\\n(DETAIL|HINT|QUERY|CONTEXT|LOCATION|STATEMENT|LINE \\d+):.*"),
      QRegularExpression::DotMatchesEverythingOption);
  t.remove(tail);
  static const QRegularExpression sqlState(QStringLiteral("\\s*\\([0-9A-Z]{5}\\)\\s*$"));
  t.remove(sqlState);
  while (t.endsWith(u'\n')) t.chop(1);
  return t;
}

int ResultSet::columnIndex(const QString& name) const {
  for (int i = 0; i < columns.size(); ++i)
    if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QVariant ResultSet::value(int row, const QString& column) const {
  const int c = columnIndex(column);
  if (c < 0 || row < 0 || row >= size()) return {};
  return rows[row][c];
}

// One call on the connection: the client's own deadline on its socket, the
// call's time-out plus the margin (none where the call has no time-out).
class Connection::Call {
 public:
  Call(QSqlDatabase& db, int timeoutSec)
      : limitSec_(timeoutSec > 0 ? timeoutSec + kClientMarginSec : 0),
        deadline_(socketOf(db), std::chrono::seconds(limitSec_)) {}
  bool expired() const { return deadline_.expired(); }
  int limitSec() const { return limitSec_; }

 private:
  static int socketOf(QSqlDatabase& db) {
    PGconn* c = pgHandle(db);
    return c ? PQsocket(c) : -1;
  }
  int limitSec_;
  CallDeadline deadline_;
};

Connection::Connection()
    : name_(QStringLiteral("selvo_%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {}

Connection::~Connection() {
  close();
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(name_);
}

void Connection::open(const QString& connStr) {
  close();
  connStr_ = connStr;
  const ConnectionParams p = parseConnectionString(connStr);
  if (!db_.isValid()) db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
  db_.setHostName(p.host);
  db_.setPort(p.port);
  db_.setDatabaseName(p.database);
  db_.setUserName(p.user);
  db_.setPassword(p.password);
  // Qt turns ';' into blanks here, so the name is quoted for libpq.
  QString app = p.applicationName;
  app.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'")).replace(u';', u',');
  // Keep-alives find a dead network while a call waits, the user time-out
  // one that swallows what is sent; the client's own deadline on every call
  // (Call) also covers a server process that stopped answering.
  db_.setConnectOptions(QStringLiteral("connect_timeout=10;keepalives=1;keepalives_idle=10;"
                                       "keepalives_interval=5;keepalives_count=3;tcp_user_timeout=30000;"
                                       "application_name='%1'")
                            .arg(app));
  if (!db_.open()) raise(db_.lastError());
  if (PGconn* c = pgHandle(db_)) PQsetErrorVerbosity(c, PQERRORS_DEFAULT);
  // GETDATE() is the server's local time: keep the server's own zone even
  // where a driver sets the session to UTC on connect.
  const Call call(db_, kDefaultTimeoutSec);
  QSqlQuery reset(db_);
  if (!reset.exec(QStringLiteral("RESET TimeZone; SET client_min_messages TO warning")))
    raise(reset.lastError(), &call);
  linkLost_ = false;
}

void Connection::close() {
  procs_.clear();
  timeoutSec_ = -1;
  inTransaction_ = false;
  transactionLost_ = false;
  heldQueries_.clear();
  if (db_.isValid() && db_.isOpen()) db_.close();
}

void Connection::releaseHeldQueries() { heldQueries_.clear(); }

bool Connection::isOpen() const { return db_.isValid() && db_.isOpen(); }

bool Connection::linkAlive() {
  PGconn* c = pgHandle(db_);
  if (!c) return true;  // not a libpq connection: nothing to look at
  if (PQstatus(c) != CONNECTION_OK) return false;
  if (PQtransactionStatus(c) == PQTRANS_ACTIVE) return true;  // a result is still being read
  // Between calls the server sends nothing unasked but the reason it closes
  // the connection, followed by the close itself; reading it marks the
  // connection bad. Notices and parameter changes leave it as it is.
  pollfd p{PQsocket(c), POLLIN, 0};
  for (int i = 0; i < 8 && PQstatus(c) == CONNECTION_OK && ::poll(&p, 1, 0) > 0; ++i) {
    if (!PQconsumeInput(c)) break;
    PQisBusy(c);  // parses what arrived
  }
  return PQstatus(c) == CONNECTION_OK;
}

void Connection::ensureOpen() {
  if (isOpen()) {
    if (linkAlive()) return;
    linkLost_ = true;
    if (inTransaction_) {
      // What the transaction did is gone with the link: never go on with
      // its remaining statements on a new connection.
      inTransaction_ = false;
      transactionLost_ = true;
      throw linkLostError(firstLine(QString::fromUtf8(PQerrorMessage(pgHandle(db_)))), true);
    }
  }
  if (connStr_.isEmpty()) throw DbError("Connection is not open");
  if (!linkLost_) {
    open(connStr_);
    return;
  }
  try {
    open(connStr_);
  } catch (const DbError& e) {
    if (e.linkLost) throw;
    throw linkLostError(firstLine(e.text()), true);
  }
}

QString Connection::currentDatabase() {
  return query(QStringLiteral("SELECT current_database()")).rows.value(0).value(0).toString();
}

void Connection::raise(const QSqlError& error, const Call* call, bool beforeSending) {
  QString msg = primaryMessage(error.databaseText());
  if (msg.isEmpty()) msg = error.driverText();
  if (msg.isEmpty()) msg = QStringLiteral("Unknown database error");
  PGconn* c = pgHandle(db_);
  const bool noAnswer = call && call->expired();
  const bool lost = noAnswer || (c && (PQstatus(c) != CONNECTION_OK || endsTheSession(error.nativeErrorCode())));
  if (!lost) {
    DbError e(msg.toStdString());
    e.sqlState = error.nativeErrorCode();
    throw e;
  }
  linkLost_ = true;
  if (inTransaction_) transactionLost_ = true;
  inTransaction_ = false;
  if (noAnswer)
    throw linkLostError(QStringLiteral("sunucu %1 saniye içinde yanıt vermedi.").arg(call->limitSec()),
                        beforeSending, true);
  throw linkLostError(firstLine(msg), beforeSending);
}

void Connection::setTimeout(int timeoutSec, const Call& call) {
  if (timeoutSec == timeoutSec_) return;
  QSqlQuery q(db_);
  const long long ms = static_cast<long long>(timeoutSec) * 1000;
  if (!q.exec(QStringLiteral("SET statement_timeout = %1").arg(ms)))
    raise(q.lastError(), &call, true);
  timeoutSec_ = timeoutSec;
}

ResultSet Connection::run(const QString& sql, const QVariantList* binds, bool fetchRows, int timeoutSec) {
  // Until the caller ends a transaction whose link was lost, its remaining
  // statements are refused, as the server refuses them after a failed one.
  if (transactionLost_) throw linkLostError(QStringLiteral("işlem geri alındı."), true);
  const bool inTransaction = inTransaction_;
  for (int attempt = 0;; ++attempt) {
    ensureOpen();
    try {
      const Call call(db_, timeoutSec);  // outlives the query, whose clean-up may wait too
      setTimeout(timeoutSec, call);
      auto q = std::make_unique<QSqlQuery>(db_);
      const auto fail = [&](bool beforeSending) {
        const QSqlError error = q->lastError();
        // Freeing a prepared statement fails while the transaction is
        // aborted: kept until the transaction ends.
        if (inTransaction_) heldQueries_.push_back(std::move(q));
        raise(error, &call, beforeSending);
      };
      q->setForwardOnly(true);
      bool ok;
      if (!binds || binds->isEmpty()) {
        ok = q->exec(sql);
      } else {
        if (!q->prepare(sql)) fail(true);
        for (const QVariant& b : *binds) q->addBindValue(b);
        ok = q->exec();
      }
      if (!ok) fail(false);
      ResultSet rs;
      if (!fetchRows) return rs;
      const QSqlRecord rec = q->record();
      for (int i = 0; i < rec.count(); ++i) rs.columns << rec.fieldName(i);
      while (q->next()) {
        QVector<QVariant> row(rec.count());
        for (int i = 0; i < rec.count(); ++i) row[i] = q->value(i);
        rs.rows.append(std::move(row));
      }
      // Rows arrive one by one: an error or a lost link can end them early.
      if (q->lastError().isValid()) fail(false);
      return rs;
    } catch (const DbError& e) {
      // The link was found lost before the statement went out: nothing of it
      // ran, so it runs once more on a new connection. Inside a transaction
      // the earlier statements are gone, so the caller must hear of it.
      if (attempt > 0 || inTransaction || !e.linkLost || !e.notSent || e.noAnswer) throw;
    }
  }
}

void Connection::exec(const QString& sql, int timeoutSec) { run(sql, nullptr, false, timeoutSec); }

void Connection::raiseResult(const void* pgResult, const Call& call) {
  const auto* result = static_cast<const PGresult*>(pgResult);
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  PGconn* c = pgHandle(db_);
  const QString text = primary ? QString::fromUtf8(primary)
                               : c ? QString::fromUtf8(PQerrorMessage(c)).trimmed() : QString();
  raise(QSqlError(text, text, QSqlError::StatementError, state ? QString::fromLatin1(state) : QString()), &call);
}

void Connection::copyIn(const QByteArray& sql, const std::function<void(const CopyPut& put)>& write, int timeoutSec) {
  if (transactionLost_) throw linkLostError(QStringLiteral("işlem geri alındı."), true);
  ensureOpen();
  // One deadline over the whole COPY: a server that stops reading leaves
  // PQputCopyData waiting for room on the socket, and the deadline ends that
  // wait as it ends any other.
  const Call call(db_, timeoutSec);
  setTimeout(timeoutSec, call);
  PGconn* c = pgHandle(db_);
  if (!c) throw DbError("Connection is not open");
  using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;
  {
    const Result started(PQexec(c, sql.constData()), &PQclear);
    if (PQresultStatus(started.get()) != PGRES_COPY_IN) raiseResult(started.get(), call);
  }
  struct NotSent {};
  std::exception_ptr writeError;
  try {
    write([c](QByteArrayView data) {
      if (PQputCopyData(c, data.data(), int(data.size())) != 1) throw NotSent{};
    });
  } catch (const NotSent&) {
    // The link failed; the result below says how.
  } catch (...) {
    writeError = std::current_exception();
  }
  // Ends the COPY; after a failed write it is aborted, so nothing stays.
  PQputCopyEnd(c, writeError ? "the data could not be read" : nullptr);
  Result failure(nullptr, &PQclear);
  bool copied = false;
  for (int endsSent = 1; PGresult* r = PQgetResult(c);) {
    Result result(r, &PQclear);
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COPY_IN) {
      // The end did not go out: the connection is of no further use.
      if (++endsSent > 2 || PQputCopyEnd(c, "the copy could not be ended") < 0) {
        close();
        linkLost_ = true;
        throw linkLostError(QStringLiteral("COPY sonlandırılamadı."), false, call.expired());
      }
      continue;
    }
    if (status == PGRES_COMMAND_OK) copied = true;
    else if (!failure) failure = std::move(result);
  }
  if (writeError) std::rethrow_exception(writeError);
  if (failure || !copied) raiseResult(failure.get(), call);
}

ResultSet Connection::query(const QString& sql, const QVariantList& binds, int timeoutSec) {
  return run(sql, &binds, true, timeoutSec);
}

const Connection::ProcInfo* Connection::procInfo(const QString& name) {
  const QString key = name.toUpper();
  if (auto it = procs_.find(key); it != procs_.end()) return &it->second;
  const ResultSet head = query(QStringLiteral(
      "SELECT p.oid::bigint, p.proname, p.prorettype = 'void'::regtype FROM pg_proc p "
      "WHERE p.pronamespace = 'public'::regnamespace AND upper(p.proname) = ? "
      "ORDER BY p.oid LIMIT 1"), {key});
  if (head.isEmpty()) return nullptr;
  ProcInfo info;
  info.name = head.rows[0][1].toString();
  info.returnsVoid = head.rows[0][2].toBool();
  const ResultSet args = query(QStringLiteral(
      "SELECT a.n FROM pg_proc p, unnest(p.proargnames, coalesce(p.proargmodes::text[], "
      "array_fill('i'::text, ARRAY[coalesce(cardinality(p.proargnames), 0)]))) "
      "WITH ORDINALITY AS a(n, m, o) WHERE p.oid = ? AND a.m IN ('i', 'b', 'v') ORDER BY a.o"),
      {head.rows[0][0]});
  for (const auto& r : args.rows) info.params << r[0].toString();
  return &procs_.emplace(key, std::move(info)).first->second;
}

QStringList Connection::procParameters(const QString& name) {
  const ProcInfo* info = procInfo(name);
  return info ? info->params : QStringList();
}

bool Connection::hasProc(const QString& name) { return procInfo(name) != nullptr; }

ResultSet Connection::callProc(const QString& name, const Params& params, int timeoutSec) {
  ensureOpen();
  const ProcInfo* info = procInfo(name);
  if (!info)
    throw DbError(QStringLiteral("Could not find stored procedure '%1'.").arg(name).toStdString());
  QStringList args;
  QVariantList binds;
  for (const auto& [pname, value] : params) {
    const auto it = std::find_if(info->params.begin(), info->params.end(), [&](const QString& p) {
      return p.compare(pname, Qt::CaseInsensitive) == 0;
    });
    if (it == info->params.end())
      throw DbError(QStringLiteral("Procedure %1 has no parameter %2").arg(name, pname).toStdString());
    args << quoteIdent(*it) + QStringLiteral(" => ?");
    binds << value;
  }
  const QString call = quoteIdent(info->name) + u'(' + args.join(QStringLiteral(", ")) + u')';
  const QString sql = info->returnsVoid ? QStringLiteral("SELECT ") + call
                                        : QStringLiteral("SELECT * FROM ") + call;
  ResultSet rs = query(sql, binds, timeoutSec);
  if (info->returnsVoid) return {};
  return rs;
}

void Connection::begin() {
  transactionLost_ = false;
  releaseHeldQueries();
  exec(QStringLiteral("BEGIN"));
  inTransaction_ = true;
}

void Connection::commit() {
  try {
    // Still inside the transaction: a link found lost before COMMIT goes out
    // is reported, never answered by a COMMIT on a new connection.
    exec(QStringLiteral("COMMIT"));
  } catch (const DbError&) {
    inTransaction_ = false;
    transactionLost_ = false;
    timeoutSec_ = -1;  // the failed commit rolled back a time-out set inside
    releaseHeldQueries();
    throw;
  }
  inTransaction_ = false;
  releaseHeldQueries();
}

void Connection::rollback() {
  inTransaction_ = false;
  // A time-out set inside the transaction is undone with it. ROLLBACK itself
  // is sent as it is: after a failed statement the server takes nothing else.
  timeoutSec_ = -1;
  const bool lost = std::exchange(transactionLost_, false);  // the server dropped it with the link
  PGconn* c = pgHandle(db_);
  if (!lost && c && PQstatus(c) == CONNECTION_OK) {
    const Call call(db_, kDefaultTimeoutSec);
    QSqlQuery q(db_);
    try {
      if (!q.exec(QStringLiteral("ROLLBACK"))) raise(q.lastError(), &call);
    } catch (const DbError& e) {
      if (!e.linkLost) {
        releaseHeldQueries();
        throw;
      }
    }
  }
  releaseHeldQueries();
}

void Connection::transaction(const std::function<void()>& body) {
  // The error that ended the work is the one the caller hears of.
  const auto rollbackQuietly = [this] {
    if (!inTransaction_ && !transactionLost_) return;
    try {
      rollback();
    } catch (const DbError&) {
    }
  };
  if (inTransaction_) {
    body();
    return;
  }
  for (int attempt = 0;; ++attempt) {
    bool commitSent = false;
    try {
      begin();
      body();
      commitSent = true;
      commit();
      return;
    } catch (const DbError& e) {
      rollbackQuietly();
      // Lost before COMMIT went out: the server threw the work away, so it is
      // done once more. Lost during COMMIT nobody knows; a silent server is
      // not asked twice.
      const bool nothingCommitted = e.linkLost && (!commitSent || e.notSent);
      if (attempt > 0 || !nothingCommitted || e.noAnswer) throw;
    } catch (...) {
      rollbackQuietly();
      throw;
    }
  }
}

}  // namespace db
