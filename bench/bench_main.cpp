#include "Bench.h"

#include <QApplication>
#include <QString>
#include <cstdio>
#include <sys/resource.h>

namespace bench {

std::map<std::string, Fn>& registry() {
  static std::map<std::string, Fn> r;
  return r;
}

double secondsOf(const Fn& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void report(const std::string& name, double value, const std::string& unit) {
  std::printf("%-60s %12.3f %s\n", name.c_str(), value, unit.c_str());
  std::fflush(stdout);
}

}  // namespace bench

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int failures = 0;
  for (const auto& [name, fn] : bench::registry()) {
    bool wanted = argc < 2;
    // A bench is picked by any part of its name, without regard to case.
    for (int i = 1; i < argc; ++i)
      wanted |= QString::fromStdString(name).contains(QString::fromLocal8Bit(argv[i]), Qt::CaseInsensitive);
    if (!wanted) continue;
    std::printf("== %s\n", name.c_str());
    try {
      fn();
    } catch (const std::exception& e) {
      std::printf("   FAILED: %s\n", e.what());
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
