// Helpers shared by the benchmarks: test photo paths and the peak resident
// memory of the process, reported as a counter.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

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

}  // namespace tessaro::bench
