// Helpers shared by the benchmarks: test photo paths and the peak resident
// memory of the process, reported as a counter.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

namespace tessaro::bench {

inline std::string testdata(const std::string& name) {
  return std::string(TESSARO_TESTDATA) + "/" + name;
}

// Peak resident set size of this process so far, in MiB.
inline double peak_rss_mib() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

inline void report_peak_memory(benchmark::State& state) {
  state.counters["peak_MiB"] = benchmark::Counter(peak_rss_mib());
}

// Linux: restarts the process's peak resident set count (VmHWM) from the
// current size, so a benchmark can measure a step after a costly set-up.
// Returns false where that is not possible.
inline bool reset_peak_rss() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

// A size of /proc/self/status in MiB: "VmRSS" now, "VmHWM" the peak since
// the last reset_peak_rss().
inline double rss_mib(const std::string& key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kib = 0;
  const std::string format = key + ": %lf kB";
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, format.c_str(), &kib) == 1) break;
  }
  std::fclose(f);
  return kib / 1024.0;
}

// CPU seconds of every thread of the process so far: on a shared machine the
// wall time depends on the neighbours, this does not.
inline double process_cpu_s() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace tessaro::bench
