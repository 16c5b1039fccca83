#pragma once
// A small benchmark registry: each bench_*.cpp registers its benchmarks with
// BENCH(name); the program runs them in name order (or those named on the
// command line) and each prints its own figures.
#include <QString>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace bench {

using Fn = std::function<void()>;
std::map<std::string, Fn>& registry();

struct Register {
  Register(const char* name, Fn fn) { registry()[name] = std::move(fn); }
};

// Wall-clock seconds of one run of fn.
double secondsOf(const Fn& fn);
// CPU seconds (user + system) of this process so far.
double cpuSeconds();
// Prints "name: value unit".
void report(const std::string& name, double value, const std::string& unit);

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
