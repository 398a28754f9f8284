// The window's own work on the GUI thread around a line-art run of the
// 16.8-megapixel photo: reading the dropped photo and making its display copy,
// rendering the returned SVG at the 1600-pixel preview size, and re-tinting
// that render on every move of the outline-tone slider.
#include <opencv2/imgproc.hpp>

#include "bench_util.h"
#include "tessaro/core/pipeline.h"
#include "tessaro/core/render.h"

namespace {

constexpr int PREVIEW_PX = 1600;  // wood-l.webp is square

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

BENCHMARK_MAIN();
