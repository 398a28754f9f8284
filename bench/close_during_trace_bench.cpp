// SPDX-License-Identifier: GPL-3.0-or-later
// How soon the window is gone when it is closed while potrace traces: the
// time from close() to the end of the window's destruction, which is when
// the program can exit.
//
// potrace now traces even the 16.8-megapixel photo in less time than it
// takes to see it running, so each iteration runs a stand-in potrace that
// would sleep for ten minutes: it opens a window (offscreen platform) on
// wood-l.webp, waits until the stand-in has started, then closes and
// destroys the window. Its time is that close alone: ending and reaping the
// child and joining the workers. Counter: potrace_left (1 when a potrace
// child outlived the window, 0 when it was ended).
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

#include "gui_bench_util.h"
#include "tessaro/core/paths.h"

namespace {

using tessaro::bench::Clock;
using tessaro::bench::has_child_named;

void BM_CloseWindow_WhileTracingWood(benchmark::State& state) {
  QTemporaryDir dir;
  const QString fake = dir.filePath("potrace");
  const QString started = dir.filePath("started");
  QFile script(fake);
  if (!script.open(QIODevice::WriteOnly)) {
    state.SkipWithError("cannot write the stand-in potrace");
    return;
  }
  script.write(QStringLiteral("#!/bin/sh\n: > '%1'\nexec sleep 600\n").arg(started).toUtf8());
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  tessaro::paths::set_potrace_override(fake.toStdString());
  bool potrace_left = false;
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(started);
    auto w = tessaro::bench::shown_window();
    w->load_image_path(tessaro::bench::testdata("wood-l.webp").c_str());
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    while (!QFile::exists(started) && Clock::now() < deadline) QTest::qWait(2);
    if (!QFile::exists(started)) {
      state.SkipWithError("potrace did not start");
      break;
    }
    state.ResumeTiming();
    const auto start = Clock::now();
    w->close();
    w.reset();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    potrace_left =
        potrace_left || has_child_named(getpid(), "potrace") || has_child_named(getpid(), "sleep");
  }
  tessaro::paths::set_potrace_override("");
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
