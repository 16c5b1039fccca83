// How long a partner that keeps a message file open for reading holds up its
// marking: the marking copies what a writer may still add until nobody has
// the old file open, and leaves a reader that adds nothing after 50 ms of
// quiet; at most after 3 s, the wait a writer may take.
#include "Bench.h"
#include "TestSupport.h"
#include "exchange/MessageFiles.h"

#include <QFile>
#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
#include <vector>

BENCH("message files: marking a file a reader keeps open") {
  testsupport::TempDir mesaj;
  const QString path = mesaj.file(QStringLiteral("MESAJ.1"));
  constexpr int kRuns = 15;
  std::vector<double> held, free;
  for (int i = 0; i < kRuns; ++i) {
    for (auto* times : {&held, &free}) {
      testsupport::WriteBytes(path, "108\r\n");
      const int reader = times == &held ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC) : -1;
      times->push_back(bench::secondsOf([&] {
        exchange::MarkMessageFiles(mesaj.path(), exchange::kCari, QStringLiteral("..."));
      }));
      if (reader >= 0) ::close(reader);
    }
  }
  double load = -1;
  std::ifstream("/proc/loadavg") >> load;
  const auto minAndMedian = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return std::pair{v.front() * 1000, v[v.size() / 2] * 1000};
  };
  const auto [heldMin, heldMedian] = minAndMedian(held);
  const auto [freeMin, freeMedian] = minAndMedian(free);
  std::printf("   load average %.2f, %d runs each\n", load, kRuns);
  bench::report("message files: a reader keeps it open, min", heldMin, "ms");
  bench::report("message files: a reader keeps it open, median", heldMedian, "ms");
  bench::report("message files: nobody has it open, min", freeMin, "ms");
  bench::report("message files: nobody has it open, median", freeMedian, "ms");
  bench::report("message files: the most a writer may hold it", 3000, "ms");
}
