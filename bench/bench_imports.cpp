// The product import of a 200,000-product "URUN.DAT" as the program runs it
// (the file read here, its bytes streamed to the server, then the call)
// against its floor, the same final rows copied into tables with the same
// indexes; and the staging of large files against a client-side COPY FROM
// STDIN of the same file, in time and in the server process's memory.
#include "Bench.h"
#include "TestSupport.h"
#include "exchange/DataFileReader.h"
#include "exchange/ImportTriggers.h"
#include "platform/TextFile1254.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using testsupport::StatusKb;

namespace {

// 200,000 records in the 63-character form (every tenth in the 64-character
// form), Turkish names, CR LF line ends, code page 1254.
QByteArray ProductFile(int count) {
  const QStringList words = {"Şeker", "Çay", "Peynir", "İçecek", "Üzüm", "Böğürtlen", "Kuru", "Ağda",
                             "Süt", "Çikolata", "Işık", "Gözleme", "Şalgam", "Dağ", "Öğle"};
  const QStringList units = {"ADET", "KG", "LT", "PKT", "KOLİ"};
  const char flags[] = {'H', 'E', 'P'};
  QString text;
  text.reserve(count * 66);
  for (int i = 1; i <= count; ++i) {
    const QString name = (words[i % words.size()] + ' ' + words[(i / 7) % words.size()] + ' ' +
                          QString::number(i)).left(20);
    const QString price = i % 10 == 0 ? QStringLiteral("%1.%2").arg(i % 1000000, 7, 10, QChar('0')).arg(i % 100, 2, 10, QChar('0'))
                                      : QStringLiteral("%1").arg(i % 100000000, 9, 10, QChar('0'));
    text += QString::number(i % 2) + QStringLiteral("%1").arg(i, 6, 10, QChar('0')) +
            QStringLiteral("869%1").arg(i, 10, 10, QChar('0')).leftJustified(20) + name.leftJustified(20) + price +
            QStringLiteral("%1").arg(i % 99 + 1, 2, 10, QChar('0')) + units[i % units.size()].leftJustified(4) +
            QChar(flags[i % 3]) + QStringLiteral("\r\n");
  }
  return textfile::encode1254(text);
}

// The file's bytes sent as they are by COPY FROM STDIN into a new unlogged
// table of one text column, converted from 1254 by the server: the least a
// staging of the file costs (the staging table is unlogged too).
void ClientCopy(db::Connection& c, const QString& path, const QString& table) {
  exchange::DataFileReader file(path);
  c.copyIn(QStringLiteral("COPY %1 (DATA) FROM STDIN (ENCODING 'WIN1254')").arg(table).toUtf8(),
           [&](const db::Connection::CopyPut& put) {
             QByteArray piece;
             while (file.readMore(piece, exchange::kImportChunkBytes)) {
               put(piece);
               piece.resize(0);
             }
           },
           db::kImportTimeoutSec);
}

int BackendPid(db::Connection& c) { return c.query("SELECT pg_backend_pid() AS n").value(0, "n").toInt(); }

// How much a server process grew while work ran, in MB: its peak resident
// size (VmHWM, reset before; it counts the shared buffers the process
// touched) and the peak of its private memory (RssAnon, sampled every 2 ms).
struct Growth {
  double peakMb = -1;
  double privateMb = -1;
};

Growth GrowthWhile(int pid, const bench::Fn& work) {
  { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }  // resets VmHWM (root only)
  const long rssBefore = StatusKb(pid, "VmRSS"), anonBefore = StatusKb(pid, "RssAnon");
  const bool peakReset = StatusKb(pid, "VmHWM") <= rssBefore + 1024;
  std::atomic<bool> done{false};
  std::atomic<long> anonPeak{anonBefore};
  std::thread sampler([&] {
    while (!done) {
      anonPeak = std::max(anonPeak.load(), StatusKb(pid, "RssAnon"));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  try {
    work();
  } catch (...) {
    done = true;
    sampler.join();
    throw;
  }
  done = true;
  sampler.join();
  Growth g;
  if (peakReset && rssBefore >= 0) g.peakMb = (StatusKb(pid, "VmHWM") - rssBefore) / 1024.0;
  if (anonBefore >= 0) g.privateMb = (anonPeak - anonBefore) / 1024.0;
  return g;
}

// A file of about the given size of product records: the block over and
// over, the last piece cut after a line end.
void WriteSized(const QString& path, const QByteArray& block, qint64 bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write the bench file");
  for (qint64 left = bytes; left > 0;) {
    QByteArray piece = block.left(qsizetype(std::min<qint64>(left, block.size())));
    if (piece.size() < block.size()) piece.truncate(piece.lastIndexOf('\n') + 1);
    if (piece.isEmpty()) break;
    f.write(piece);
    left -= piece.size();
  }
}

}  // namespace

BENCH("import: 200,000-product URUN.DAT") {
  BENCH_REQUIRE_SERVER();
  constexpr int kProducts = 200000;
  testsupport::TempDir dir;
  const QString path = dir.file(QStringLiteral("URUN.DAT"));
  testsupport::WriteBytes(path, ProductFile(kProducts));

  testsupport::TestDatabase t;
  auto& c = t.conn();
  c.exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'AB01'), (2, 'AB02'), (3, 'AB03')");
  // The staging's floor: the file by COPY FROM STDIN into one text column.
  c.exec("CREATE UNLOGGED TABLE bare_copy (DATA text)");
  const auto importAs = [&](int type) {
    return bench::secondsOf([&] { exchange::ServerImport(c)(path, type); });
  };
  // The file staged, nothing imported (type 999), in turns with its floor.
  const bench::Pairs staging = bench::alternate(
      3, [&] { exchange::ServerImport(c)(path, 999); },
      [&] { c.exec("TRUNCATE bare_copy"), ClientCopy(c, path, "bare_copy"); },  // the TRUNCATE: a few ms
      {BackendPid(c)});
  const double first = importAs(107);
  const double again = importAs(107);

  const int products = c.query("SELECT count(*) AS n FROM POS_URUN").value(0, "n").toInt();
  const int messages = c.query("SELECT count(*) AS n FROM SERVER_MESSAGE").value(0, "n").toInt();
  if (products != kProducts || messages != 6)
    std::printf("   WRONG RESULT: %d products, %d messages\n", products, messages);

  // The floor: the same 600,000 final rows copied into look-alike tables
  // with the indexes the product tables must carry, in one transaction; and
  // without any index, for the share of index upkeep, which no import of
  // these tables can avoid.
  const QStringList tables = {"POS_URUN", "POS_URUNFIYAT", "POS_BARKOD"};
  const auto copyRows = [&](bool withIndexes) {
    const QString like = withIndexes ? QStringLiteral("INCLUDING DEFAULTS INCLUDING IDENTITY INCLUDING INDEXES")
                                     : QStringLiteral("INCLUDING DEFAULTS INCLUDING IDENTITY");
    for (const QString& table : tables)
      c.exec(QStringLiteral("DROP TABLE IF EXISTS bench_%1; CREATE TABLE bench_%1 (LIKE %1 %2)").arg(table, like));
    return bench::secondsOf([&] {
      c.exec("BEGIN");
      for (const QString& table : tables)
        c.exec(QStringLiteral("INSERT INTO bench_%1 SELECT * FROM %1 ORDER BY ID").arg(table), db::kImportTimeoutSec);
      c.exec("COMMIT");
    });
  };
  // The same file with one byte that code page 1254 leaves undefined: the
  // slower mapping that lets such a byte through.
  const QString stray = dir.file(QStringLiteral("URUN_0x81.DAT"));
  testsupport::WriteBytes(stray, ProductFile(kProducts) + "\x81\r\n");
  const double strayStaging = bench::secondsOf([&] {
    exchange::ServerImport(c)(stray, 999);
  });
  const double rowsBare = copyRows(false);
  const double rowsIndexed = copyRows(true);
  std::printf("   floor, as the server plans it:\n");
  for (const QString& table : tables) {
    const int indexes = c.query(QStringLiteral("SELECT count(*) AS n FROM pg_indexes WHERE tablename = lower('bench_%1')")
                                    .arg(table)).value(0, "n").toInt();
    std::printf("   -- bench_%s (%d indexes)\n", qPrintable(table), indexes);
    const auto plan = c.query(QStringLiteral("EXPLAIN INSERT INTO bench_%1 SELECT * FROM %1 ORDER BY ID").arg(table));
    for (int i = 0; i < plan.size(); ++i) std::printf("   %s\n", qPrintable(plan.rows[i][0].toString()));
  }

  bench::report("import: floor: 600,000 final rows into the 3 tables, 25 indexes", rowsIndexed, "s");
  bench::report("import: the same rows without any index", rowsBare, "s");
  bench::report("import: SP_IMPORT_FILE 107 into empty tables", first, "s");
  bench::report("import: SP_IMPORT_FILE 107 replacing 200,000 products", again, "s");
  bench::report("import: ratio import / floor", first / rowsIndexed, "x");
  bench::report("import: ratio re-import / floor", again / rowsIndexed, "x");
  // The staging's floor: COPY FROM STDIN into one column.
  bench::reportPairs("import: ", "staging alone (type 999)", "its floor", staging);
  bench::report("import: staging alone with one undefined 1254 byte", strayStaging, "s");
}

BENCH("import: staging large files against COPY FROM STDIN") {
  BENCH_REQUIRE_SERVER();
  std::vector<int> sizes = {12};
  if (qEnvironmentVariableIsSet("SELVO_BENCH_LARGE_FILES")) sizes = {12, 125, 377};
  else std::printf("   125 and 377 MB only with SELVO_BENCH_LARGE_FILES=1 (about a minute more)\n");
  std::printf("   floor: COPY t (DATA) FROM STDIN (ENCODING 'WIN1254') of the file's bytes as they are,\n"
              "   t an unlogged table of one text column, as the staging table is unlogged\n");
  testsupport::TempDir dir;
  testsupport::TestDatabase t;
  const QByteArray block = ProductFile(200000);
  const QString path = dir.file(QStringLiteral("URUN.DAT"));
  for (const int mb : sizes) {
    WriteSized(path, block, qint64(mb) * 1000000);
    const double fileMb = QFileInfo(path).size() / 1e6;
    const int runs = mb <= 12 ? 5 : 3;
    bench::Pairs pairs;  // by turns: the floor, then the staging
    std::vector<double> insertTimes;
    Growth floorGrowth, stagingGrowth;
    const auto worse = [](Growth& into, const Growth& g) {
      into.peakMb = std::max(into.peakMb, g.peakMb);
      into.privateMb = std::max(into.privateMb, g.privateMb);
    };
    for (int run = 0; run < runs; ++run) {
      // Each on a connection of its own: a new server process to watch.
      db::Connection floorConn;
      floorConn.open(t.connStr());
      floorConn.exec("DROP TABLE IF EXISTS bare_copy; CREATE UNLOGGED TABLE bare_copy (DATA text)");
      const int floorPid = BackendPid(floorConn);
      worse(floorGrowth, GrowthWhile(floorPid, [&] {
              pairs.floor.push_back(bench::measure([&] { ClientCopy(floorConn, path, "bare_copy"); }, {floorPid}));
            }));
      db::Connection stagingConn;
      stagingConn.open(t.connStr());
      testsupport::WriteBytes(dir.file("TINY.DAT"), "x\n");  // the session's first call, not measured
      exchange::ServerImport(stagingConn)(dir.file("TINY.DAT"), 999);
      const int stagingPid = BackendPid(stagingConn);
      worse(stagingGrowth, GrowthWhile(stagingPid, [&] {
              pairs.measured.push_back(
                  bench::measure([&] { exchange::ServerImport(stagingConn)(path, 999); }, {stagingPid}));
            }));
      // The share no server-side split avoids: the copied lines, already
      // split and converted, inserted row by row into a table like the
      // staging table (COPY writes its rows in batches).
      floorConn.exec("DROP TABLE IF EXISTS bare_lines; CREATE UNLOGGED TABLE bare_lines (LIKE TBL_IMPORT_FILE)");
      insertTimes.push_back(bench::secondsOf([&] {
        floorConn.exec("INSERT INTO bare_lines (LINE_NO, DATA) SELECT 0, DATA FROM bare_copy", db::kImportTimeoutSec);
      }));
      const int copied = floorConn.query("SELECT count(*) AS n FROM bare_copy").value(0, "n").toInt();
      const int staged = stagingConn.query("SELECT count(*) AS n FROM TBL_IMPORT_FILE").value(0, "n").toInt();
      if (copied != staged) std::printf("   WRONG RESULT: %d lines copied, %d staged\n", copied, staged);
    }
    std::vector<double> floorTimes;
    for (const bench::Sample& f : pairs.floor) floorTimes.push_back(f.wall);
    const std::string head = "staging " + std::to_string(mb) + " MB: ";
    bench::reportPairs(head, "staging (type 999)", "floor", pairs, "(target <= 1.5)");
    bench::reportRuns(head + "bound: the same lines INSERTed row by row", insertTimes, "s");
    bench::reportRatios(head + "  ratio bound / floor, by wall", bench::ratiosOf(insertTimes, floorTimes));
    bench::report(head + "server peak RSS growth, floor", floorGrowth.peakMb, "MB");
    bench::report(head + "server peak RSS growth, staging", stagingGrowth.peakMb, "MB");
    bench::report(head + "  as a multiple of the file (target <= 2)", stagingGrowth.peakMb / fileMb, "x");
    bench::report(head + "server private memory growth, floor", floorGrowth.privateMb, "MB");
    bench::report(head + "server private memory growth, staging", stagingGrowth.privateMb, "MB");
  }
}
