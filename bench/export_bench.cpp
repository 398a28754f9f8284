// SPDX-License-Identifier: GPL-3.0-or-later
// The tiled PDF export of the 16.8-megapixel photo with outlines and a
// 16-tint colour result: marks, grid, region numbers, preview and legend, at
// 170 cm (63 sheets) and 600 cm of height, with solid areas printed solid and
// as 0.6 mm outlines; the same with outlines alone; and a generated busy
// picture.
#include <malloc.h>
#include <chrono>

#include <cstdio>
#include <filesystem>

#include "bench_util.h"
#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/export/map_page.h"
#include "tessaro/core/export/master.h"
#include "tessaro/core/export/tiled_pdf.h"
#include "tessaro/core/export/zone_lines.h"
#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/paneling.h"
#include "tessaro/core/pipeline.h"

namespace {

namespace fs = std::filesystem;

using tessaro::bench::process_cpu_s;
using tessaro::bench::reset_peak_rss;
using tessaro::bench::rss_mib;
using Clock = std::chrono::steady_clock;

// Times export_tiled_pdf of svg and reports its CPU time, file size and the
// export's own peak memory.
void time_export(benchmark::State& state, const std::string& svg,
                 const tessaro::PanelLayout& layout, const tessaro::ExportOptions& opt) {
  // The set-up's own peak is not the export's: hand its freed memory back and
  // start the count afresh from what the inputs hold.
  malloc_trim(0);
  const bool fresh_peak = reset_peak_rss();
  state.counters["inputs_MiB"] = rss_mib("VmRSS");
  const fs::path pdf = fs::temp_directory_path() / "tessaro-export-bench.pdf";
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const double c0 = process_cpu_s();
    tessaro::export_tiled_pdf(svg, layout, pdf.string(), opt);
    cpu += process_cpu_s() - c0;
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["wall_s"] = seconds / n;
  state.counters["sheets"] = layout.n_sheets();
  state.counters["cpu_s"] = cpu / n;
  state.counters["s_per_sheet"] = seconds / n / layout.n_sheets();
  state.counters["file_MB"] = static_cast<double>(fs::file_size(pdf)) / 1e6;
  fs::remove(pdf);
  tessaro::bench::report_peak_memory(state);
  if (fresh_peak) state.counters["export_peak_MiB"] = rss_mib("VmHWM");
}

void BM_Export_Wood(benchmark::State& state, double height_cm, double band_mm) {
  const cv::Mat img = tessaro::load_image(tessaro::bench::testdata("wood-l.webp"));
  const std::string svg = tessaro::vectorize(tessaro::preprocess(img, {}), {});
  tessaro::ColorRunParams cp;
  cp.n_colors = 16;
  cp.print_height_mm = height_cm * 10.0;  // regions sized for the print, as the window does
  const tessaro::ColorResult colour =
      tessaro::run_color(img, cp, tessaro::builtin_maimeri_acrilico_200ml());
  const tessaro::PanelLayout layout = tessaro::compute_layout(img.cols, img.rows, height_cm);

  tessaro::ExportOptions opt;
  opt.regions = std::make_shared<const std::vector<tessaro::Region>>(colour.regions);
  opt.qr = std::make_shared<const tessaro::QuantizeResult>(colour.qr);
  opt.matches = std::make_shared<const tessaro::MatchList>(colour.matches);
  opt.source_w_px = colour.source_w_px;
  opt.source_h_px = colour.source_h_px;
  opt.draw_numbers = opt.add_legend_page = opt.add_preview_page = true;
  opt.add_map_page = true;  // as the window exports at first
  opt.grid_spacing_mm = 100.0;
  opt.solid_as_outline_mm = band_mm;

  time_export(state, svg, layout, opt);
}

// The same photo's outlines alone, with the reference grid, as a guide
// without colours; and with the command-line tool's defaults (no grid, the
// 0.6 mm band).
void BM_Export_WoodOutlines(benchmark::State& state, double height_cm, double band_mm,
                            bool grid = true) {
  const cv::Mat img = tessaro::load_image(tessaro::bench::testdata("wood-l.webp"));
  const std::string svg = tessaro::vectorize(tessaro::preprocess(img, {}), {});
  tessaro::ExportOptions opt;
  opt.add_map_page = true;  // as the window and the command-line tool export at first
  if (grid) opt.grid_spacing_mm = 100.0;
  opt.solid_as_outline_mm = band_mm;
  time_export(state, svg, tessaro::compute_layout(img.cols, img.rows, height_cm), opt);
}

// The photo's 16 tints with regions sized for a print of the given height.
tessaro::ColorResult wood_colour(double height_cm) {
  const cv::Mat img = tessaro::load_image(tessaro::bench::testdata("wood-l.webp"));
  tessaro::ColorRunParams cp;
  cp.n_colors = 16;
  cp.print_height_mm = height_cm * 10.0;
  return tessaro::run_color(img, cp, tessaro::builtin_maimeri_acrilico_200ml());
}

// The zone lines of the photo's 16 tints, traced and smoothed for the
// 170 cm and 600 cm masters: the work every guide with tints does before its
// first sheet.
void BM_ZoneLines_Wood(benchmark::State& state, double height_cm) {
  const cv::Mat labels = wood_colour(height_cm).qr.labels;
  const tessaro::PanelLayout layout = tessaro::compute_layout(labels.cols, labels.rows, height_cm);
  const int w = tessaro::master_size_px(layout.target_w_mm);
  const int h = tessaro::master_size_px(layout.target_h_mm);
  const tessaro::bench::CpuClock cpu;
  for (auto _ : state) {
    const tessaro::ZoneLines lines(labels, w, h, tessaro::ZONE_LINE_MM * tessaro::PRINT_PX_PER_MM);
    benchmark::DoNotOptimize(lines.empty());
  }
  cpu.report(state);
  tessaro::bench::report_peak_memory(state);
}
BENCHMARK_CAPTURE(BM_ZoneLines_Wood, 170cm, 170.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ZoneLines_Wood, 600cm, 600.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Drawing the 600 cm master's zone lines, on one thread, a band of theirs at
// a time as the sheets draw them: 2,048 rows across the middle, the whole
// width (about 145 megapixels).
void BM_ZoneLinesDraw_Wood600cm(benchmark::State& state) {
  const cv::Mat labels = wood_colour(600.0).qr.labels;
  const tessaro::PanelLayout layout = tessaro::compute_layout(labels.cols, labels.rows, 600.0);
  const int w = tessaro::master_size_px(layout.target_w_mm);
  const int h = tessaro::master_size_px(layout.target_h_mm);
  const tessaro::ZoneLines lines(labels, w, h, tessaro::ZONE_LINE_MM * tessaro::PRINT_PX_PER_MM);
  const int band = lines.band_rows(), y0 = h / 2 / band * band, rows = 2048;
  cv::Mat cover;
  double covered = 0;
  const tessaro::bench::CpuClock cpu;
  for (auto _ : state) {
    covered = 0;
    for (int y = y0; y < y0 + rows; y += band) {
      lines.draw(0, y, w, band, cover);
      covered += cv::countNonZero(cover);
    }
  }
  cpu.report(state);
  state.counters["Mpx"] = static_cast<double>(w) * rows / 1e6;
  state.counters["covered_Mpx"] = covered / 1e6;
}
// The sheet map's picture of the 16.8 MP photo's outlines: made on the
// calling thread while the others begin on the first row of sheets.
void BM_SheetMapPicture_Wood(benchmark::State& state) {
  const cv::Mat img = tessaro::load_image(tessaro::bench::testdata("wood-l.webp"));
  auto drawing = std::make_shared<const tessaro::OutlineDrawing>(
      tessaro::parse_outline_svg(tessaro::vectorize(tessaro::preprocess(img, {}), {})));
  const tessaro::PanelLayout layout = tessaro::compute_layout(img.cols, img.rows, 170.0);
  size_t bytes = 0;
  const tessaro::bench::CpuClock cpu;
  for (auto _ : state) bytes = tessaro::sheet_map_picture(layout, drawing).data.size();
  cpu.report(state);
  state.counters["picture_kB"] = static_cast<double>(bytes) / 1e3;
}
BENCHMARK(BM_SheetMapPicture_Wood)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK(BM_ZoneLinesDraw_Wood600cm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A generated 4000 x 4000 px picture of ink with 111,000 holes of 2 to 6 px
// on a 12 px grid: its trace holds paths far longer than the 16.8 MP photo's,
// past 32,767 segments. Outlines alone, no grid: every sheet is grey.
void BM_Export_Busy(benchmark::State& state) {
  cv::Mat mask(4000, 4000, CV_8U, cv::Scalar(255));
  for (int y = 4, j = 0; y + 6 < mask.rows; y += 12, ++j) {
    for (int x = 4, i = 0; x + 6 < mask.cols; x += 12, ++i) {
      const int side = 2 + (i * 7 + j * 3) % 5;
      mask(cv::Rect(x, y, side, side)).setTo(0);
    }
  }
  const std::string svg = tessaro::vectorize(mask, {});
  time_export(state, svg, tessaro::compute_layout(mask.cols, mask.rows, 170.0), {});
  state.counters["svg_MB"] = static_cast<double>(svg.size()) / 1e6;
}

BENCHMARK_CAPTURE(BM_Export_Wood, 170cm, 170.0, 0.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Export_Wood, 170cm_outline_band, 170.0, 0.6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Export_Wood, 600cm, 600.0, 0.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Export_Wood, 600cm_outline_band, 600.0, 0.6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Export_WoodOutlines, 170cm, 170.0, 0.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Export_WoodOutlines, 170cm_outline_band, 170.0, 0.6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Export_WoodOutlines, 600cm, 600.0, 0.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Export_WoodOutlines, 600cm_outline_band, 600.0, 0.6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Export_WoodOutlines, 170cm_cli_defaults, 170.0, 0.6, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Export_WoodOutlines, 600cm_cli_defaults, 600.0, 0.6, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_Export_Busy)
    ->Name("BM_Export_Busy/170cm")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
