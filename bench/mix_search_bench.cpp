// SPDX-License-Identifier: GPL-3.0-or-later
// The mix search of a colour run on its own: every tint of a 16-tint guide
// (the tints of astronaut.png) matched to the 98-paint palette, with mixes
// of two paints and with the white, black or grey third paint too, under
// both mixing models. The paint model's search must stay under 100 ms.
#include <benchmark/benchmark.h>

#include "bench_util.h"
#include "tessaro/core/colorize/match.h"
#include "tessaro/core/colorize/quantize.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/palette/builtin_palettes.h"

namespace {

using namespace tessaro;

const cv::Mat& tints16() {
  static const cv::Mat centers =
      quantize(read_image_file(bench::testdata("astronaut.png")), 16).centers_rgb;
  return centers;
}

void BM_MatchTints16(benchmark::State& state, MixingModel model, bool modulator) {
  const cv::Mat& tints = tints16();
  const Palette palette = builtin_maimeri_acrilico_200ml();
  MatchList m;
  const bench::CpuClock cpu;
  for (auto _ : state) {
    m = match_clusters(tints, palette, true, modulator, model);
    benchmark::DoNotOptimize(m.data());
  }
  cpu.report(state);
  int mixes = 0;
  for (const MatchRecord& r : m) mixes += (r.mix || r.mix3) ? 1 : 0;
  state.counters["tints_mixed"] = mixes;
  bench::report_peak_memory(state);
}
BENCHMARK_CAPTURE(BM_MatchTints16, paint_two, MixingModel::paint, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MatchTints16, paint_three, MixingModel::paint, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MatchTints16, screen_two, MixingModel::screen, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MatchTints16, screen_three, MixingModel::screen, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
