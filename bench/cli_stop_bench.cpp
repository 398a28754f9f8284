// SPDX-License-Identifier: GPL-3.0-or-later
// How soon tessaro-cli stops when Ctrl+C arrives while potrace traces the
// 16.8-megapixel photo: the time from SIGINT to the process's exit.
//
// Each iteration starts tessaro-cli on wood-l.webp with a PDF target in a
// scratch folder, waits until its potrace child has been running for 100 ms,
// sends SIGINT and waits for the exit. Its time is that stop alone. (On the
// default settings potrace traces this photo in about a second, so the signal
// comes early in the trace.) Counters: stopped_by_signal (2: the program ended
// itself by SIGINT, which a shell reports as status 130; 0 when it exited)
// and files_left in the scratch folder (0: neither the PDF nor a temporary
// file).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using tessaro::bench::has_child_named;

void BM_CliStop_WhileTracingWood(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "tessaro-cli-stop-bench";
  const std::string photo = tessaro::bench::testdata("wood-l.webp");
  int status = 0;
  size_t files_left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string pdf = (dir / "guide.pdf").string();
    const std::string config = (dir.parent_path() / "tessaro-cli-stop-bench-config").string();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const pid_t pid = tessaro::bench::spawn_program({TESSARO_CLI_EXE, photo, "--pdf", pdf}, true);
    if (pid < 0) {
      state.SkipWithError("tessaro-cli could not be started");
      break;
    }
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while (!has_child_named(pid, "potrace") && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!has_child_named(pid, "potrace")) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      state.SkipWithError("potrace was not running at the moment of the signal");
      break;
    }
    state.ResumeTiming();
    const auto start = Clock::now();
    kill(pid, SIGINT);
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    files_left =
        static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }
  state.counters["stopped_by_signal"] = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  state.counters["files_left"] = static_cast<double>(files_left);
  fs::remove_all(dir);
}
BENCHMARK(BM_CliStop_WhileTracingWood)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
