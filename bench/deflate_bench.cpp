// SPDX-License-Identifier: GPL-3.0-or-later
// The floor under the export's sheets: compression alone, on one thread, of
// the very bytes of a middle row of sheets of the 16.8-megapixel photo at
// 170 cm (7 sheets) as a guide with the default settings draws them (solid
// areas as outlines), outlines alone and with 16-tint zone boundaries: the
// sheets' own row compressor on rows predicted from the row above, as they
// are written now, and on the plain rows, as they were; zlib fed row by row
// at level 2, as they were once written; and libdeflate on band-sized
// pieces joined into one stream, as the other pages are written, at levels
// 1 to 6.
#include <zlib.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/controls.h"
#include "tessaro/core/export/flate.h"
#include "tessaro/core/export/master.h"
#include "tessaro/core/export/tiled_pdf.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/paneling.h"
#include "tessaro/core/pipeline.h"

namespace {

using namespace tessaro;

struct SheetRow {
  cv::Mat band;  // the master's rows of the sheet row, grey, whole width
  std::vector<std::pair<int, int>> columns;  // each sheet's [x0, x1)
  size_t bytes = 0;                          // of all the sheets
};

const SheetRow& sheet_row(bool tints) {
  static std::unique_ptr<SheetRow> rows[2];
  std::unique_ptr<SheetRow>& r = rows[tints];
  if (r) return *r;
  r = std::make_unique<SheetRow>();
  const cv::Mat img = read_image_file(bench::testdata("wood-l.webp"));
  const std::string svg = vectorize(preprocess(img, {}), {});
  const PanelLayout l = compute_layout(img.cols, img.rows, 170.0);
  MasterParams mp;
  mp.full_w_px = master_size_px(l.target_w_mm);
  mp.full_h_px = master_size_px(l.target_h_mm);
  mp.outline_band_px = controls::SOLID_AS_OUTLINE.metric.initial * PRINT_PX_PER_MM;
  ColorResult colour;
  if (tints) {
    ColorRunParams cp;
    cp.n_colors = 16;
    colour = run_color(img, cp, builtin_maimeri_acrilico_200ml());
    mp.labels = &colour.qr.labels;
  }
  MasterComposer composer(svg, std::make_shared<const MasterPlan>(mp));
  const int row = l.rows / 2;
  const RectMm t = l.tile_rect_mm(0, row);
  const auto [y0, y1] = window_px_range(t.y, t.y + t.h, mp.full_h_px);
  composer.compose_grey(0, y0, mp.full_w_px, y1 - y0, r->band);
  for (int col = 0; col < l.cols; ++col) {
    const RectMm c = l.tile_rect_mm(col, row);
    r->columns.push_back(window_px_range(c.x, c.x + c.w, mp.full_w_px));
    r->bytes += static_cast<size_t>(r->columns.back().second - r->columns.back().first) *
                static_cast<size_t>(y1 - y0);
  }
  return *r;
}

template <typename Compress>
void run(benchmark::State& state, bool tints, Compress compress) {
  const SheetRow& r = sheet_row(tints);
  size_t out = 0;
  double cpu = 0;
  for (auto _ : state) {
    const double c0 = bench::process_cpu_s();
    out = 0;
    for (const auto& [x0, x1] : r.columns) out += compress(r.band.colRange(x0, x1));
    cpu += bench::process_cpu_s() - c0;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["raw_MB"] = static_cast<double>(r.bytes) / 1e6;
  state.counters["out_MB"] = static_cast<double>(out) / 1e6;
  state.counters["cpu_MB_per_s"] = static_cast<double>(r.bytes) / 1e6 / (cpu / n);
}

size_t zlib_rows(const cv::Mat& sheet) {
  z_stream zs{};
  deflateInit(&zs, 2);
  std::vector<uint8_t> buf(1 << 16);
  size_t out = 0;
  auto pump = [&](int flush) {
    int rc;
    do {
      zs.next_out = buf.data();
      zs.avail_out = static_cast<uInt>(buf.size());
      rc = deflate(&zs, flush);
      out += buf.size() - zs.avail_out;
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  };
  for (int y = 0; y < sheet.rows; ++y) {
    zs.next_in = const_cast<Bytef*>(sheet.ptr<Bytef>(y));
    zs.avail_in = static_cast<uInt>(sheet.cols);
    pump(Z_NO_FLUSH);
  }
  pump(Z_FINISH);
  deflateEnd(&zs);
  return out;
}

void BM_SheetDeflate_Zlib2(benchmark::State& state) { run(state, state.range(0) != 0, zlib_rows); }

void BM_SheetDeflate_Pieces(benchmark::State& state) {
  FlateCompressor compressor(static_cast<int>(state.range(1)));
  std::vector<uint8_t> piece;
  run(state, state.range(0) != 0, [&](const cv::Mat& sheet) {
    Deflater z;
    // Bands of 1024 rows, gathered as the export gathers a sheet's columns.
    for (int y0 = 0; y0 < sheet.rows; y0 += 1024) {
      const int rows = std::min(1024, sheet.rows - y0);
      piece.resize(static_cast<size_t>(rows) * sheet.cols);
      for (int r = 0; r < rows; ++r)
        std::copy_n(sheet.ptr<uint8_t>(y0 + r), sheet.cols, piece.data() + size_t(r) * sheet.cols);
      z.add(compressor, piece.data(), piece.size());
    }
    return z.finish().size();
  });
}

// The sheets' own compressor: pieces of whole rows as the export hands them,
// each row predicted from the one above.
void BM_SheetDeflate_Rows(benchmark::State& state) {
  FlateCompressor compressor(FLATE_LEVEL);
  run(state, state.range(0) != 0, [&](const cv::Mat& sheet) {
    Deflater z;
    const int piece_rows = std::max(1, (2 << 20) / sheet.cols);
    for (int y0 = 0; y0 < sheet.rows; y0 += piece_rows) {
      const int rows = std::min(piece_rows, sheet.rows - y0);
      z.append(compressor.compress_rows_up(sheet.ptr<uint8_t>(y0),
                                           static_cast<ptrdiff_t>(sheet.step), rows,
                                           static_cast<size_t>(sheet.cols), 1));
    }
    return z.finish().size();
  });
}

// The same compressor on the plain rows, gathered into pieces.
void BM_SheetDeflate_RowsPlain(benchmark::State& state) {
  FlateCompressor compressor(FLATE_LEVEL);
  std::vector<uint8_t> piece;
  run(state, state.range(0) != 0, [&](const cv::Mat& sheet) {
    Deflater z;
    const int piece_rows = std::max(1, (2 << 20) / sheet.cols);
    for (int y0 = 0; y0 < sheet.rows; y0 += piece_rows) {
      const int rows = std::min(piece_rows, sheet.rows - y0);
      piece.resize(static_cast<size_t>(rows) * sheet.cols);
      for (int r = 0; r < rows; ++r)
        std::copy_n(sheet.ptr<uint8_t>(y0 + r), sheet.cols, piece.data() + size_t(r) * sheet.cols);
      z.append(compressor.compress_rows(piece.data(), piece.size(), sheet.cols, 1));
    }
    return z.finish().size();
  });
}

BENCHMARK(BM_SheetDeflate_Rows)->ArgName("tints")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetDeflate_RowsPlain)
    ->ArgName("tints")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetDeflate_Zlib2)->ArgName("tints")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetDeflate_Pieces)
    ->ArgNames({"tints", "level"})
    ->ArgsProduct({{0, 1}, {1, 2, 3, 4, 5, 6}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
