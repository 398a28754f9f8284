// SPDX-License-Identifier: GPL-3.0-or-later
// The colour workspace's own work on the GUI thread with the 16.8-megapixel
// photo and 16 tints.
//
// Each benchmark drives a real MainWindow (offscreen platform) that holds
// wood-l.webp with its outlines, and times every event the GUI thread handles
// during one phase. Its reported time is the longest single GUI-thread step
// of the phase: while a step runs the window cannot repaint or answer the
// user, so each must stay well under 100 ms. Counters: the longest step
// (longest_step_ms), steps_over_100ms, the Qt event type of the longest step
// (longest_event_type; -1 for a call the benchmark makes itself), the same
// three in the GUI thread's CPU time (longest_step_cpu_ms,
// steps_over_100ms_cpu, longest_cpu_event_type: what the step itself cost,
// without the time it waited for a core on a busy machine), the wall time of
// the phase (done_ms) and the process's peak memory (peak_MiB).
//
// Phases: a colour result received and shown (tints switched on, the run,
// then the Tints and the Zones tab brought to the front); the zone-tone
// slider moved by ten key presses with the Zones tab in front (the kept
// boundary mask is re-toned on a worker) until the last tone is shown; tints
// switched off and on again until the new result is shown.
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "gui_bench_util.h"
#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/workers/color_job.h"

namespace {

using tessaro::bench::app;
using tessaro::bench::Clock;
using tessaro::bench::finish_phase;

constexpr int TINTS = 16;

// The window with wood-l.webp loaded, its outlines shown, 16 tints chosen
// and tints still off.
std::unique_ptr<tessaro::MainWindow> wood_window() {
  auto w = tessaro::bench::shown_window();
  w->load_image_path(tessaro::bench::testdata("wood-l.webp").c_str());
  if (!QTest::qWaitFor(
          [&] { return !w->document().photo().empty() && !w->line_art->runner()->busy(); },
          600000)) {
    qFatal("the outlines never came");
  }
  w->tints->spn_n_colors->setValue(TINTS);
  return w;
}

// Handles events until the colour result of the current settings is shown
// and nothing colour-related is running or due.
bool settle_colour(tessaro::MainWindow& w) {
  return QTest::qWaitFor(
      [&] {
        return !w.colors->runner()->busy() && !w.colors->debounce_timer()->isActive() &&
               w.document().colour();
      },
      600000);
}

// Brings the tab whose title is title to the front and lets it paint.
void show_tab(tessaro::MainWindow& w, const QString& title) {
  for (int i = 0; i < w.tabs->count(); ++i) {
    if (w.tabs->tabText(i) == title) w.tabs->setCurrentIndex(i);
  }
  QTest::qWait(50);
}

void start_phase() { app()->reset(); }

// Tints switched on with the Tints tab in front, the run, its result shown,
// then the Zones tab brought to the front.
void BM_ColourGui_ResultWood(benchmark::State& state) {
  auto w = wood_window();
  for (auto _ : state) {
    state.PauseTiming();
    w->tints->chk_color_enable->setChecked(false);
    show_tab(*w, QStringLiteral("Tints"));
    state.ResumeTiming();
    start_phase();
    const auto start = Clock::now();
    app()->timed_step([&] { w->tints->chk_color_enable->setChecked(true); });
    if (!settle_colour(*w)) state.SkipWithError("the tints never came");
    QTest::qWait(50);
    show_tab(*w, QStringLiteral("Zones"));
    finish_phase(state, start);
  }
  tessaro::bench::report_peak_memory(state);
}
BENCHMARK(BM_ColourGui_ResultWood)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// The zone tone moved by ten key presses with the Zones tab in front.
void BM_ColourGui_ZoneToneWood(benchmark::State& state) {
  auto w = wood_window();
  w->tints->chk_color_enable->setChecked(true);
  if (!settle_colour(*w)) state.SkipWithError("the tints never came");
  show_tab(*w, QStringLiteral("Zones"));
  int round = 0;
  for (auto _ : state) {
    start_phase();
    const auto start = Clock::now();
    for (int i = 0; i < 10; ++i) {
      QTest::keyClick(w->sld_zone_grey, (round % 2) ? Qt::Key_PageDown : Qt::Key_PageUp);
      QTest::qWait(1);  // lets each new picture paint
    }
    // Until the picture in the last tone is shown.
    if (!QTest::qWaitFor(
            [&] {
              return !w->colors->zone_tone_runner()->busy() &&
                     w->colors->shown_zone_grey() == w->sld_zone_grey->value();
            },
            60000)) {
      state.SkipWithError("the last tone never came");
    }
    QTest::qWait(50);
    finish_phase(state, start);
    ++round;
  }
  tessaro::bench::report_peak_memory(state);
}
BENCHMARK(BM_ColourGui_ZoneToneWood)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Tints switched off (result, tabs and status cleared) and on again, with
// the Zones tab in front, until the new result is shown.
void BM_ColourGui_SwitchOffOnWood(benchmark::State& state) {
  auto w = wood_window();
  w->tints->chk_color_enable->setChecked(true);
  if (!settle_colour(*w)) state.SkipWithError("the tints never came");
  show_tab(*w, QStringLiteral("Zones"));
  for (auto _ : state) {
    start_phase();
    const auto start = Clock::now();
    app()->timed_step([&] { w->tints->chk_color_enable->setChecked(false); });
    QTest::qWait(50);
    app()->timed_step([&] { w->tints->chk_color_enable->setChecked(true); });
    if (!settle_colour(*w)) state.SkipWithError("the tints never came");
    QTest::qWait(50);
    finish_phase(state, start);
  }
  tessaro::bench::report_peak_memory(state);
}
BENCHMARK(BM_ColourGui_SwitchOffOnWood)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  return tessaro::bench::run_gui_benchmarks(argc, argv, "tessaro-colour-gui-bench");
}
