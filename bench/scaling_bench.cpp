// SPDX-License-Identifier: GPL-3.0-or-later
// How time and peak memory grow with the photo's size, in one table: the
// colour run with 16 tints, and the export of the guide at 170 cm with zone
// boundaries, region numbers, preview and legend, on wood-l.webp scaled to 1,
// 4, 17 and 36 megapixels. The peak is counted afresh from what the inputs
// hold before each step; bytes_per_px is that growth per photo pixel.
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include <opencv2/imgproc.hpp>

#include "bench_util.h"
#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/export/tiled_pdf.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/paneling.h"
#include "tessaro/core/pipeline.h"

namespace {

using namespace tessaro;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The test photo resampled to about mp megapixels (17: the photo as it is).
cv::Mat photo(int mp) {
  const cv::Mat wood = read_image_file(bench::testdata("wood-l.webp"));
  const int side = static_cast<int>(std::lround(std::sqrt(mp * 1e6)));
  if (std::abs(side - wood.cols) < wood.cols / 10) return wood;
  cv::Mat out;
  cv::resize(wood, out, cv::Size(side, side), 0, 0, cv::INTER_AREA);
  return out;
}

ColorRunParams sixteen_tints() {
  ColorRunParams p;
  p.n_colors = 16;
  return p;
}

// Times step once per iteration and sets the counters: wall and CPU seconds,
// the peak above the inputs and that growth per photo pixel.
template <typename Step>
void measure(benchmark::State& state, const cv::Mat& img, Step step) {
  malloc_trim(0);
  const bool fresh_peak = bench::reset_peak_rss();
  const double inputs = bench::rss_mib("VmRSS");
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const double c0 = bench::process_cpu_s();
    step();
    cpu += bench::process_cpu_s() - c0;
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["wall_s"] = seconds / n;
  const double px = static_cast<double>(img.total());
  state.counters["MP"] = px / 1e6;
  state.counters["cpu_s"] = cpu / n;
  if (fresh_peak) {
    const double growth = bench::rss_mib("VmHWM") - inputs;
    state.counters["peak_MiB"] = growth;
    state.counters["bytes_per_px"] = growth * 1048576.0 / px;
  }
}

void BM_ColourRun(benchmark::State& state) {
  const cv::Mat img = photo(static_cast<int>(state.range(0)));
  const Palette palette = builtin_maimeri_acrilico_200ml();
  measure(state, img, [&] {
    const ColorResult r = run_color(img, sixteen_tints(), palette);
    benchmark::DoNotOptimize(r.regions.data());
  });
}

void BM_Export170cm(benchmark::State& state) {
  const cv::Mat img = photo(static_cast<int>(state.range(0)));
  const std::string svg = vectorize(preprocess(img, {}), {});
  const ColorResult colour = run_color(img, sixteen_tints(), builtin_maimeri_acrilico_200ml());
  const PanelLayout layout = compute_layout(img.cols, img.rows, 170.0);
  ExportOptions opt;
  opt.regions = std::make_shared<const std::vector<Region>>(colour.regions);
  opt.qr = std::make_shared<const QuantizeResult>(colour.qr);
  opt.matches = std::make_shared<const MatchList>(colour.matches);
  opt.source_w_px = colour.source_w_px;
  opt.source_h_px = colour.source_h_px;
  opt.draw_numbers = opt.add_legend_page = opt.add_preview_page = true;
  const fs::path pdf = fs::temp_directory_path() / "tessaro-scaling-bench.pdf";
  measure(state, img, [&] { export_tiled_pdf(svg, layout, pdf.string(), opt); });
  state.counters["file_MB"] = static_cast<double>(fs::file_size(pdf)) / 1e6;
  fs::remove(pdf);
}

void photo_sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("MP")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  for (int mp : {1, 4, 17, 36}) b->Arg(mp);
}
BENCHMARK(BM_ColourRun)->Apply(photo_sizes);
BENCHMARK(BM_Export170cm)->Apply(photo_sizes);

}  // namespace

BENCHMARK_MAIN();
