// Helpers shared by the benchmarks: test photo paths and the peak resident
// memory of the process, reported as a counter.
#pragma once

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <cstdio>
#include <fstream>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tessaro/core/paths.h"

namespace tessaro::bench {

// A test photo: in $TESSARO_TESTDATA when set, else in the folder "testdata"
// the build links beside the benchmark.
inline std::string testdata(const std::string& name) {
  const char* env = std::getenv("TESSARO_TESTDATA");
  const std::filesystem::path dir =
      env && *env ? std::filesystem::path(env) : paths::executable_dir() / "testdata";
  return (dir / name).string();
}

// True while a process whose parent is parent runs the program named comm.
inline bool has_child_named(pid_t parent, const std::string& comm) {
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  bool found = false;
  while (dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat("/proc/" + name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
    if (ppid == parent && line.substr(open + 1, close - open - 1) == comm) {
      found = true;
      break;
    }
  }
  closedir(proc);
  return found;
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
