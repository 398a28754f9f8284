// SPDX-License-Identifier: GPL-3.0-or-later
// Line art on a 16.8-megapixel photo: preprocess then vectorize with the
// initial parameters, as the line-art worker runs them (the subject 60 cm
// high, so specks are dropped at that size), and each mode on its own.
#include <chrono>

#include "bench_util.h"
#include "tessaro/core/pipeline.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const MODES[] = {"drawing", "outline", "edges", "combined"};

void line_art(benchmark::State& state, const tessaro::PipelineParams& params) {
  const cv::Mat img = tessaro::load_image(tessaro::bench::testdata("wood-l.webp"));
  double preprocess_s = 0, vectorize_s = 0;
  size_t svg_bytes = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    cv::Mat mask = tessaro::preprocess(img, params);
    const auto t1 = Clock::now();
    std::string svg = tessaro::vectorize(mask, params);
    const auto t2 = Clock::now();
    preprocess_s += std::chrono::duration<double>(t1 - t0).count();
    vectorize_s += std::chrono::duration<double>(t2 - t1).count();
    svg_bytes = svg.size();
    benchmark::DoNotOptimize(svg);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["preprocess_s"] = preprocess_s / n;
  state.counters["vectorize_s"] = vectorize_s / n;
  state.counters["vectorize_share"] = vectorize_s / (preprocess_s + vectorize_s);
  state.counters["svg_MB"] = static_cast<double>(svg_bytes) / 1e6;
  tessaro::bench::report_peak_memory(state);
}

void BM_LineArt_Wood(benchmark::State& state) {
  tessaro::PipelineParams params;
  params.print_height_mm = 600.0;
  line_art(state, params);
}
BENCHMARK(BM_LineArt_Wood)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_LineArt_Wood_Mode(benchmark::State& state) {
  tessaro::PipelineParams params;
  params.mode = MODES[state.range(0)];
  params.print_height_mm = 600.0;
  state.SetLabel(params.mode);
  line_art(state, params);
}
BENCHMARK(BM_LineArt_Wood_Mode)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
