// How soon the window is gone when it is closed while potrace traces the
// 16.8-megapixel photo: the time from close() to the end of the window's
// destruction, which is when the program can exit.
//
// Each iteration opens a window (offscreen platform) on wood-l.webp, waits
// until its potrace child has been running for 100 ms, then closes and
// destroys the window. Its time is that close alone. Counter: potrace_left
// (1 when a potrace child outlived the window, 0 when it was ended).
#include <unistd.h>

#include <QTest>
#include <chrono>
#include <thread>

#include "gui_bench_util.h"

namespace {

using tessaro::bench::Clock;
using tessaro::bench::has_child_named;

void BM_CloseWindow_WhileTracingWood(benchmark::State& state) {
  bool potrace_left = false;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = tessaro::bench::shown_window();
    w->load_image_path(tessaro::bench::testdata("wood-l.webp").c_str());
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while (!has_child_named(getpid(), "potrace") && Clock::now() < deadline) {
      QTest::qWait(2);
    }
    QTest::qWait(100);
    if (!has_child_named(getpid(), "potrace")) {
      state.SkipWithError("potrace was not running at the moment of closing");
      break;
    }
    state.ResumeTiming();
    const auto start = Clock::now();
    w->close();
    w.reset();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    potrace_left = potrace_left || has_child_named(getpid(), "potrace");
  }
  state.counters["potrace_left"] = potrace_left ? 1 : 0;
  tessaro::bench::report_peak_memory(state);
}
BENCHMARK(BM_CloseWindow_WhileTracingWood)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return tessaro::bench::run_gui_benchmarks(argc, argv, "tessaro-close-bench-config");
}
