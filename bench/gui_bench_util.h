// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks of the window share: an application that times every
// step of its GUI thread, a window that asks no questions, and the main
// function that runs them on the offscreen platform.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench_util.h"
#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/document.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/presenters/color_presenter.h"
#include "tessaro/gui/presenters/export_presenter.h"
#include "tessaro/gui/presenters/line_art_presenter.h"
#include "tessaro/gui/workers/color_job.h"
#include "tessaro/gui/workers/stage_runner.h"

namespace tessaro::bench {

using Clock = std::chrono::steady_clock;

// CPU time the calling thread has used, in ms.
inline double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Times every event the GUI thread delivers at the outermost level (an event
// sent from inside a handler belongs to that handler's step), both in wall
// time and in the GUI thread's own CPU time: on a machine that others share
// the wall time of a step also holds the time the thread waited for a core,
// the CPU time only the work the step did.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ > 0) {
      const bool r = QApplication::notify(receiver, event);
      --depth_;
      return r;
    }
    const int type = static_cast<int>(event->type());
    const auto start = Clock::now();
    const double cpu_start = thread_cpu_ms();
    const bool r = QApplication::notify(receiver, event);
    --depth_;
    record(std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
           thread_cpu_ms() - cpu_start, type);
    return r;
  }

  // A step the benchmark itself starts on the GUI thread (a direct call).
  void timed_step(const std::function<void()>& step) {
    const auto start = Clock::now();
    const double cpu_start = thread_cpu_ms();
    ++depth_;
    step();
    --depth_;
    record(std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
           thread_cpu_ms() - cpu_start, -1);
  }

  void reset() {
    longest_ms = 0;
    longest_type = 0;
    over_100 = 0;
    longest_cpu_ms = 0;
    longest_cpu_type = 0;
    cpu_over_100 = 0;
  }

  double longest_ms = 0;
  int longest_type = 0;
  int over_100 = 0;
  double longest_cpu_ms = 0;
  int longest_cpu_type = 0;
  int cpu_over_100 = 0;

 private:
  void record(double ms, double cpu_ms, int type) {
    if (ms > 100.0) ++over_100;
    if (ms > longest_ms) {
      longest_ms = ms;
      longest_type = type;
    }
    if (cpu_ms > 100.0) ++cpu_over_100;
    if (cpu_ms > longest_cpu_ms) {
      longest_cpu_ms = cpu_ms;
      longest_cpu_type = type;
    }
  }

  int depth_ = 0;
};

inline TimedApplication* app() {
  return static_cast<TimedApplication*>(QCoreApplication::instance());
}

// Answers nothing: the benchmark asks no questions.
class SilentDialogs : public tessaro::Dialogs {
 public:
  void critical(QWidget*, const QString& title, const QString& text) override {
    qFatal("unexpected error box %s: %s", qPrintable(title), qPrintable(text));
  }
  void warning(QWidget*, const QString&, const QString&) override {}
  void information(QWidget*, const QString&, const QString&) override {}
  bool question(QWidget*, const QString&, const QString&) override { return false; }
  QString save_file_name(QWidget*, const QString&, const QString&, const QString&) override {
    return {};
  }
  QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override {
    return {};
  }
  QColor color(QWidget*, const QColor&, const QString&) override { return {}; }
};

// The window with silent dialogs on a 1280 × 800 screen, shown.
inline std::unique_ptr<tessaro::MainWindow> shown_window() {
  tessaro::MainWindow::Options options;
  options.dialogs = std::make_shared<SilentDialogs>();
  options.available_screen = [] { return std::optional<QSize>(QSize(1280, 800)); };
  auto w = std::make_unique<tessaro::MainWindow>(options);
  w->show();
  QTest::qWait(50);
  return w;
}

// Ends a phase: the benchmark's time is the longest step.
inline void finish_phase(benchmark::State& state, Clock::time_point start) {
  const double done_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  state.SetIterationTime(app()->longest_ms / 1000.0);
  state.counters["longest_step_ms"] = app()->longest_ms;
  state.counters["longest_event_type"] = app()->longest_type;
  state.counters["steps_over_100ms"] = app()->over_100;
  state.counters["longest_step_cpu_ms"] = app()->longest_cpu_ms;
  state.counters["longest_cpu_event_type"] = app()->longest_cpu_type;
  state.counters["steps_over_100ms_cpu"] = app()->cpu_over_100;
  state.counters["done_ms"] = done_ms;
}

// Runs the benchmarks of argv on a TimedApplication. config_name: the
// benchmark's own data folder under the temporary folder, so the user's
// settings play no part.
inline int run_gui_benchmarks(int argc, char** argv, const char* config_name) {
  // The window needs a platform; without a display the offscreen one serves.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::string config = (std::filesystem::temp_directory_path() / config_name).string();
  qputenv("XDG_CONFIG_HOME", config.c_str());
  TimedApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tessaro::bench
