// The transaction timer at shop scale: 50 and 200 registers with 1,000
// receipts of five lines, a discount and a payment each, today (and a
// smaller day before it), after a year of documents (5,000 a day, stored
// by the registers in turn over each day). Prints the
// floor (one query that reads the day's rows of the four tables for all
// registers through the indexes the pass uses, and fetches them with libpq),
// a full timer pass (from the tick to the timer running again), a pass
// with nothing changed, their ratios to the floor, the time a receipt stored
// during a pass takes to reach its file with the timer running, and the
// longest time the GUI thread did not answer during a pass. A second bench
// times storing receipts as a register does, with and without the change
// tracking this system adds to the registers' writes.
#include "../tools/DemoReceipts.h"
#include "Bench.h"
#include "TestSupport.h"
#include "dmMain.h"
#include "transactions/DayPassMemory.h"
#include "transactions/HareketFileNames.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <libpq-fe.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kReceipts = 1000;
constexpr int kHrTime = 2;  // seconds between two timer passes in the latency run
constexpr int kRepeats = 5;  // floors and full passes, in turns

struct PassFigures {
  double seconds = 0;
  double longestStallMs = 0;
};

// Runs the event loop until `done` holds (checked every millisecond).
void WaitUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  check.start(1);
  loop.exec();
}

// One pass as the timer runs it, with a probe on the GUI thread.
PassFigures TimerPass(TfrmMain& w) {
  PassFigures f;
  QElapsedTimer clock, sinceTick;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    f.longestStallMs = std::max(f.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
    sinceTick.restart();
  });
  probe.start(1);
  clock.start();
  sinceTick.start();
  w.tmrHareketTimer();
  WaitUntil([&] { return w.tmrHareket->isActive(); });
  f.seconds = clock.nsecsElapsed() / 1e9;
  f.longestStallMs = std::max(f.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
  return f;
}

// The floor: the rows the lines are made of, of the day and of every
// register, read in one query through the indexes the pass reads them by
// (each register's day through the register-day index, each document's
// lines, discounts and payments through their key: on a year of documents
// any join that scans a table is slower than the pass), with the pass's
// settings, and fetched with libpq as text, every value looked at once. Its
// plan is printed.
const char kFloorSql[] = R"(
    WITH D AS MATERIALIZED (
      SELECT B.* FROM (SELECT DISTINCT upper(rtrim(REGISTERCODE, ' ')) AS SICIL FROM SERVER_CASHREGISTER) R
      CROSS JOIN LATERAL (SELECT * FROM BELGE B
                          WHERE (upper(rtrim(B.Sicil_No, ' ')), B.Tarih) >= (R.SICIL, $1::date::timestamp)
                            AND (upper(rtrim(B.Sicil_No, ' ')), B.Tarih) < (R.SICIL, ($1::date + 1)::timestamp)
                          OFFSET 0) B)
    SELECT D.Belge_ID, D.ID, D.Tarih, D.Musteri_Kart_No::text, D.Belge_Tipi::text, D.Sicil_No::text,
           D.Kasiyer_No::int, D.Belge_No, D.Belge_AltTipi::int, D.Iptal::int, NULL::int, NULL::int,
           D.Toplam, NULL::numeric, NULL::numeric FROM D
    UNION ALL
    SELECT H.Belge_ID, H.HAREKETID, NULL, H.Tip, NULL, NULL, H.Satir, H.PLUNO, H.Dep_No, H.Ind_Flag, H.Kasiyer_No,
           H.Bagli_Satir, H.Adet, H.Tutar, H.Ind_Miktar
    FROM D CROSS JOIN LATERAL (SELECT * FROM HAREKET H WHERE H.Belge_ID = D.Belge_ID OFFSET 0) H
    UNION ALL
    SELECT I.Belge_ID, I.ISKONTOID, NULL, NULL, NULL, NULL, I.Satir, I.Ind_Flag, NULL, NULL, NULL, NULL,
           I.Ind_Miktar, I.Ind_Tutar, NULL
    FROM D CROSS JOIN LATERAL (SELECT * FROM ISKONTO I WHERE I.Belge_ID = D.Belge_ID OFFSET 0) I
    UNION ALL
    SELECT O.Belge_ID, O.ODEMEID, NULL, NULL, NULL, NULL, O.Satir, O.Tus_No, O.AcquirerID, NULL, NULL, NULL,
           O.Tutar, NULL, NULL
    FROM D CROSS JOIN LATERAL (SELECT * FROM ODEME O WHERE O.Belge_ID = D.Belge_ID OFFSET 0) O)";

using PgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

// One statement, with the day as its parameter when it has one.
PgResult Exec(PGconn* c, const std::string& sql, const QDate& day = QDate()) {
  const QByteArray dayText = day.toString(Qt::ISODate).toLatin1();
  const char* values[] = {dayText.constData()};
  PgResult r(PQexecParams(c, sql.c_str(), day.isValid() ? 1 : 0, nullptr, values, nullptr, nullptr, 0), &PQclear);
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK && PQresultStatus(r.get()) != PGRES_COMMAND_OK)
    throw std::runtime_error(PQerrorMessage(c));
  return r;
}

PGconn* PgOf(db::Connection& conn) {
  const QVariant handle = conn.handle().driver()->handle();
  return *static_cast<PGconn* const*>(handle.data());
}

// One run of the floor, with the pass's settings.
double Floor(db::Connection& conn, const QDate& day, long expectedRows) {
  PGconn* c = PgOf(conn);
  Exec(c, "SET work_mem = '128MB'");
  Exec(c, "SET jit = off");
  const double seconds = bench::secondsOf([&] {
    const PgResult r = Exec(c, kFloorSql, day);
    long bytes = 0;
    const int rows = PQntuples(r.get()), columns = PQnfields(r.get());
    for (int row = 0; row < rows; ++row)
      for (int col = 0; col < columns; ++col) bytes += PQgetlength(r.get(), row, col) + *PQgetvalue(r.get(), row, col);
    if (rows != expectedRows || bytes == 0) throw std::runtime_error("unexpected row count");
  });
  Exec(c, "RESET work_mem");
  Exec(c, "RESET jit");
  return seconds;
}

void PrintFloorPlan(db::Connection& conn, const QDate& day) {
  PGconn* c = PgOf(conn);
  Exec(c, "SET work_mem = '128MB'");
  Exec(c, "SET jit = off");
  const PgResult plan = Exec(c, std::string("EXPLAIN (ANALYZE, BUFFERS) ") + kFloorSql, day);
  std::printf("   the floor's plan:\n");
  for (int row = 0; row < PQntuples(plan.get()); ++row) std::printf("   %s\n", PQgetvalue(plan.get(), row, 0));
  Exec(c, "RESET work_mem");
  Exec(c, "RESET jit");
}

QMap<QString, QDateTime> Stamps(const QString& folder) {
  QMap<QString, QDateTime> out;
  for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) out[f.fileName()] = f.lastModified();
  return out;
}

// With the timer running every kHrTime seconds: a receipt stored while a
// pass runs, and the seconds until its file holds it.
double ReceiptLatency(TfrmMain& w, db::Connection& conn, int kasa, const QString& file) {
  w.tmrHareket->setInterval(kHrTime * 1000);
  w.tmrHareket->start();
  // Wait for a pass to be running (the timer is off while it runs).
  WaitUntil([&] { return !w.tmrHareket->isActive(); });
  QElapsedTimer clock;
  conn.exec(QStringLiteral(
      "INSERT INTO BELGE (Belge_ID, Sicil_No, Kasa_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Toplam, Iptal) "
      "VALUES ('LATE-1', 'KASA%1', %2, 77, LOCALTIMESTAMP, 'FIS', 4321, 5, 0); "
      "INSERT INTO HAREKET (Belge_ID, Satir, Tip, PLUNO, Adet, Tutar) VALUES ('LATE-1', 1, 'SAT', 1, 1, 5); "
      "INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar) VALUES ('LATE-1', 1, 0, 5)")
               .arg(kasa, 6, 10, QChar('0')).arg(kasa));
  clock.start();
  WaitUntil([&] { return testsupport::ReadBytes(file).contains("0077,4321    0077") || clock.elapsed() > 60000; });
  const double seconds = clock.nsecsElapsed() / 1e9;
  w.tmrHareket->stop();
  return seconds;
}

constexpr int kBlock = 50;  // registers made by the demo; the rest are copies
// A year of 5,000 documents a day: 100 a register at 50 registers, 25 at 200
// (100 at 200 registers takes more than a quarter of an hour to load here).
constexpr int kHistoryDays = 365, kHistoryDocumentsPerDay = 5000;

const char* const kTrackedTables[] = {"BELGE", "HAREKET", "ISKONTO", "ODEME"};

void SwitchTracking(db::Connection& c, bool on) {
  for (const char* table : kTrackedTables)
    for (const char* kind : {"ekle", "degistir", "sil", "bosalt"})
      c.exec(QStringLiteral("ALTER TABLE %1 %2 TRIGGER tr_%3_degisiklik_%4")
                 .arg(QLatin1String(table), on ? QStringLiteral("ENABLE ALWAYS") : QStringLiteral("DISABLE"),
                      QString::fromLatin1(table).toLower(), QLatin1String(kind)));
}

// A year of documents before the bench's days, loaded as a restore would
// (the change tracking off): every register's receipts stored in turn over
// each day. Their headers only: the pass reads no document of another day,
// and reaches a document's rows by its key.
void InsertHistory(db::Connection& conn, int registers, const QDate& today) {
  SwitchTracking(conn, false);
  for (int from = 1; from <= kHistoryDays; from += 73)
    conn.query(QStringLiteral(
        "INSERT INTO BELGE (Belge_ID, Sicil_No, Kasa_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Iptal, Z_No, "
        "SERVERCOMPANYID, Toplam) "
        "SELECT 'Y-' || d || '-' || r || '-' || n, 'KASA' || lpad(r::text, 6, '0'), r, 1, "
        "  ?::date - d + interval '8 hours' + n * interval '5 minutes' + r * interval '1 second', 'FIS', n, 0, 1, 1, 10 "
        "FROM generate_series(?::int, ?::int) d, generate_series(1, ?::int) n, generate_series(1, ?::int) r "
        "ORDER BY d DESC, n, r"),
        {today.addDays(-1), from + 1, std::min(from + 72, kHistoryDays) + 1, kHistoryDocumentsPerDay / registers,
         registers},
        1800);
  SwitchTracking(conn, true);
}

// The demo documents of registers 1 to kBlock copied to the next blocks of
// registers, set-based (the year before them has every register already).
void CopyRegisters(db::Connection& conn, int blocks) {
  if (blocks < 2) return;
  const QString k = QStringLiteral(" generate_series(1, %1) k").arg(blocks - 1);
  conn.exec("INSERT INTO BELGE (Belge_ID, Sicil_No, Kasa_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, Musteri_Kart_No, "
            "Iptal, Z_No, SERVERCOMPANYID, Toplam) "
            "SELECT B.Belge_ID || '-' || k, 'KASA' || lpad((B.Kasa_No + 50 * k)::text, 6, '0'), B.Kasa_No + 50 * k, "
            "B.Kasiyer_No, B.Tarih, B.Belge_Tipi, B.Belge_No, B.Musteri_Kart_No, B.Iptal, B.Z_No, B.SERVERCOMPANYID, "
            "B.Toplam FROM BELGE B," + k + " WHERE B.Belge_ID LIKE 'DEMO-%'", 600);
  conn.exec("INSERT INTO HAREKET (Belge_ID, Satir, Tip, Stok_Kodu, PLUNO, Barkod, Dep_No, Kdv, Adet, Fiyat, Tutar, "
            "Kasiyer_No, Tarih, Bagli_Satir) SELECT H.Belge_ID || '-' || k, H.Satir, H.Tip, H.Stok_Kodu, H.PLUNO, "
            "H.Barkod, H.Dep_No, H.Kdv, H.Adet, H.Fiyat, H.Tutar, H.Kasiyer_No, H.Tarih, H.Bagli_Satir FROM HAREKET H," + k,
            600);
  conn.exec("INSERT INTO ISKONTO (Belge_ID, Satir, Ind_Flag, Ind_Miktar, Ind_Tutar, SERVERCOMPANYID, Tus_No) "
            "SELECT I.Belge_ID || '-' || k, I.Satir, I.Ind_Flag, I.Ind_Miktar, I.Ind_Tutar, I.SERVERCOMPANYID, "
            "I.Tus_No FROM ISKONTO I," + k, 600);
  conn.exec("INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar, AcquirerID, SERVERCOMPANYID) "
            "SELECT O.Belge_ID || '-' || k, O.Satir, O.Tus_No, O.Tutar, O.AcquirerID, O.SERVERCOMPANYID FROM ODEME O," + k,
            600);
}

void RunAt(int registers) {
  testsupport::TestDatabase t;
  testsupport::TempDir appDir, hareketDir;
  const QDate today = QDate::currentDate();
  t.conn().exec(QStringLiteral("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) "
                               "SELECT g, 'KASA' || lpad(g::text, 6, '0') FROM generate_series(1, %1) g")
                    .arg(registers));
  const double setup = bench::secondsOf([&] {
    InsertHistory(t.conn(), registers, today);
    InsertDemoReceipts(t.conn(), kBlock, kReceipts, today, true);
    InsertDemoReceipts(t.conn(), kBlock, kReceipts / 10, today.addDays(-1), true);
    CopyRegisters(t.conn(), registers / kBlock);
    // The registers store a day's receipts over the day, the pass folding as
    // they come: the change log is not left a bulk load long.
    t.conn().callProc(QStringLiteral("HAREKET_DEGISIKLIK_TOPLA"), {}, 600);
    for (const char* table : {"BELGE", "HAREKET", "ISKONTO", "ODEME", "HAREKET_DEGISIKLIK", "BELGE_DEGISIKLIK"})
      t.conn().exec(QStringLiteral("VACUUM ANALYZE %1").arg(QLatin1String(table)), 600);
  });
  SetApplicationFolder(appDir.path());
  WriteIniValue("DB", "PATHHAREKET", hareketDir.path());
  WriteIniValue("DB", "HRTIME", "3600");  // passes are started by hand

  TdmdPrj dataModule;
  dmdPrj = &dataModule;
  dataModule.ConnDB.open(t.connStr());
  auto* w = new TfrmMain();
  w->tmrData->stop();

  const long rows = registers * long(kReceipts) * 8;
  PrintFloorPlan(t.conn(), today);
  // A fold over the emptied change log (its pages stay: vacuum does not
  // shorten it), as every pass makes it until the shop shortens it.
  const double emptyFold = bench::secondsOf(
      [&] { t.conn().query(QStringLiteral("SELECT HAREKET_DEGISIKLIK_PARCA(100000, 0)")); });
  const double logMb =
      t.conn().query(QStringLiteral("SELECT pg_relation_size('belge_degisiklik') / 1048576.0")).rows[0][0].toDouble();
  TimerPass(*w);  // warms the worker's connection and the server's caches
  // Floor and full pass in turns, so both meet the machine alike.
  std::vector<double> floors, passes, ratios;
  double longestStallMs = 0;
  for (int i = 0; i < kRepeats; ++i) {
    floors.push_back(Floor(t.conn(), today, rows));
    transactions::DayPassMemory::Shared().Clear();
    for (const QString& f : QDir(hareketDir.path()).entryList(QDir::Files)) QFile::remove(hareketDir.file(f));
    const PassFigures full = TimerPass(*w);
    passes.push_back(full.seconds);
    ratios.push_back(full.seconds / floors.back());
    longestStallMs = std::max(longestStallMs, full.longestStallMs);
  }
  const auto stamps = Stamps(hareketDir.path());
  const PassFigures unchanged = TimerPass(*w);
  const bool untouched = Stamps(hareketDir.path()) == stamps;
  const double latency =
      ReceiptLatency(*w, t.conn(), registers, hareketDir.file(transactions::BuildHrFileName(QString::number(registers), today)));

  const std::string at = "transactions " + std::to_string(registers) + " registers: ";
  bench::report(at + "setting up the data", setup, "s");
  bench::reportRuns(at + "floor: the day's rows read through the pass's indexes, fetched with libpq", floors, "s");
  bench::report(at + "emptied change log left by the setting up", logMb, "MB");
  bench::report(at + "a fold over it", emptyFold * 1000, "ms");
  bench::reportRuns(at + "full timer pass", passes, "s");
  bench::reportRatios(at + "full pass / floor, run by run (target <= 2)", ratios);
  bench::report(at + "pass with nothing changed", unchanged.seconds, "s");
  bench::report(at + "unchanged pass / median floor (target <= 0.1)", unchanged.seconds / bench::medianOf(floors), "x");
  bench::report(at + "files written by the unchanged pass (target 0)", untouched ? 0 : 1, "");
  bench::report(at + "receipt stored during a pass, in its file after (target <= " + std::to_string(kHrTime + 2) +
                    ")", latency, "s");
  bench::report(at + "longest GUI-thread stall during a pass (target < 50)",
                std::max(longestStallMs, unchanged.longestStallMs), "ms");
  bench::report(at + "files in the folder", stamps.size(), "");

  CanCloseMain = true;
  delete w;
  CanCloseMain = false;
  dmdPrj = nullptr;
  SetApplicationFolder(QString());
}

}  // namespace

BENCH("transactions: timer pass, 50 registers x 1000 receipts") {
  BENCH_REQUIRE_SERVER();
  RunAt(50);
}

BENCH("transactions: timer pass, 200 registers x 1000 receipts") {
  BENCH_REQUIRE_SERVER();
  RunAt(200);
}

// Storing receipts as a register does (a document, five lines, a discount and
// a payment: eight statements in one transaction) with what this system adds
// to the registers' writes (the change tracking's triggers) and without it
// (the triggers switched off), in alternating rounds on the same data; in a
// third kind of round a pass-like loop also folds and trims the change log
// and reads the day's state every 100 ms, fifty times as often as the timer's
// default. Prints the median time per receipt of each and the ratios.
namespace {

constexpr int kStoreRounds = 8;
constexpr int kReceiptsPerRound = 250;
constexpr int kStoreRegisters = 50;

// Each statement is sent as it is (no prepare), so the figure is mostly the
// server's work.
void StoreReceipt(db::Connection& c, const QString& id, int kasa) {
  const QString sicil = QStringLiteral("KASA%1").arg(kasa, 6, 10, QChar('0'));
  c.begin();
  c.exec(QStringLiteral("INSERT INTO BELGE (Belge_ID, Sicil_No, Kasa_No, Kasiyer_No, Tarih, Belge_Tipi, Belge_No, "
                        "Toplam, Iptal, SERVERCOMPANYID) VALUES ('%1', '%2', %3, 3, LOCALTIMESTAMP, 'FIS', 1, 10, 0, 1)")
             .arg(id, sicil)
             .arg(kasa));
  for (int satir = 1; satir <= 5; ++satir)
    c.exec(QStringLiteral("INSERT INTO HAREKET (Belge_ID, Satir, Tip, Stok_Kodu, PLUNO, Barkod, Dep_No, Kdv, Adet, "
                          "Fiyat, Tutar, Kasiyer_No, Tarih, Bagli_Satir, SERVERCOMPANYID) VALUES ('%1', %2, 'SAT', "
                          "'STK7', 7, '8690000000007', 1, 20, 1, 2, 2, 3, LOCALTIMESTAMP, 0, 1)")
               .arg(id)
               .arg(satir));
  c.exec(QStringLiteral("INSERT INTO ISKONTO (Belge_ID, Satir, Ind_Flag, Ind_Miktar, Ind_Tutar, SERVERCOMPANYID, "
                        "Tus_No) VALUES ('%1', 6, 1, 10, -1, 1, 0)")
             .arg(id));
  c.exec(QStringLiteral("INSERT INTO ODEME (Belge_ID, Satir, Tus_No, Tutar, SERVERCOMPANYID) VALUES ('%1', 1, 0, 9, 1)")
             .arg(id));
  c.commit();
}

}  // namespace

BENCH("transactions: storing receipts with and without the change tracking") {
  BENCH_REQUIRE_SERVER();
  testsupport::TestDatabase t;
  const QDate today = QDate::currentDate();
  t.conn().exec(QStringLiteral("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) "
                               "SELECT g, 'KASA' || lpad(g::text, 6, '0') FROM generate_series(1, %1) g")
                    .arg(kStoreRegisters));
  InsertDemoReceipts(t.conn(), kStoreRegisters, 200, today, true);
  t.conn().callProc(QStringLiteral("HAREKET_DEGISIKLIK_TOPLA"));
  for (const char* table : kTrackedTables) t.conn().exec(QStringLiteral("VACUUM ANALYZE %1").arg(QLatin1String(table)), 600);

  std::atomic<bool> folding{false}, quit{false};
  std::atomic<int> folds{0};
  std::thread pass([&] {
    db::Connection f;
    f.open(t.connStr());
    while (!quit) {
      if (folding) {
        f.callProc(QStringLiteral("HAREKET_DEGISIKLIK_TOPLA"));
        f.callProc(QStringLiteral("SP_HAREKET_GUN_DURUM"), {{"@TARIH", today}});
        ++folds;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  db::Connection writer;
  writer.open(t.connStr());
  const qint64 backend = writer.query(QStringLiteral("SELECT pg_backend_pid()")).rows[0][0].toLongLong();
  // Per kind of round: wall-clock and the writer's server process's CPU, in
  // milliseconds per receipt.
  struct Figures {
    std::vector<double> wall, cpu;
  } with, withPass, without;
  int next = 0;
  const auto round = [&](Figures& into) {
    const double cpu0 = bench::processCpuSeconds(backend);
    const double wall = bench::secondsOf([&] {
      for (int i = 0; i < kReceiptsPerRound; ++i, ++next)
        StoreReceipt(writer, QStringLiteral("BENCH-%1").arg(next), 1 + next % kStoreRegisters);
    });
    into.wall.push_back(wall * 1000 / kReceiptsPerRound);
    into.cpu.push_back((bench::processCpuSeconds(backend) - cpu0) * 1000 / kReceiptsPerRound);
  };
  Figures warm;
  round(warm);  // warms the writer's connection and the caches
  for (int r = 0; r < kStoreRounds; ++r) {
    SwitchTracking(t.conn(), false);
    round(without);
    SwitchTracking(t.conn(), true);
    round(with);
    folding = true;
    round(withPass);
    folding = false;
  }
  quit = true;
  pass.join();
  bench::reportRuns("receipt of 8 statements, without the change tracking", without.wall, "ms");
  bench::reportRuns("receipt of 8 statements, with it", with.wall, "ms");
  bench::reportRuns("receipt of 8 statements, with it and a pass every 100 ms", withPass.wall, "ms");
  bench::reportRatios("with / without, by round (target <= 1.2)", bench::ratiosOf(with.wall, without.wall));
  bench::reportRatios("with and the passes / without (target <= 1.2)", bench::ratiosOf(withPass.wall, without.wall));
  if (bench::processCpuSeconds(backend) >= 0) {  // the server's own work, steadier on a busy machine
    bench::reportRuns("server CPU per receipt, without the change tracking", without.cpu, "ms");
    bench::reportRuns("server CPU per receipt, with it", with.cpu, "ms");
    bench::reportRatios("server CPU with / without, by round (target <= 1.2)", bench::ratiosOf(with.cpu, without.cpu));
  }
  bench::report("folds of the change log during the rounds", folds, "");
  bench::report("change rows left unfolded at the end",
                t.conn().query(QStringLiteral("SELECT count(*) FROM BELGE_DEGISIKLIK")).rows[0][0].toDouble(), "");
}
