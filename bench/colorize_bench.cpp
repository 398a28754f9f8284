// SPDX-License-Identifier: GPL-3.0-or-later
// The whole colour run as the colour worker does it, on a 16.8-megapixel
// photo (as it is, and with its own grain) with 16 tints, a minimum region of
// 800 px and the 98-paint palette with both kinds of mixes; plus each step
// alone to show where the time goes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench_util.h"
#include "grainy_photo.h"
#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/palette/builtin_palettes.h"

namespace {

using namespace tessaro;

// The photo is decoded on the first call and kept until the program ends, so the benchmarks share
// one copy and its memory is part of each peak they report.
const cv::Mat& wood() {
  static const cv::Mat img = read_image_file(bench::testdata("wood-l.webp"));
  return img;
}

using bench::CpuClock;

// A digest of everything the run gives the sheets (tint map, component map,
// regions, merges per pass), shown as the benchmark's label so runs of two
// builds, or on one core and on all, can be compared.
std::string digest(const ColorResult& r) {
  uint64_t h = 1469598103934665603ull;
  const auto add = [&](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (const cv::Mat* m : {&r.qr.labels, &r.comp_map}) {
    for (int y = 0; y < m->rows; ++y) add(m->ptr(y), m->cols * m->elemSize());
  }
  for (const Region& g : r.regions) {
    const int v[5] = {g.region_id, g.cluster, g.centroid_xy.x, g.centroid_xy.y, g.area_px};
    add(v, sizeof v);
    add(&g.clearance_px, sizeof g.clearance_px);
  }
  add(r.merged_per_pass.data(), r.merged_per_pass.size() * sizeof(int));
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// Returns a fresh copy on each call, so a benchmark can change a field for itself; print_height_mm
// keeps its default here.
ColorRunParams params() {
  ColorRunParams p;
  p.n_colors = 16;
  p.min_area_px = 800;
  p.allow_mix = true;
  p.allow_modulator = true;
  return p;
}

// The grain photo of the busy benchmarks (grainy_photo.h).
const cv::Mat& grainy_wood() {
  static const cv::Mat img = bench::with_grain(wood(), bench::GRAIN_SIGMA);
  return img;
}

// Runs the colour run on img with p, timing each run; reports the CPU time,
// the digest, the regions, the peak memory and, when asked, the merges of
// each pass.
void time_colour_run(benchmark::State& state, const cv::Mat& img, const ColorRunParams& p,
                     bool merges_per_pass) {
  const Palette palette = builtin_maimeri_acrilico_200ml();
  ColorResult r;
  const CpuClock cpu;
  for (auto _ : state) {
    r = run_color(img, p, palette);
    benchmark::DoNotOptimize(r.regions.data());
  }
  cpu.report(state);
  state.SetLabel(digest(r));
  state.counters["regions"] = static_cast<double>(r.regions.size());
  for (size_t k = 0; merges_per_pass && k < r.merged_per_pass.size(); ++k) {
    state.counters["merged_pass" + std::to_string(k + 1)] = r.merged_per_pass[k];
  }
  bench::report_peak_memory(state);
}

// The regions sized for a 4 mm brush on a print of the given height, as the
// window runs it.
ColorRunParams sized(double height_cm) {
  ColorRunParams p = params();
  p.print_height_mm = height_cm * 10.0;
  return p;
}

void BM_ColorRunWood16(benchmark::State& state) { time_colour_run(state, wood(), params(), true); }
BENCHMARK(BM_ColorRunWood16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same on the photo with its own grain: the merge passes meet millions
// of specks.
void BM_ColorRunGrainyWood16(benchmark::State& state) {
  time_colour_run(state, grainy_wood(), params(), true);
}
BENCHMARK(BM_ColorRunGrainyWood16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ColorRunWood16Sized(benchmark::State& state, double height_cm) {
  time_colour_run(state, wood(), sized(height_cm), false);
}
BENCHMARK_CAPTURE(BM_ColorRunWood16Sized, 60cm, 60.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ColorRunWood16Sized, 170cm, 170.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The sized run on the photo with its own grain, as its guide at 170 cm runs it.
void BM_ColorRunGrainyWood16Sized(benchmark::State& state, double height_cm) {
  time_colour_run(state, grainy_wood(), sized(height_cm), false);
}
BENCHMARK_CAPTURE(BM_ColorRunGrainyWood16Sized, 170cm, 170.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The sizing step alone: 4 mm at 60 cm, 27.3 photo pixels.
void BM_AbsorbNarrowWood16(benchmark::State& state) {
  const QuantizeResult qr = quantize(wood(), 16);
  const MergeResult m = merge_small_regions(qr, 800);
  const CpuClock cpu;
  for (auto _ : state) {
    // Rows divided by the 600 mm height gives photo pixels per millimetre, times the 4 mm brush:
    // about 4,096 rows give 27.3.
    benchmark::DoNotOptimize(
        absorb_narrow_parts(m.labels, 16, 4.0 * wood().rows / 600.0, 800).labels.data);
  }
  cpu.report(state);
  bench::report_peak_memory(state);
}
BENCHMARK(BM_AbsorbNarrowWood16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_QuantizeWood16(benchmark::State& state) {
  const CpuClock cpu;
  for (auto _ : state) benchmark::DoNotOptimize(quantize(wood(), 16).labels.data);
  cpu.report(state);
  bench::report_peak_memory(state);
}
BENCHMARK(BM_QuantizeWood16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MergeWood16(benchmark::State& state) {
  // Quantized once outside the loop, so each iteration merges the same labels and only the merging
  // is timed.
  const QuantizeResult qr = quantize(wood(), 16);
  const CpuClock cpu;
  for (auto _ : state) benchmark::DoNotOptimize(merge_small_regions(qr, 800).labels.data);
  cpu.report(state);
  bench::report_peak_memory(state);
}
BENCHMARK(BM_MergeWood16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RegionCentroidsWood16(benchmark::State& state) {
  const QuantizeResult qr = quantize(wood(), 16);
  const MergeResult m = merge_small_regions(qr, 800);
  const CpuClock cpu;
  for (auto _ : state) {
    // The component map, labels and centres must all stem from the same quantize() result; 800
    // repeats the minimum area used for the merge.
    benchmark::DoNotOptimize(region_centroids(m.comp_map, m.labels, 800, qr.centers_lab).data());
  }
  cpu.report(state);
  bench::report_peak_memory(state);
}
BENCHMARK(BM_RegionCentroidsWood16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Matching works from the cluster centres alone, not the pixels, so only the time is reported,
// without cpu_s or peak memory.
void BM_MatchClusters16(benchmark::State& state) {
  const QuantizeResult qr = quantize(wood(), 16);
  const Palette palette = builtin_maimeri_acrilico_200ml();
  for (auto _ : state) {
    benchmark::DoNotOptimize(match_clusters(qr.centers_rgb, palette, true, true).data());
  }
}
BENCHMARK(BM_MatchClusters16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
// Expands to main(), which must be in the global namespace, hence its place after the closing
// brace.
BENCHMARK_MAIN();
