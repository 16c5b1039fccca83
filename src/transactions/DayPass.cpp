#include "transactions/DayPass.h"

#include "platform/Database.h"
#include "platform/TextFile1254.h"
#include "platform/Worker.h"
#include "settings/SettingsStore.h"
#include "transactions/DayPassMemory.h"
#include "transactions/HareketFileNames.h"
#include "transactions/HareketFileWriter.h"
#include "untGeneral.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace transactions {
namespace {

struct Kind {
  const char* tip;
  QString (*fileName)(const QString&, const QDate&);
};
constexpr Kind kKinds[] = {{"HR", BuildHrFileName}, {"HD", BuildHdFileName}, {"HI", BuildHiFileName}};

const QString kDateText = QStringLiteral("dd.MM.yyyy");
constexpr qsizetype kRegistersPerCall = 50;
constexpr qsizetype kRegistersInOneCall = 10;  // up to these, a second connection costs more than it saves
constexpr int kParallelWrites = 8;  // files of a group written side by side

struct Register {
  int no = 0;
  QString text;  // as the register list gives it, for the file names
  QString key;   // in the memory
  QString state;
  QStringList paths;  // Hr, Hd, Hi
  bool failed = false;
  int order = 0;  // in the register list
};

// The register list, one entry per number, in its order.
QVector<Register> registerList(db::Connection& conn, int timeout) {
  QVector<Register> out;
  QSet<int> seen;
  const db::ResultSet rs = conn.callProc(QStringLiteral("SP_KASA_LIST"), {}, timeout);
  for (int r = 0; r < rs.size(); ++r) {
    const QVariant v = rs.value(r, QStringLiteral("CASHREGISTERNO"));
    if (v.isNull() || seen.contains(v.toInt())) continue;
    seen.insert(v.toInt());
    Register reg;
    reg.order = out.size();
    reg.no = v.toInt();
    reg.text = v.toString();
    out.append(reg);
  }
  return out;
}

// The files of one group of registers are written on a worker of their own
// while the server builds the next group's lines: one group at a time, and
// every write is over before the pass returns.
class BackgroundWrites {
 public:
  ~BackgroundWrites() {
    if (pending_.valid()) pending_.wait();
  }
  void Run(std::function<void()> job) {
    Wait();
    pending_ = worker_.Start([job = std::move(job)](db::Connection&) { job(); });
  }
  void Wait() {
    if (pending_.valid()) pending_.get();
  }

 private:
  platform::Worker worker_{QStringLiteral("HareketWrites"), QString()};
  std::future<void> pending_;
};

// The registers' change log folded into the counters, a batch per
// transaction, until it is empty or the pass's share of time is spent (the
// rest waits for the next pass: every pass makes progress, whatever the
// log's length). A trigger left firing in the origin role only is set back
// first.
void foldChangeLog(db::Connection& conn, const DayPassSettings& settings, int timeout,
                   const std::atomic<bool>* stop) {
  conn.callProc(QStringLiteral("HAREKET_DEGISIKLIK_IZLE"), {}, timeout);
  QElapsedTimer spent;
  spent.start();
  QVariant page = 0;
  do {
    page = conn.query(QStringLiteral("SELECT HAREKET_DEGISIKLIK_PARCA(?, ?)"),
                      {settings.foldBatchRows, page.toLongLong()}, timeout)
               .rows[0][0];
  } while (!page.isNull() && spent.elapsed() < settings.foldMsecs && !(stop && stop->load()));
}

// The lines of a day are sorted a few times on the server: in memory. The
// calls are short: compiling their plans (jit) would cost more than it saves.
void prepareForLines(db::Connection& conn, int timeout) {
  conn.exec(QStringLiteral("SET work_mem = '128MB'"), timeout);
  conn.exec(QStringLiteral("SET jit = off"), timeout);
}

// Waits for a job of another worker when the scope it uses ends.
struct WaitOnExit {
  std::future<void>& job;
  ~WaitOnExit() {
    if (job.valid()) job.wait();
  }
};

// Renames a transaction file of the folder to its aside name, the partner
// takes it no more; an error text, empty when it went (or there was none).
QString setAside(const QDir& folder, const QString& fileName) {
  const QFileInfo info(folder.filePath(fileName));
  if (!info.exists() && !info.isSymLink()) return {};
  const QByteArray from = QFile::encodeName(folder.filePath(fileName));
  const QByteArray to = QFile::encodeName(folder.filePath(AsideFileName(fileName)));
  return std::rename(from.constData(), to.constData()) == 0 ? QString() : textfile::SystemErrorText(errno);
}

QString arrayText(const QVector<Register*>& regs) {
  QStringList nos;
  for (const Register* r : regs) nos << QString::number(r->no);
  return u'{' + nos.join(u',') + u'}';
}

}  // namespace

DayPassSettings DayPassSettings::FromIni() {
  DayPassSettings s;
  s.hareketFolder = settings::PathHareket();
  s.tempFolder = ApplicationFolder() + QStringLiteral("Temp");
  s.iadeHr = settings::IadeHrOn();
  s.ymkKrediNo = settings::YmkKrediNo();
  return s;
}

bool FolderExists(const QString& folder) { return !folder.isEmpty() && QFileInfo(folder).isDir(); }

void DayPassResult::AddError(const QString& text) {
  if (firstError.isEmpty()) firstError = text;
  errors << text;
}

QString DayPassResult::ErrorText() const { return errors.isEmpty() ? firstError : errors.join(u'\n'); }

QString FileErrorText(const QString& fileName, const QString& kasaNo, const QDate& tarih, const QString& cause) {
  return QStringLiteral("%1 yazılamadı: kasa %2, %3: %4").arg(fileName, kasaNo, tarih.toString(kDateText), cause);
}

DayPassResult CreateHareketFiles(db::Connection& conn, const QDate& tarih, bool timerMode,
                                 const DayPassSettings& settings, const std::atomic<bool>* stop,
                                 DayPassMemory* memory) {
  DayPassResult result;
  if (!memory) memory = &DayPassMemory::Shared();
  QDir().mkdir(settings.tempFolder);  // kept for the installations that look for it
  if (!FolderExists(settings.hareketFolder)) {
    result.folderFound = false;
    return result;
  }
  const int timeout = timerMode ? db::kDefaultTimeoutSec : db::kImportTimeoutSec;
  const QDir folder(settings.hareketFolder);

  // Which registers have anything new: their counters (read before the lines,
  // so a change that comes meanwhile is built again by the next pass), the
  // settings that shape the lines and the files as the last pass left them.
  QVector<Register> registers;
  try {
    registers = registerList(conn, timeout);
    // What the registers' statements logged is folded into the counters
    // first, so the log stays short.
    foldChangeLog(conn, settings, timeout, stop);
    std::map<int, QString> states;
    const db::ResultSet rs = conn.callProc(QStringLiteral("SP_HAREKET_GUN_DURUM"), {{"@TARIH", tarih}}, timeout);
    for (const auto& row : rs.rows) states[row[0].toInt()] = row[1].toString();
    const QString mode = QStringLiteral("%1|%2|").arg(settings.iadeHr).arg(settings.ymkKrediNo);
    for (Register& r : registers) {
      r.key = conn.connectionString() + u'|' + folder.absolutePath() + u'|' + tarih.toString(Qt::ISODate) + u'|' +
              r.text;
      r.state = mode + states[r.no];
      for (const Kind& kind : kKinds) r.paths << folder.filePath(kind.fileName(r.text, tarih));
    }
  } catch (const db::DbError& e) {
    result.AddError(e.text());
    return result;
  }
  QVector<Register*> changed;
  for (Register& r : registers)
    if (!memory->Unchanged(r.key, r.state, r.paths)) changed.append(&r);
  result.registersBuilt = changed.size();
  if (changed.isEmpty()) return result;
  try {
    prepareForLines(conn, timeout);
  } catch (const db::DbError&) {  // the next call reports what is wrong
  }

  // The result and the registers' failure marks are shared with the writes.
  // Errors are met out of order (a group's write errors after the next
  // group's lines failed): they are reported by kind (-1 before the first),
  // then in the registers' order.
  std::mutex shared;
  struct Noted {
    int kind, order;
    QString text;
  };
  std::vector<Noted> noted;
  const auto failFile = [&](int kind, Register& r, const QString& fileName, const QString& cause) {
    const std::lock_guard<std::mutex> lock(shared);
    r.failed = true;
    noted.push_back({kind, r.order, FileErrorText(fileName, r.text, tarih, cause)});
  };
  const auto addError = [&](int kind, int order, const QString& text) {
    const std::lock_guard<std::mutex> lock(shared);
    noted.push_back({kind, order, text});
  };
  const auto stopped = [&] {
    const std::lock_guard<std::mutex> lock(shared);
    return stop && stop->load() && (result.stopped = true);
  };
  const auto failed = [&](const Register& r) {
    const std::lock_guard<std::mutex> lock(shared);
    return r.failed;
  };
  // The returns go into the sales file: the returns file of the day steps
  // aside first, so no return is ever in both; a register whose returns file
  // cannot step aside keeps its sales file as it is.
  if (settings.iadeHr) {
    QVector<Register*> ready;
    for (Register* r : changed) {
      const QString hd = BuildHdFileName(r->text, tarih);
      const QString error = setAside(folder, hd);
      if (!error.isEmpty()) {
        failFile(-1, *r, hd, error);
        memory->Forget(r->key);
        continue;
      }
      ready.append(r);
    }
    changed = ready;
  }
  // IADEHR off (perhaps on before): the returns go into their own file, and
  // no sales file may hold them beside it. A sales file with returns is
  // rewritten without them before the returns file is written; when the day
  // has no sales (an empty result keeps the old file) it steps aside instead,
  // as the returns file does when IADEHR goes on. The error when it could not.
  const auto clearSalesOfReturns = [&](const QString& hrName) {
    return HoldsReturns(folder.filePath(hrName)) ? setAside(folder, hrName) : QString();
  };
  // A register whose sales file could not be brought up to date and still
  // holds returns keeps its returns file as it was.
  const auto returnsStillInSales = [&](const Register& r) {
    return failed(r) && HoldsReturns(folder.filePath(BuildHrFileName(r.text, tarih)));
  };
  // Declared after what its jobs use: it waits for them first when it ends.
  BackgroundWrites writes;
  // Every other group's lines are built on a second connection of the pass's
  // own, on a worker of its own, while this connection builds the group
  // before it (opened when a pass has two groups; a second connection that
  // fails leaves its groups to this one for the rest of the pass).
  std::unique_ptr<platform::Worker> second;
  bool secondPrepared = false;  // on the second worker only
  bool secondLost = false;      // set there, read here after its job

  // Every kind for every changed register; false when the pass ended early.
  const auto buildAll = [&]() -> bool {
    for (int k = 0; k < int(std::size(kKinds)); ++k) {
      const Kind& kind = kKinds[k];
      const bool hr = qstrcmp(kind.tip, "HR") == 0;
      const bool hd = qstrcmp(kind.tip, "HD") == 0;
      if (hd && settings.iadeHr) continue;
      if (stopped()) return false;
      // Each register's lines come joined with CR LF (a NULL line as an empty
      // one) in one row: what the file is made of, without a row per line. The
      // join keeps the line order explicitly: the order rows reach an aggregate
      // is the plan's, not a promise.
      const auto callOn = [&](db::Connection& c, const QVector<Register*>& regs) {
        return c.query(QStringLiteral(
            "SELECT L.KASANO, string_agg(coalesce(L.DATA, ''), E'\\r\\n' ORDER BY L.SATIR) "
            "FROM SP_HAREKET_GUN_LIST(\"@TIP\" => ?, \"@KASALAR\" => ?::int[], \"@TARIH\" => ?::date, "
            "\"@YMKODEMETIPI\" => ?::tinyint, \"@IADEHR\" => ?::boolean) L GROUP BY L.KASANO"),
            {QString::fromLatin1(kind.tip), arrayText(regs), tarih, settings.ymkKrediNo,
             settings.iadeHr && qstrcmp(kind.tip, "HR") == 0},
            timeout);
      };
      const auto call = [&](const QVector<Register*>& regs) { return callOn(conn, regs); };
      // The lines of a group's registers go to its files in the background; a
      // register whose lines could not be built, or that has none, has no entry.
      // Each file is flushed to the disk before it replaces the old one, so
      // the files of a group are written side by side (their flushes overlap);
      // their errors are reported in the registers' order.
      const auto writeFiles = [&, k, kind, hr, hd](QVector<Register*> regs, std::map<int, db::ResultSet> lines) {
        writes.Run([&, k, kind, hr, hd, regs = std::move(regs), lines = std::move(lines)] {
          std::vector<std::pair<QString, QString>> failures(regs.size());  // file and cause
          std::atomic<qsizetype> next = 0;
          const auto writeSome = [&] {
            for (qsizetype i = next++; i < regs.size(); i = next++) {
              if (stop && stop->load()) return;
              Register* r = regs[i];
              const QString name = kind.fileName(r->text, tarih);
              try {
                const auto it = lines.find(r->no);
                const bool noRows = it == lines.end();
                if (!settings.iadeHr && hr && noRows) {
                  const QString error = clearSalesOfReturns(name);
                  if (!error.isEmpty()) {
                    failures[i] = {name, error};
                    continue;
                  }
                }
                if (!settings.iadeHr && hd && returnsStillInSales(*r)) continue;
                if (WriteHareketFile(noRows ? db::ResultSet{} : it->second, settings.hareketFolder, name) ==
                    WriteOutcome::Written) {
                  const std::lock_guard<std::mutex> lock(shared);
                  ++result.filesWritten;
                }
              } catch (const std::exception& e) {
                failures[i] = {name, QString::fromUtf8(e.what())};
              }
            }
          };
          std::vector<std::future<void>> writers;
          for (int w = 1; w < kParallelWrites; ++w) writers.push_back(std::async(std::launch::async, writeSome));
          writeSome();
          for (auto& w : writers) w.get();
          for (qsizetype i = 0; i < regs.size(); ++i)
            if (!failures[i].first.isNull()) failFile(k, *regs[i], failures[i].first, failures[i].second);
        });
      };
      const auto take = [](const db::ResultSet& rs, std::map<int, db::ResultSet>& lines) {
        for (const auto& row : rs.rows) {
          db::ResultSet& mine = lines[row[0].toInt()];
          mine.columns << QStringLiteral("DATA");
          mine.rows.append({row[1]});
        }
      };
      // The lines of a group of registers, by fetch, to their files; false
      // when the pass must end.
      const auto buildGroup = [&](const QVector<Register*>& group, const std::function<db::ResultSet()>& fetch) {
        std::map<int, db::ResultSet> lines;
        try {
          take(fetch(), lines);
          writeFiles(group, std::move(lines));
          return true;
        } catch (const db::DbError& e) {
          if (!conn.isOpen()) {  // the link is gone: no further call can succeed
            addError(k, group.front()->order, e.text());
            return false;
          }
          // A call for no register fails alike when the cause is no register's
          // (a missing procedure): one error, and the pass ends.
          try {
            call({});
          } catch (const db::DbError&) {
            addError(k, group.front()->order, e.text());
            return false;
          }
        }
        // One register's data fails the whole call: find which, and build the
        // others one by one.
        QVector<Register*> built;
        for (Register* r : group) {
          if (stopped()) return false;
          try {
            take(call({r}), lines);
            built.append(r);
          } catch (const db::DbError& e1) {
            failFile(k, *r, kind.fileName(r->text, tarih), e1.text());
            if (!conn.isOpen()) return false;
          }
        }
        writeFiles(built, std::move(lines));
        return true;
      };
      // A call builds the lines of a group of registers: each call stays
      // short (well inside the timer's time-out) and sorts in memory. Groups
      // go two at a time, the second on the second connection; a group it
      // could not build is built again here, where its errors are found.
      const qsizetype size = changed.size() <= kRegistersInOneCall
                                 ? changed.size()
                                 : std::min<qsizetype>(kRegistersPerCall, (changed.size() + 1) / 2);
      QVector<QVector<Register*>> groups;
      for (qsizetype from = 0; from < changed.size(); from += size) groups.append(changed.mid(from, size));
      for (qsizetype g = 0; g < groups.size(); g += 2) {
        if (stopped()) return false;
        std::future<void> other;
        db::ResultSet otherLines;
        if (g + 1 < groups.size() && !secondLost) {
          if (!second) second = std::make_unique<platform::Worker>(QStringLiteral("HareketLines"), conn.connectionString());
          other = second->Start([&, regs = groups[g + 1]](db::Connection& c) {
            try {
              if (!secondPrepared) {
                prepareForLines(c, timeout);
                secondPrepared = true;
              }
              otherLines = callOn(c, regs);
            } catch (...) {
              secondLost = !c.isOpen();
              throw;
            }
          });
        }
        // The second call ends before what it uses goes, whatever happens here.
        const WaitOnExit waitForOther(other);
        const auto fetchOther = [&]() -> db::ResultSet {
          if (other.valid()) {
            try {
              other.get();
              return otherLines;
            } catch (const std::exception&) {  // built again here
            }
          }
          return call(groups[g + 1]);
        };
        if (!buildGroup(groups[g], [&] { return call(groups[g]); })) return false;
        if (g + 1 < groups.size() && !buildGroup(groups[g + 1], fetchOther)) return false;
      }
    }
    return true;
  };
  const bool complete = buildAll();
  // The writes end before the result is read. An early end (a stop that
  // came during the last writes too) leaves the memory as it was, so those
  // registers are built again.
  writes.Wait();
  std::stable_sort(noted.begin(), noted.end(),
                   [](const Noted& a, const Noted& b) { return std::tie(a.kind, a.order) < std::tie(b.kind, b.order); });
  for (const Noted& n : noted) result.AddError(n.text);
  if (!complete || stopped()) return result;
  for (Register* r : changed) {
    if (r->failed)
      memory->Forget(r->key);
    else
      memory->Remember(r->key, r->state, r->paths);
  }
  return result;
}

}  // namespace transactions
