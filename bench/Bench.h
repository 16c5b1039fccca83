#pragma once
// A small benchmark registry: each bench_*.cpp registers its benchmarks with
// BENCH(name); the program runs them in name order (or those named on the
// command line) and each prints its own figures.
//
// The machine is shared: a figure alone says little. A measurement is run
// several times, alternating with its floor (bench::alternate), and printed
// as the minimum and the median of wall time and of CPU time, this process's
// and the server processes' it names; every ratio is printed with the
// machine's load at that moment (bench::loadText).
#include <QString>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

using Fn = std::function<void()>;
std::map<std::string, Fn>& registry();

struct Register {
  Register(const char* name, Fn fn) { registry()[name] = std::move(fn); }
};

// Wall-clock seconds of one run of fn.
double secondsOf(const Fn& fn);
// CPU seconds (user + system) of this process so far, all its threads.
double cpuSeconds();
// CPU seconds a process of this machine (a server process: the bench's
// server runs here) has run so far; -1 when it cannot be read.
double processCpuSeconds(qint64 pid);
// "load 5.21 4.80 3.10 on 8 CPUs": the load averages of /proc/loadavg.
std::string loadText();
// Prints "name: value unit"; a ratio (unit "x") is followed by the load.
void report(const std::string& name, double value, const std::string& unit);

double minOf(const std::vector<double>& v);
double medianOf(std::vector<double> v);

// One run of work: wall seconds, this process's CPU seconds, and the CPU
// seconds of the server processes named (-1 when none was named or one
// could not be read).
struct Sample {
  double wall = 0;
  double cpu = 0;
  double serverCpu = -1;
  // This process's and the servers' CPU together.
  double allCpu() const { return cpu + (serverCpu > 0 ? serverCpu : 0); }
};
Sample measure(const Fn& fn, const std::vector<qint64>& serverPids = {});

// A measurement and its floor, run `pairs` times in turns (floor first), so
// a busy moment of the machine weighs on both alike.
struct Pairs {
  std::vector<Sample> measured, floor;
};
Pairs alternate(int pairs, const Fn& measured, const Fn& floor, const std::vector<qint64>& serverPids = {});

// Prints the minimum and median of values (one per run), scaled, with the
// number of runs: "name  min X  median Y unit (n runs)".
void reportRuns(const std::string& name, const std::vector<double>& values, const std::string& unit,
                double scale = 1);
// Prints the minimum and median of ratios (one per pair) and the load.
void reportRatios(const std::string& name, const std::vector<double>& ratios);
// The wall, CPU and server CPU of both sides of `pairs` (per run, scaled:
// 1000 / n for milliseconds per item), then the ratio measured / floor of
// each pair by wall time and by CPU (this process and the servers). Lines
// start with head; note follows the ratios' names ("(target <= 1.5)").
void reportPairs(const std::string& head, const std::string& measured, const std::string& floor,
                 const Pairs& pairs, const std::string& note = "", const std::string& unit = "s", double scale = 1);
// Ratio of each pair: measured[i] / floor[i].
std::vector<double> ratiosOf(const std::vector<double>& measured, const std::vector<double>& floor);

}  // namespace bench

// Ends a benchmark that needs the test server when there is none (the file
// includes TestSupport.h).
#define BENCH_REQUIRE_SERVER()                          \
  do {                                                  \
    if (!testsupport::ServerAvailable()) {              \
      std::printf("   skipped: no test server\n");      \
      return;                                           \
    }                                                   \
  } while (0)

#define BENCH_CONCAT2(a, b) a##b
#define BENCH_CONCAT(a, b) BENCH_CONCAT2(a, b)
#define BENCH(name)                                                              \
  static void BENCH_CONCAT(bench_fn_, __LINE__)();                               \
  static bench::Register BENCH_CONCAT(bench_reg_, __LINE__)(name, &BENCH_CONCAT(bench_fn_, __LINE__)); \
  static void BENCH_CONCAT(bench_fn_, __LINE__)()
