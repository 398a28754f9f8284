// SPDX-License-Identifier: GPL-3.0-or-later
// The window's own work on the GUI thread with the 16.8-megapixel photo.
//
// The BM_Gui_* benchmarks drive a real MainWindow (offscreen platform) through
// a drop of wood-l.webp, slider changes and a crop drag, and time every event
// the GUI thread handles until the new outlines are on screen. Their reported
// time is the longest single GUI-thread step of the phase: while a step runs
// the window cannot repaint or answer the user, so each must stay well under
// 100 ms. Counters: steps_over_100ms, the total wall time until the outlines
// are shown (done_ms), and the Qt event type of the longest step
// (longest_event_type; -1 for a call the benchmark makes itself).
//
// The BM_Preview_* benchmarks time the single core steps behind the preview:
// decoding the photo with its display copy, rendering the returned SVG at the
// 1600-pixel preview size, and re-tinting that render for the tone slider.
#include <QApplication>
#include <QEvent>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <opencv2/imgproc.hpp>

#include "gui_bench_util.h"
#include "tessaro/core/pipeline.h"
#include "tessaro/core/render.h"
#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/views/crop_view.h"

namespace {

using tessaro::bench::app;
using tessaro::bench::Clock;
using tessaro::bench::finish_phase;
using tessaro::bench::shown_window;

constexpr int PREVIEW_PX = 1600;  // wood-l.webp is square

// Handles events until the window has the outlines of its current photo and
// crop on screen, and nothing is running.
bool settle(tessaro::MainWindow& w, const std::function<bool()>& extra = {}) {
  return QTest::qWaitFor(
      [&] {
        return !w.document().photo().empty() && !w.loading() && !w.line_art->runner()->busy() &&
               !w.line_art->preview_px().isNull() && !w.line_art->debounce_timer()->isActive() &&
               (!extra || extra());
      },
      600000);
}

// A drop of the photo on the Source view, until its outlines are shown.
void BM_Gui_LoadWood(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = shown_window();
    state.ResumeTiming();
    app()->reset();
    const auto start = Clock::now();
    app()->timed_step([&] { w->load_image_path(tessaro::bench::testdata("wood-l.webp").c_str()); });
    if (!settle(*w)) state.SkipWithError("the outlines never came");
    finish_phase(state, start);
  }
  tessaro::bench::report_peak_memory(state);
}
BENCHMARK(BM_Gui_LoadWood)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The outline tone moved by ten key presses (a re-tint each), then the
// threshold moved (a debounced line-art run and its result).
void BM_Gui_SliderWood(benchmark::State& state) {
  auto w = shown_window();
  w->load_image_path(tessaro::bench::testdata("wood-l.webp").c_str());
  if (!settle(*w)) state.SkipWithError("the outlines never came");
  int round = 0;
  for (auto _ : state) {
    app()->reset();
    const auto start = Clock::now();
    for (int i = 0; i < 10; ++i) {
      QTest::keyClick(w->sld_outline_grey, (round % 2) ? Qt::Key_Down : Qt::Key_Up);
    }
    const std::string old_svg = w->document().outlines().svg;
    QTest::keyClick(w->outline->sld_threshold, (round % 2) ? Qt::Key_PageDown : Qt::Key_PageUp);
    if (!settle(*w, [&] { return w->document().outlines().svg != old_svg; }))
      state.SkipWithError("no new outlines");
    finish_phase(state, start);
    ++round;
  }
  tessaro::bench::report_peak_memory(state);
}
BENCHMARK(BM_Gui_SliderWood)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The crop's left side dragged to a quarter of the photo and released, until
// the outlines of the new crop are shown.
void BM_Gui_CropReleaseWood(benchmark::State& state) {
  auto w = shown_window();
  w->load_image_path(tessaro::bench::testdata("wood-l.webp").c_str());
  if (!settle(*w)) state.SkipWithError("the outlines never came");
  tessaro::CropView* view = w->view_src;
  w->tabs->setCurrentWidget(view);
  QTest::qWait(50);
  int round = 0;
  for (auto _ : state) {
    const double from_x = view->crop_rect().left() + 2;
    const double to_x = (round % 2) ? 0.0 : 1024.0;
    const double mid_y = view->crop_rect().center().y();
    const QPoint press = view->mapFromScene(QPointF(from_x, mid_y));
    const QPoint release = view->mapFromScene(QPointF(to_x, mid_y));
    app()->reset();
    const auto start = Clock::now();
    const std::string old_svg = w->document().outlines().svg;
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(view->viewport(), (press + release) / 2);
    QTest::mouseMove(view->viewport(), release);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, release);
    if (w->document().crop()->left() == static_cast<int>(from_x - 2)) {
      state.SkipWithError("the drag did not move the crop");
      break;
    }
    if (!settle(*w, [&] { return w->document().outlines().svg != old_svg; }))
      state.SkipWithError("no new outlines");
    finish_phase(state, start);
    ++round;
  }
  tessaro::bench::report_peak_memory(state);
}
BENCHMARK(BM_Gui_CropReleaseWood)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

const std::string& wood_svg() {
  static const std::string svg = [] {
    const cv::Mat img = tessaro::load_image(tessaro::bench::testdata("wood-l.webp"));
    return tessaro::process(img, tessaro::PipelineParams{}).second;
  }();
  return svg;
}

void BM_Preview_LoadWoodForDisplay(benchmark::State& state) {
  for (auto _ : state) {
    const cv::Mat img = tessaro::load_image(tessaro::bench::testdata("wood-l.webp"));
    cv::Mat rgb;
    cv::cvtColor(img, rgb, cv::COLOR_BGR2RGB);
    benchmark::DoNotOptimize(rgb.data);
  }
  tessaro::bench::report_peak_memory(state);
}
BENCHMARK(BM_Preview_LoadWoodForDisplay)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_Preview_RenderWoodSvg(benchmark::State& state) {
  const std::string& svg = wood_svg();
  for (auto _ : state) {
    cv::Mat rgba = tessaro::render_svg_to_rgba(svg, PREVIEW_PX, PREVIEW_PX);
    benchmark::DoNotOptimize(rgba.data);
  }
  state.counters["svg_MB"] = static_cast<double>(svg.size()) / 1e6;
  tessaro::bench::report_peak_memory(state);
}
BENCHMARK(BM_Preview_RenderWoodSvg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Preview_TintWood(benchmark::State& state) {
  const cv::Mat rgba = tessaro::render_svg_to_rgba(wood_svg(), PREVIEW_PX, PREVIEW_PX);
  int grey = 0;
  for (auto _ : state) {
    cv::Mat tinted = tessaro::tint_svg_render(rgba, (grey = (grey + 37) % 256));
    benchmark::DoNotOptimize(tinted.data);
  }
  tessaro::bench::report_peak_memory(state);
}
BENCHMARK(BM_Preview_TintWood)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  return tessaro::bench::run_gui_benchmarks(argc, argv, "tessaro-preview-bench");
}
