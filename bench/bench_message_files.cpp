// A data pass with a 200 MB message file that is not pending beside a small
// pending one: only the big file's head may be read, so the pass takes about
// as long and as much memory as without it.
#include "Bench.h"
#include "TestSupport.h"
#include "exchange/DataPass.h"
#include "exchange/MessageFiles.h"

#include <QFile>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <cstdio>

namespace {

long statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string k;
  long v = 0;
  while (in >> k)
    if (k == key) {
      in >> v;
      return v;
    }
  return 0;
}

// Starts a new peak of the resident memory (VmHWM) from the current size.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

BENCH("data pass: 200 MB message file not pending beside a pending one") {
  BENCH_REQUIRE_SERVER();
  testsupport::TestDatabase t;
  testsupport::TempDir mesaj, data;
  t.conn().exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'AB01'), (2, 'AB02')");
  {
    QFile big(mesaj.file(QStringLiteral("MESAJ.0")));
    if (!big.open(QIODevice::WriteOnly)) return;
    big.write("999\r\n");
    const QByteArray line = QByteArray(98, 'x') + "\r\n";
    for (int i = 0; i < 2'000'000; ++i) big.write(line);  // 200 MB
  }
  testsupport::WriteBytes(data.file(QStringLiteral("DOVIZKUR.DAT")), "USD      000350000\r\n");
  exchange::MessageFileProblems problems;
  exchange::DataPass pass(t.conn());
  pass.messageProblems = &problems;
  QString aktifMesajNo;
  const exchange::DataFolders folders{mesaj.path(), data.path()};

  const auto timedPass = [&] {
    testsupport::WriteBytes(mesaj.file(QStringLiteral("MESAJ.1")), "110\r\n");
    resetPeakMemory();
    const long rss0 = statusKb("VmRSS:");
    const double wall = bench::secondsOf([&] { pass.Run(folders, aktifMesajNo); });
    std::printf("   peak resident memory during the pass: %.1f MB (%.1f MB before it)\n",
                statusKb("VmHWM:") / 1024.0, rss0 / 1024.0);
    return std::pair{wall, (statusKb("VmHWM:") - rss0) / 1024.0};
  };
  timedPass();  // warm-up: procedure lookup, caches
  const auto [with, withMb] = timedPass();
  QFile::remove(mesaj.file(QStringLiteral("MESAJ.0")));
  const auto [without, withoutMb] = timedPass();
  bench::report("data pass: with the 200 MB file, wall without the wait", with * 1000, "ms");
  bench::report("data pass: with the 200 MB file, peak memory added", withMb, "MB");
  bench::report("data pass: without it, wall without the wait", without * 1000, "ms");
  bench::report("data pass: without it, peak memory added", withoutMb, "MB");
}

BENCH("message files: marking a 100 KB message file") {
  testsupport::TempDir mesaj;
  QByteArray content = "108\r\n";
  while (content.size() < 100 * 1024) content += "partner line " + QByteArray::number(content.size()) + "\r\n";
  testsupport::WriteBytes(mesaj.file(QStringLiteral("MESAJ.1")), content);
  constexpr int kMarks = 200;
  const auto marking = [&] {
    for (int i = 0; i < kMarks; ++i) exchange::MarkMessageFiles(mesaj.path(), exchange::kCari, QStringLiteral("..."));
  };
  // The floor: the same bytes written beside the file and renamed over it.
  const QString path = mesaj.file(QStringLiteral("MESAJ.2"));
  const QByteArray marked = content + "200000000000000\r\n";
  const auto floor = [&] {
    for (int i = 0; i < kMarks; ++i) {
      QFile f(path + QStringLiteral(".tmp"));
      if (!f.open(QIODevice::WriteOnly)) return;
      f.write(marked);
      f.flush();
      ::fsync(f.handle());
      f.close();
      ::rename(QFile::encodeName(path + QStringLiteral(".tmp")).constData(), QFile::encodeName(path).constData());
    }
  };
  // A marking: scan, write beside, keep, rename, merge; the floor: write
  // beside and rename alone.
  bench::reportPairs("message files: ", "marking", "floor", bench::alternate(5, marking, floor), "", "ms",
                     1000.0 / kMarks);
}

// What the folder scan costs a pass that finds nothing pending: the message
// folder listed (and what a killed marking left looked for), names checked,
// heads read. Read by the folder's bytes, with no name pattern built per
// pass.
BENCH("message files: scan of a folder with nothing pending") {
  testsupport::TempDir mesaj;
  for (int i = 0; i < 20; ++i) testsupport::WriteBytes(mesaj.file(QString("BASKA.%1").arg(i)), "108\r\n");
  testsupport::WriteBytes(mesaj.file("MESAJ.1"), "999\r\n");
  constexpr int kScans = 20000;
  QString code;
  const double cpu0 = bench::cpuSeconds();
  const double wall = bench::secondsOf([&] {
    for (int i = 0; i < kScans; ++i) exchange::FindMessageKind(mesaj.path(), code);
  });
  bench::report("message files: idle scan of 22 entries, CPU per scan", (bench::cpuSeconds() - cpu0) / kScans * 1e6,
                "us");
  bench::report("message files: idle scan of 22 entries, wall time per scan", wall / kScans * 1e6, "us");
}
