// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the benchmarks: test photo paths and the peak resident
// memory of the process, reported as a counter.
#pragma once

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tessaro/core/image_memory.h"
#include "tessaro/core/paths.h"

extern char** environ;

namespace tessaro::bench {

// Images are kept as the programs keep them, from the start.
inline const bool big_pages_for_images = (use_big_pages_for_images(), true);

// A test photo: in $TESSARO_TESTDATA when set, else in the folder "testdata"
// the build links beside the benchmark.
inline std::string testdata(const std::string& name) {
  const char* env = std::getenv("TESSARO_TESTDATA");
  const std::filesystem::path dir =
      env && *env ? std::filesystem::path(env) : paths::executable_dir() / "testdata";
  return (dir / name).string();
}

// Starts the program args[0] with the arguments after it, its standard
// output (and standard error when quiet_errors) to /dev/null. Its process id,
// or -1 when it could not be started.
inline pid_t spawn_program(std::vector<std::string> args, bool quiet_errors) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet_errors)
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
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

// Process CPU seconds per iteration (all threads), beside the wall time the
// benchmark reports: on a shared machine the wall time depends on the
// neighbours, the CPU time much less.
class CpuClock {
 public:
  CpuClock() : start_(process_cpu_s()) {}
  void report(benchmark::State& state) const {
    state.counters["cpu_s"] = (process_cpu_s() - start_) / static_cast<double>(state.iterations());
  }

 private:
  double start_;
};

}  // namespace tessaro::bench
