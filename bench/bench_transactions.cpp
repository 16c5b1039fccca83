// The transaction timer at shop scale: 50 registers with 1,000 receipts of
// five lines, a discount and a payment each, today. Prints one timer pass
// (from the tick to the timer running again), a plain SELECT of the same
// rows, their ratio, a second pass with nothing changed, and the longest
// time the GUI thread did not answer during a pass.
#include "../tools/DemoReceipts.h"
#include "Bench.h"
#include "TestSupport.h"
#include "dmMain.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kRegisters = 50;
constexpr int kReceipts = 1000;

struct PassFigures {
  double seconds = 0;
  double longestStallMs = 0;
};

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
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (w.tmrHareket->isActive()) loop.quit();
  });
  check.start(1);
  loop.exec();
  f.seconds = clock.nsecsElapsed() / 1e9;
  f.longestStallMs = std::max(f.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
  return f;
}

// The rows the procedure reads, register by register, fetched whole: either
// the columns the lines are made of, or every column.
double PlainSelect(db::Connection& conn, const QDate& day, bool allColumns) {
  const QString docs = QStringLiteral(
      "FROM BELGE B WHERE upper(rtrim(B.Sicil_No, ' ')) = ? AND B.Tarih >= ? AND B.Tarih < ?::date + 1");
  const QString in = QStringLiteral(" WHERE X.Belge_ID IN (SELECT B.Belge_ID ") + docs + u')';
  auto cols = [&](const char* used) { return QString::fromLatin1(allColumns ? "X.*" : used); };
  return bench::secondsOf([&] {
    long rows = 0;
    for (int k = 1; k <= kRegisters; ++k) {
      const QVariantList binds{QStringLiteral("KASA%1").arg(k, 6, 10, QChar('0')), day, day};
      rows += conn.query("SELECT " + cols("X.ID, X.Belge_ID, X.Tarih, X.Kasiyer_No, X.Belge_No, X.Belge_AltTipi, "
                                          "X.Toplam, X.Musteri_Kart_No, X.Belge_Tipi, X.Iptal, X.Sicil_No") +
                             " FROM BELGE X WHERE X.ID IN (SELECT B.ID " + docs + ")", binds).size();
      rows += conn.query("SELECT " + cols("X.Belge_ID, X.Satir, X.Tip, X.PLUNO, X.Dep_No, X.Adet, X.Tutar, "
                                          "X.Ind_Flag, X.Ind_Miktar, X.Kasiyer_No, X.Bagli_Satir, X.HAREKETID") +
                             " FROM HAREKET X" + in, binds).size();
      rows += conn.query("SELECT " + cols("X.Belge_ID, X.Satir, X.Ind_Flag, X.Ind_Miktar, X.Ind_Tutar, X.ISKONTOID") +
                             " FROM ISKONTO X" + in, binds).size();
      rows += conn.query("SELECT " + cols("X.Belge_ID, X.Satir, X.Tus_No, X.Tutar, X.AcquirerID, X.ODEMEID") +
                             " FROM ODEME X" + in, binds).size();
    }
    if (rows != kRegisters * kReceipts * 8L) throw std::runtime_error("unexpected row count");
  });
}

QMap<QString, QDateTime> Stamps(const QString& folder) {
  QMap<QString, QDateTime> out;
  for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) out[f.fileName()] = f.lastModified();
  return out;
}

}  // namespace

BENCH("transactions: timer pass, 50 registers x 1000 receipts") {
  if (!testsupport::ServerAvailable()) {
    std::printf("   skipped: no test server\n");
    return;
  }
  testsupport::TestDatabase t;
  testsupport::TempDir appDir, hareketDir;
  const QDate today = QDate::currentDate();
  t.conn().exec(QStringLiteral("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) "
                               "SELECT g, 'KASA' || lpad(g::text, 6, '0') FROM generate_series(1, %1) g")
                    .arg(kRegisters));
  InsertDemoReceipts(t.conn(), kRegisters, kReceipts, today, false);
  t.conn().exec("VACUUM ANALYZE");
  SetApplicationFolder(appDir.path());
  WriteIniValue("DB", "PATHHAREKET", hareketDir.path());
  WriteIniValue("DB", "HRTIME", "3600");  // passes are started by hand

  TdmdPrj dataModule;
  dmdPrj = &dataModule;
  dataModule.ConnDB.open(t.connStr());
  auto* w = new TfrmMain();
  w->tmrData->stop();

  const double select = PlainSelect(t.conn(), today, false);
  const double selectAll = PlainSelect(t.conn(), today, true);
  const PassFigures first = TimerPass(*w);
  const auto stamps = Stamps(hareketDir.path());
  const PassFigures second = TimerPass(*w);
  const bool untouched = Stamps(hareketDir.path()) == stamps;

  bench::report("transactions: one timer pass", first.seconds, "s");
  bench::report("transactions: plain SELECT of the same rows, the columns used", select, "s");
  bench::report("transactions: plain SELECT of the same rows, every column", selectAll, "s");
  bench::report("transactions: pass / select (target <= 2)", first.seconds / select, "x");
  bench::report("transactions: second pass, nothing changed", second.seconds, "s");
  bench::report("transactions: second pass / select (target <= 1)", second.seconds / select, "x");
  bench::report("transactions: files written by the second pass (target 0)", untouched ? 0 : 1, "");
  bench::report("transactions: longest GUI-thread stall during a pass (target < 50)",
                std::max(first.longestStallMs, second.longestStallMs), "ms");
  bench::report("transactions: files in the folder", stamps.size(), "");

  CanCloseMain = true;
  delete w;
  CanCloseMain = false;
  dmdPrj = nullptr;
  SetApplicationFolder(QString());
}
