// How long a partner that keeps a message file open for reading holds up its
// marking: the marking copies what a writer may still add until nobody has
// the old file open, and leaves a reader that adds nothing after 50 ms of
// quiet; at most after 3 s, the wait a writer may take.
#include "Bench.h"
#include "TestSupport.h"
#include "exchange/MessageFiles.h"

#include <QFile>
#include <fcntl.h>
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
  bench::reportRuns("message files: a reader keeps it open", held, "ms", 1000);
  bench::reportRuns("message files: nobody has it open", free, "ms", 1000);
  bench::report("message files: the most a writer may hold it", 3000, "ms");
}
