// The data timer pass: CPU of an idle pass (alone, and with the real main
// window, whose list and status line must not be redrawn when nothing
// changed), what the running program spends between its passes (the
// settings read on every pass among it), and a 200,000-product import run the previous way (the whole
// pass on the GUI thread) against the worker: its time, and the GUI
// thread's longest stall meanwhile; the GUI thread's longest pause while an
// import waits for a table another session holds, against its idle loop.
#include "Bench.h"
#include "TestSupport.h"
#include "dmMain.h"
#include "exchange/DataPass.h"
#include "platform/IniFile.h"
#include "platform/TextFile1254.h"
#include "settings/SettingsStore.h"
#include "untGeneral.h"
#include "untMain.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// CPU seconds of the calling thread so far.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Runs the event loop for ms milliseconds.
void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the window's event loop until its data pass has ended.
void RunPass(TfrmMain& w) {
  QEventLoop loop;
  QObject::connect(&w, &TfrmMain::DataPassEnded, &loop, [&] {
    if (!w.DataPassBusy()) loop.quit();
  });
  w.tmrDataTimer();
  if (w.DataPassBusy()) loop.exec();
  w.tmrData->stop();
}

// The main window over a database, with its folders in the settings file.
struct Window {
  testsupport::TempDir appDir;
  TdmdPrj dataModule;
  TfrmMain* window = nullptr;
  Window(const QString& connStr, const QString& mesaj, const QString& data) {
    SetApplicationFolder(appDir.path());
    WriteIniValue("DB", "PATHMESAJ", mesaj);
    WriteIniValue("DB", "PATHDATA", data);
    WriteIniValue("DB", "HRTIME", "0");
    dmdPrj = &dataModule;
    dataModule.ConnDB.open(connStr);
    window = new TfrmMain();
    window->show();
    window->tmrData->stop();
  }
  ~Window() {
    CanCloseMain = true;
    delete window;
    CanCloseMain = false;
    dmdPrj = nullptr;
    SetApplicationFolder(QString());
  }
};

// The longest pause between two ticks of a 5 ms timer while the event loop
// runs for `ms`.
qint64 LongestPauseDuring(int ms) {
  QEventLoop loop;
  QElapsedTimer gap;
  qint64 longest = 0;
  QTimer tick;
  tick.setInterval(5);
  QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  gap.start();
  tick.start();
  loop.exec();
  return std::max(longest, gap.elapsed());
}

QByteArray ProductLine(int plu) {
  return "0" + QByteArray::number(plu).rightJustified(6, '0') +
         QByteArray::number(8690000000000LL + plu).leftJustified(20) +
         ("URUN " + QByteArray::number(plu)).leftJustified(20) + "000002550" + "01" + "AD  " + "H";
}

}  // namespace

BENCH("data pass: idle") {
  BENCH_REQUIRE_SERVER();
  testsupport::TestDatabase t;
  testsupport::TempDir mesaj, data;
  t.conn().exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'AB01'), (2, 'AB02');"
                "SELECT SP_SET_KASA_MESSAGE(7::smallint)");
  exchange::DataPass pass(t.conn());
  pass.refreshMessageList = [&] { t.conn().callProc(QStringLiteral("SP_MESAJ_DURUM_LIST")); };
  QString aktifMesajNo;
  const exchange::DataFolders folders{mesaj.path(), data.path()};
  pass.Run(folders, aktifMesajNo);  // warm-up: procedure lookup, statement timeout

  constexpr int kPasses = 200;
  const double cpu0 = bench::cpuSeconds();
  const double wall = bench::secondsOf([&] {
    for (int i = 0; i < kPasses; ++i) pass.Run(folders, aktifMesajNo);
  });
  const double cpu = bench::cpuSeconds() - cpu0;
  bench::report("data pass: idle, CPU per pass (target < 5)", cpu / kPasses * 1000, "ms");
  bench::report("data pass: idle, wall time per pass", wall / kPasses * 1000, "ms");

  // The running program: the pass on its worker, the list and the status
  // line of a real (offscreen) window.
  Window w(t.connStr(), mesaj.path(), data.path());
  RunPass(*w.window);
  RunPass(*w.window);
  const double wcpu0 = bench::cpuSeconds();
  for (int i = 0; i < kPasses; ++i) RunPass(*w.window);
  const double wcpu = bench::cpuSeconds() - wcpu0;
  bench::report("data pass: idle with the main window, CPU per pass (target < 1)", wcpu / kPasses * 1000, "ms");
}

// The program as it runs: the data timer at its own period, so the figures
// hold what is spent between passes as well as in them. Before the settings
// were kept in memory each pass read and decoded the settings file twice on
// the GUI thread.
BENCH("data pass: idle, the running program between passes") {
  BENCH_REQUIRE_SERVER();
  testsupport::TestDatabase t;
  testsupport::TempDir mesaj, data;
  t.conn().exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'AB01'), (2, 'AB02')");
  Window w(t.connStr(), mesaj.path(), data.path());
  // The rest of a shop's settings file.
  ini::writeValues(SettingsFilePath(), QStringLiteral("DB"),
                   {{QStringLiteral("CONNSTR"), QStringLiteral("Provider=SQLOLEDB.1;Password=gizli;Persist Security "
                                                               "Info=True;User ID=sa;Initial Catalog=TELMA_VTB;Data "
                                                               "Source=192.168.1.5,1433")},
                    {QStringLiteral("USERCODE"), QStringLiteral("KASA")},
                    {QStringLiteral("PATHHAREKET"), QStringLiteral("/veri/hareket")},
                    {QStringLiteral("IADEHR"), QStringLiteral("0")},
                    {QStringLiteral("AYARLAR"), QStringLiteral("0")},
                    {QStringLiteral("YMKKREDINO"), QStringLiteral("3")},
                    {QStringLiteral("OTURUMKODU"), QStringLiteral("0")}});
  RunPass(*w.window);  // the worker connects

  // One settings read: from memory now, against the file read and decoded
  // (what each read cost before).
  constexpr int kReads = 2000;
  RunFor(3500);  // the settings file just written settles
  const qint64 decoded0 = ini::fileReads();
  const double cached = bench::secondsOf([] {
    for (int i = 0; i < kReads; ++i) (void)settings::PathData();
  });
  const qint64 decodedInLoop = ini::fileReads() - decoded0;
  const double decoded = bench::secondsOf([] {
    for (int i = 0; i < kReads; ++i) (void)textfile::readLines(SettingsFilePath());
  });
  bench::report("settings read: one key, now", cached / kReads * 1e6, "us");
  bench::report("settings read: the file read and decoded (each read before)", decoded / kReads * 1e6, "us");
  bench::report("settings read: file decodes in those reads now", double(decodedInLoop), "");

  constexpr int kSeconds = 6;
  const qint64 reads0 = ini::fileReads();
  const double gui0 = threadCpuSeconds(), cpu0 = bench::cpuSeconds();
  w.window->tmrData->start();
  RunFor(kSeconds * 1000);
  w.window->tmrData->stop();
  const double gui = threadCpuSeconds() - gui0, cpu = bench::cpuSeconds() - cpu0;
  const qint64 reads = ini::fileReads() - reads0;
  if (w.window->DataPassBusy()) {
    QEventLoop loop;
    QObject::connect(w.window, &TfrmMain::DataPassEnded, &loop, [&] {
      if (!w.window->DataPassBusy()) loop.quit();
    });
    loop.exec();
  }
  w.window->tmrData->stop();
  bench::report("running program: GUI thread CPU per second", gui / kSeconds * 1000, "ms");
  bench::report("running program: process CPU per second (passes included)", cpu / kSeconds * 1000, "ms");
  bench::report("running program: settings file decodes per second (was 2)", double(reads) / kSeconds, "");
}

BENCH("data pass: 200,000 products") {
  BENCH_REQUIRE_SERVER();
  testsupport::TestDatabase t;
  testsupport::TempDir mesaj, data;
  t.conn().exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'AB01'), (2, 'AB02')");
  {
    QByteArray urun;
    urun.reserve(200000 * 64);
    for (int i = 1; i <= 200000; ++i) urun += ProductLine(i) + "\r\n";
    testsupport::WriteBytes(data.file(QStringLiteral("URUN.DAT")), urun);
  }
  const QString mesajFile = mesaj.file(QStringLiteral("MESAJ.1"));
  const exchange::DataFolders folders{mesaj.path(), data.path()};

  // The previous design: the whole pass on the GUI thread, which does not
  // answer until it has ended.
  testsupport::WriteBytes(mesajFile, "107\r\n");
  QString aktifMesajNo;
  exchange::DataPass pass(t.conn());
  QString result;
  const double before = bench::secondsOf([&] { result = pass.Run(folders, aktifMesajNo).resultText; });
  if (!result.isEmpty()) std::printf("   import failed: %s\n", result.toUtf8().constData());

  // Now: the pass on the worker while a 5 ms timer ticks on the GUI thread.
  testsupport::WriteBytes(mesajFile, "107\r\n");
  Window w(t.connStr(), mesaj.path(), data.path());
  RunPass(*w.window);  // warm-up with no message: the worker connects
  testsupport::WriteBytes(mesajFile, "107\r\n");
  QElapsedTimer gap;
  qint64 longest = 0;
  QTimer tick;
  tick.setInterval(5);
  QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
  gap.start();
  tick.start();
  const double after = bench::secondsOf([&] { RunPass(*w.window); });
  tick.stop();
  longest = std::max(longest, gap.elapsed());
  if (w.window->StatusText() != exchange::kDoneText)
    std::printf("   import failed: %s\n", w.window->StatusText().toUtf8().constData());

  bench::report("data pass: 200,000 products, GUI thread's longest stall before", before * 1000, "ms");
  bench::report("data pass: 200,000 products, GUI thread's longest stall now (target < 50)", double(longest),
                "ms");
  bench::report("data pass: 200,000 products, import time before", before, "s");
  bench::report("data pass: 200,000 products, import time now", after, "s");
  bench::report("data pass: 200,000 products, now / before (target <= 1.05)", after / before, "x");
}

BENCH("data pass: GUI thread while an import waits for a held table") {
  BENCH_REQUIRE_SERVER();
  testsupport::TestDatabase t;
  testsupport::TempDir mesaj, data;
  Window w(t.connStr(), mesaj.path(), data.path());
  RunPass(*w.window);  // the worker connects
  const qint64 idle = LongestPauseDuring(3000);
  db::Connection holder;
  holder.open(t.connStr());
  holder.exec(QStringLiteral("BEGIN; LOCK TABLE POS_DOVIZ IN ACCESS EXCLUSIVE MODE"));
  testsupport::WriteBytes(data.file(QStringLiteral("DOVIZKUR.DAT")), "USD      000350000\r\n");
  testsupport::WriteBytes(mesaj.file(QStringLiteral("MESAJ.1")), "110\r\n");
  QEventLoop ended;
  QObject::connect(w.window, &TfrmMain::DataPassEnded, &ended, [&] {
    if (!w.window->DataPassBusy()) ended.quit();
  });
  w.window->tmrDataTimer();
  const qint64 held = LongestPauseDuring(3000);
  const bool waited = w.window->DataPassBusy();
  holder.exec(QStringLiteral("COMMIT"));
  if (w.window->DataPassBusy()) ended.exec();
  w.window->tmrData->stop();
  if (!waited) std::printf("   the import did not wait for the table\n");
  bench::report("data pass: GUI thread's longest pause, idle loop for 3 s", double(idle), "ms");
  bench::report("data pass: GUI thread's longest pause, 3 s of an import waiting (target < 100)", double(held),
                "ms");
}
