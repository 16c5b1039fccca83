/*
 * Keeps the benches in a map by name and runs every one, or those whose name contains a
 * command-line argument, printing the load average before and after each. `measure` times a
 * function by wall clock, by this process's CPU and by the CPU of given server processes, read
 * from /proc. `alternate` takes such samples in pairs. The report functions print a value, or the
 * min and median of runs, and the measured / floor ratios pair by pair.
 */
#include "Bench.h"

#include <QApplication>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

namespace bench {

// A function-local static is built on its first call, so it is ready whatever the order of static
// initialization across files; std::map keeps names sorted, so benches run in name order.
std::map<std::string, Fn>& registry() {
  static std::map<std::string, Fn> r;
  return r;
}

double secondsOf(const Fn& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// This clock counts CPU time of all threads of this process.
double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Gives -1 when the file can't be opened or its first field isn't a number, such as after the
// process has ended.
double processCpuSeconds(qint64 pid) {
  // The first field of schedstat: nanoseconds run on a CPU, all threads.
  QFile f(QStringLiteral("/proc/%1/schedstat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  bool ok = false;
  // A line "1234567 890 12" gives 1234567 ns, that is 0.001234567 s.
  const double ns = QString::fromLatin1(f.readAll()).section(u' ', 0, 0).toDouble(&ok);
  return ok ? ns / 1e9 : -1;
}

std::string loadText() {
  QFile f(QStringLiteral("/proc/loadavg"));
  const QStringList avg =
      f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).split(u' ').mid(0, 3) : QStringList();
  return "load " + (avg.size() == 3 ? avg.join(u' ').toStdString() : std::string("unknown")) + " on " +
         std::to_string(std::thread::hardware_concurrency()) + " CPUs";
}

void report(const std::string& name, double value, const std::string& unit) {
  // A ratio line also shows the load average, which the times behind it depend on.
  if (unit == "x")
    std::printf("%-60s %12.3f %s   (%s)\n", name.c_str(), value, unit.c_str(), loadText().c_str());
  else
    std::printf("%-60s %12.3f %s\n", name.c_str(), value, unit.c_str());
  std::fflush(stdout);
}

// An empty list reports 0, as in medianOf.
double minOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // Odd sizes take the middle value; {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

Sample measure(const Fn& fn, const std::vector<qint64>& serverPids) {
  const auto serverCpu = [&] {
    // -1 when no process is watched or any one of them can't be read, so a partial sum is never
    // reported.
    if (serverPids.empty()) return -1.0;
    double sum = 0;
    for (const qint64 pid : serverPids) {
      const double s = processCpuSeconds(pid);
      if (s < 0) return -1.0;
      sum += s;
    }
    return sum;
  };
  Sample s;
  const double cpu0 = cpuSeconds(), server0 = serverCpu();
  s.wall = secondsOf(fn);
  s.cpu = cpuSeconds() - cpu0;
  const double server1 = serverCpu();
  // serverCpu is only set when both readings succeeded.
  if (server0 >= 0 && server1 >= 0) s.serverCpu = server1 - server0;
  return s;
}

Pairs alternate(int pairs, const Fn& measured, const Fn& floor, const std::vector<qint64>& serverPids) {
  Pairs p;
  for (int i = 0; i < pairs; ++i) {
    // Each pair runs the floor first, so the two sides take turns under the same conditions.
    p.floor.push_back(measure(floor, serverPids));
    p.measured.push_back(measure(measured, serverPids));
  }
  return p;
}

void reportRuns(const std::string& name, const std::vector<double>& values, const std::string& unit,
                double scale) {
  std::printf("%-64s min %9.3f  median %9.3f %s (%zu runs)\n", name.c_str(), minOf(values) * scale,
              medianOf(values) * scale, unit.c_str(), values.size());
  std::fflush(stdout);
}

void reportRatios(const std::string& name, const std::vector<double>& ratios) {
  std::printf("%-64s min %9.3f  median %9.3f x   (%s)\n", name.c_str(), minOf(ratios), medianOf(ratios),
              loadText().c_str());
  std::fflush(stdout);
}

std::vector<double> ratiosOf(const std::vector<double>& measured, const std::vector<double>& floor) {
  std::vector<double> r;
  // Pairs by index up to the shorter list; a zero floor is skipped, so there can be fewer ratios
  // than runs.
  for (size_t i = 0; i < std::min(measured.size(), floor.size()); ++i)
    if (floor[i] > 0) r.push_back(measured[i] / floor[i]);
  return r;
}

void reportPairs(const std::string& head, const std::string& measured, const std::string& floor,
                 const Pairs& pairs, const std::string& note, const std::string& unit, double scale) {
  const auto field = [](const std::vector<Sample>& runs, double (*of)(const Sample&)) {
    std::vector<double> v;
    for (const Sample& s : runs) v.push_back(of(s));
    return v;
  };
  const auto wall = [](const Sample& s) { return s.wall; };
  const auto cpu = [](const Sample& s) { return s.cpu; };
  const auto server = [](const Sample& s) { return s.serverCpu; };
  const auto all = [](const Sample& s) { return s.allCpu(); };
  // The server's CPU lines are printed only when the first sample of each side has a reading.
  const bool servers = !pairs.measured.empty() && pairs.measured.front().serverCpu >= 0 &&
                       !pairs.floor.empty() && pairs.floor.front().serverCpu >= 0;
  for (const auto& [side, runs] : {std::pair{&measured, &pairs.measured}, std::pair{&floor, &pairs.floor}}) {
    reportRuns(head + *side + ", wall", field(*runs, wall), unit, scale);
    reportRuns(head + *side + ", CPU of this process", field(*runs, cpu), unit, scale);
    if (servers) reportRuns(head + *side + ", CPU of the server", field(*runs, server), unit, scale);
  }
  const std::string ratio = head + measured + " / " + floor;
  reportRatios(ratio + " by wall " + note, ratiosOf(field(pairs.measured, wall), field(pairs.floor, wall)));
  reportRatios(ratio + (servers ? " by CPU, with the server's " : " by CPU ") + note,
               ratiosOf(field(pairs.measured, all), field(pairs.floor, all)));
}

}  // namespace bench

int main(int argc, char** argv) {
  // The offscreen platform lets QApplication start without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int failures = 0;
  for (const auto& [name, fn] : bench::registry()) {
    // With no arguments every bench runs.
    bool wanted = argc < 2;
    // A bench is picked by any part of its name, without regard to case.
    for (int i = 1; i < argc; ++i)
      wanted |= QString::fromStdString(name).contains(QString::fromLocal8Bit(argv[i]), Qt::CaseInsensitive);
    if (!wanted) continue;
    std::printf("== %s   (%s)\n", name.c_str(), bench::loadText().c_str());
    std::fflush(stdout);
    try {
      fn();
    } catch (const std::exception& e) {
      std::printf("   FAILED: %s\n", e.what());
      ++failures;
    }
    std::printf("   done   (%s)\n", bench::loadText().c_str());
  }
  // The exit status is 1 if any bench threw.
  return failures ? 1 : 0;
}
