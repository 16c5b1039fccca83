// CPU time of an idle data-timer pass: the two clean-up statements, the scan
// of a message folder without message files and the list refresh; the
// one-second wait is left out.
#include "Bench.h"
#include "TestSupport.h"
#include "exchange/DataPass.h"

#include <cstdio>

BENCH("data pass: idle") {
  if (!testsupport::ServerAvailable()) {
    std::printf("   skipped: no test server\n");
    return;
  }
  testsupport::TestDatabase t;
  testsupport::TempDir mesaj, data;
  t.conn().exec("INSERT INTO SERVER_CASHREGISTER (CASHREGISTERNO, REGISTERCODE) VALUES (1, 'AB01'), (2, 'AB02');"
                "SELECT SP_SET_KASA_MESSAGE(7::smallint)");
  exchange::DataPass pass(t.conn());
  pass.waitOneSecond = [] {};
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
  bench::report("data pass: idle, wall time per pass without the wait", wall / kPasses * 1000, "ms");
}
