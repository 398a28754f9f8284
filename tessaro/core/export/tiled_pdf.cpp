// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/tiled_pdf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "tessaro/core/errors.h"
#include "tessaro/core/export/flate.h"
#include "tessaro/core/export/grid_labels.h"
#include "tessaro/core/export/map_page.h"
#include "tessaro/core/export/number_badge.h"
#include "tessaro/core/export/pages.h"
#include "tessaro/core/export/pdf_canvas.h"
#include "tessaro/core/export/sheet_labels.h"
#include "tessaro/core/export/sheet_numbers.h"
#include "tessaro/core/export/task_pool.h"

namespace tessaro {

namespace {

// Bytes of one band buffer. Bands span the master's whole width: the
// rasteriser's cost per band is mostly fixed, so few, wide bands are fastest,
// and this bounds the memory held for any size (four bands and a render
// canvas per thread).
constexpr size_t BAND_BYTES = size_t{24} << 20;

// Most bytes compressed at once: the compressor's input and output buffers
// per thread. Larger pieces pack hardly smaller.
constexpr size_t PIECE_BYTES = size_t{2} << 20;

void check_cancel(const ExportOptions& opt) {
  if (opt.cancel && opt.cancel->load()) throw Cancelled("export cancelled");
}

void report(const ExportOptions& opt, double fraction, const std::string& message) {
  if (opt.progress_cb) opt.progress_cb(fraction, message);
}

void draw_registration_marks(PdfCanvas& c, const PanelLayout& l, int col, int row, double tw,
                             double th) {
  c.set_stroke_grey(0.55);
  c.set_line_width(0.25);
  const double left = l.margin_mm, right = l.margin_mm + tw;
  const double bottom = l.sheet_h_mm - l.margin_mm - th, top = l.sheet_h_mm - l.margin_mm;
  for (const auto& [x, y] : {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}}) {
    c.line(x - 3, y, x + 3, y);
    c.line(x, y - 3, x, y + 3);
  }
  c.set_dash(2, 2);
  const double ov = l.overlap_mm;
  if (col < l.cols - 1 && tw > ov) c.line(right - ov, bottom, right - ov, top);
  if (row < l.rows - 1 && th > ov) c.line(left, bottom + ov, right, bottom + ov);
  if (col > 0 && tw > ov) c.line(left + ov, bottom, left + ov, top);
  if (row > 0 && th > ov) c.line(left, top - ov, right, top - ov);
  c.set_solid();
}

void draw_region_numbers(PdfCanvas& c, const PanelLayout& l, const std::vector<Region>& regions,
                         int source_w_px, int source_h_px, const RectMm& t) {
  if (regions.empty()) return;
  const double sx = l.target_w_mm / source_w_px, sy = l.target_h_mm / source_h_px;
  for (const Region& r : regions) {
    const double rx = r.centroid_xy.x * sx, ry = r.centroid_xy.y * sy;
    if (!(t.x <= rx && rx < t.x + t.w && t.y <= ry && ry < t.y + t.h)) continue;
    const double x = l.margin_mm + (rx - t.x), y = l.sheet_h_mm - l.margin_mm - (ry - t.y);
    draw_number_badge(c, x, y, SHEET_BADGE, r.region_id);
  }
  c.set_fill_grey(0.0);
  c.set_stroke_grey(0.0);
}

// Every piece of a region on the sheet that its full-size circle fits gets
// the region's number (see SheetNumbering), never a shrunken one at the
// sheet's edge; a whole region always does, with the circle no larger than
// the region allows unless its digits need more at the smallest font.
// Circles keep keep_clear_mm from their piece's edge, clear of the zone line.
void draw_piece_numbers(PdfCanvas& c, const PanelLayout& l, const SheetNumbering& numbering,
                        const RectMm& t, double keep_clear_mm) {
  for (const NumberSpot& s : numbering.spots(t)) {
    const double room = s.clearance_mm - keep_clear_mm;
    const std::string digits = std::to_string(s.number);
    const BadgeFit fit = s.whole ? fit_number_badge(digits, SHEET_BADGE, room)
                                 : fit_number_badge(digits, SHEET_BADGE);
    if (fit.radius_mm > room && !s.whole) continue;
    const double x = l.margin_mm + (s.x_mm - t.x), y = l.sheet_h_mm - l.margin_mm - (s.y_mm - t.y);
    draw_number_badge(c, x, y, SHEET_BADGE, fit, digits);
  }
  c.set_fill_grey(0.0);
  c.set_stroke_grey(0.0);
}

// The footer names the paper unless it is A4, so a sheet printed on the
// wrong paper can be told apart.
std::string paper_note(const PanelLayout& l) {
  return l.paper == A4_PAPER.key ? std::string() : std::string("  ") + l.paper_size().name;
}

// n grey pixels as R-G-B. Eight of paper at a time are set at once; others
// are each written as four bytes, the fourth overwritten by the next pixel
// (there always is one: the last eight are written byte by byte).
void expand_grey(const uint8_t* src, int n, uint8_t* dst) {
  int i = 0;
  for (; i + 8 < n; i += 8) {
    uint64_t w;
    std::memcpy(&w, src + i, 8);
    if (w == ~uint64_t{0}) {
      std::memset(dst + 3 * i, 255, 24);
      continue;
    }
    for (int k = i; k < i + 8; ++k) {
      const uint32_t rgb = src[k] * 0x010101u;
      std::memcpy(dst + 3 * k, &rgb, 4);
    }
  }
  for (; i < n; ++i) dst[3 * i] = dst[3 * i + 1] = dst[3 * i + 2] = src[i];
}

struct SheetJob {
  int col;
  int x0, x1;  // master columns [x0, x1)
  bool grey;   // written as a one-channel grey image
};

class SheetWriter {
 public:
  SheetWriter(std::shared_ptr<const OutlineDrawing> drawing, const PanelLayout& l,
              const ExportOptions& opt, std::shared_ptr<const MasterPlan> plan, TaskPool& pool)
      : l_(l), opt_(opt), plan_(std::move(plan)), pool_(pool) {
    for (int i = 0; i < pool.size(); ++i) {
      composers_.push_back(std::make_unique<MasterComposer>(drawing, plan_));
      compressors_.push_back(std::make_unique<FlateCompressor>(FLATE_LEVEL));
    }
    gathered_.resize(static_cast<size_t>(pool.size()));
    grey_bands_ = composers_.front()->grey_under_grid();
    const int w = plan_->full_w();
    const size_t row_bytes = static_cast<size_t>(w) * (grey_bands_ ? 1 : 3);
    band_rows_ = static_cast<int>(std::clamp<size_t>(BAND_BYTES / row_bytes, 8, 1024));
    // Grey bands are composed with their outline band's context above and
    // below, where they are hollowed in place.
    band_top_ = grey_bands_ ? composers_.front()->context_rows() : 0;
    // Allocated once: buffers of this size allocated band after band would
    // fragment the heap.
    for (int i = 0; i < 2 * pool.size(); ++i)
      band_store_.emplace_back(band_rows_ + 2 * band_top_, w, grey_bands_ ? CV_8UC1 : CV_8UC3);
    numbers_ = opt.draw_numbers && opt.regions && !opt.regions->empty() && opt.source_w_px &&
               opt.source_h_px && *opt.source_w_px != 0 && *opt.source_h_px != 0;
    if (numbers_ && opt.qr && opt.qr->labels.type() == CV_32SC1 &&
        opt.qr->labels.cols == *opt.source_w_px && opt.qr->labels.rows == *opt.source_h_px) {
      numbering_.emplace(opt.qr->labels, *opt.regions, l.target_w_mm, l.target_h_mm);
      keep_clear_mm_ = sheet_badge_keep_clear_mm(l.target_h_mm / *opt.source_h_px);
    }
  }

  // Each row of sheets is written to the file while the next one is being
  // prepared: the calling thread writes a share of its sheets before each
  // batch of the next row's work, which the other threads begin meanwhile.
  // meanwhile is called on the calling thread while the other threads begin
  // on the first row; before_first just before the first sheet is written.
  void write_all(PdfCanvas& c, const std::function<void()>& meanwhile,
                 const std::function<void()>& before_first) {
    const int total = l_.n_sheets();
    int done = 0;
    std::vector<FlateImage> pending;  // the row before's sheets, from written on
    int pending_row = -1;
    size_t written = 0;
    auto write_upto = [&](size_t upto) {
      for (; written < upto; ++written) {
        check_cancel(opt_);
        if (done == 0 && before_first) before_first();
        draw_sheet(c, static_cast<int>(written), pending_row, pending[written]);
        pending[written].data = {};
        ++done;
        report(opt_, static_cast<double>(done) / total,
               "Page " + std::to_string(done) + "/" + std::to_string(total));
      }
    };
    for (int row = 0; row < l_.rows; ++row) {
      const RectMm t = l_.tile_rect_mm(0, row);
      const auto [y0, y1] = window_px_range(t.y, t.y + t.h, plan_->full_h());
      std::vector<SheetJob> jobs;
      for (int col = 0; col < l_.cols; ++col) {
        const RectMm tc = l_.tile_rect_mm(col, row);
        const auto [x0, x1] = window_px_range(tc.x, tc.x + tc.w, plan_->full_w());
        // A sheet is grey unless a coloured grid line crosses it.
        const bool grey =
            grey_bands_ && (plan_->grid_grey() || !plan_->grid_crosses(x0, x1, y0, y1));
        jobs.push_back({col, x0, x1, grey});
      }
      std::vector<FlateImage> images = prepare(jobs, y0, y1, [&](int batch, int batches) {
        if (row == 0 && batch == 0 && meanwhile) meanwhile();
        write_upto(pending.size() * static_cast<size_t>(batch + 1) / static_cast<size_t>(batches));
      });
      write_upto(pending.size());
      pending = std::move(images);
      pending_row = row;
      written = 0;
    }
    write_upto(pending.size());
  }

 private:
  // Renders the rows [y0, y1) of a row of sheets band by band across the
  // master's width, and compresses each sheet's part of every band as a
  // piece of its image. Bands are rendered on every thread while the pieces
  // of the previous ones are being compressed; the pieces are joined in order
  // on the calling thread.
  // Before each batch of work, between(batch, batches) is called on the
  // calling thread while the other threads start on it.
  std::vector<FlateImage> prepare(const std::vector<SheetJob>& jobs, int y0, int y1,
                                  const std::function<void(int, int)>& between) {
    const int gw = plan_->full_w();
    const int n_bands = (y1 - y0 + band_rows_ - 1) / band_rows_;
    const int per_chunk = pool_.size();
    const int n_chunks = (n_bands + per_chunk - 1) / per_chunk;

    std::vector<Deflater> deflaters(jobs.size());
    // Pieces of the chunk being compressed, by sheet and band.
    std::vector<std::vector<std::vector<FlatePiece>>> pieces(
        jobs.size(), std::vector<std::vector<FlatePiece>>(per_chunk));
    cv::Mat* buffers[2] = {&band_store_[0], &band_store_[per_chunk]};

    const int band_rows = band_rows_;
    auto band = [&](int b) {
      return std::pair{y0 + b * band_rows, std::min(band_rows, y1 - y0 - b * band_rows)};
    };
    for (int chunk = 0; chunk <= n_chunks; ++chunk) {
      check_cancel(opt_);
      std::vector<TaskPool::Task> tasks;
      if (chunk < n_chunks) {
        for (int k = 0; k < per_chunk; ++k) {
          const int b = chunk * per_chunk + k;
          if (b >= n_bands) break;
          cv::Mat& buf = buffers[chunk % 2][k];
          tasks.push_back([this, &buf, band, b, gw](int thread) {
            check_cancel(opt_);
            const auto [yb, nb] = band(b);
            if (grey_bands_) {
              cv::Mat rows = composers_[thread]->compose_grey_rows(yb, nb, buf);
              // The grid in its red: right for a grey grid, and for a
              // coloured one the band's grey is used only by sheets it does
              // not cross (the others paint it again in colour).
              if (plan_->has_grid_colour()) {
                for (int r = 0; r < nb; ++r) plan_->paint_grid_row(yb + r, 0, gw, rows.ptr(r), 1);
              }
            } else {
              cv::Mat rows = buf.rowRange(0, nb);
              composers_[thread]->compose(0, yb, gw, nb, rows);
            }
          });
        }
      }
      if (chunk > 0) {
        const int prev = chunk - 1;
        for (size_t s = 0; s < jobs.size(); ++s) {
          for (int k = 0; k < per_chunk; ++k) {
            const int b = prev * per_chunk + k;
            if (b >= n_bands) break;
            tasks.push_back([&, prev, s, k, b](int thread) {
              const cv::Mat& buf = buffers[prev % 2][k];
              const auto [yb, nb] = band(b);
              pieces[s][k] =
                  sheet_pieces(jobs[s], buf.rowRange(band_top_, band_top_ + nb), yb, thread);
            });
          }
        }
      }
      pool_.run(std::move(tasks), [&] { between(chunk, n_chunks + 1); });
      if (chunk > 0) {
        for (size_t s = 0; s < jobs.size(); ++s) {
          for (std::vector<FlatePiece>& band_pieces : pieces[s]) {
            for (const FlatePiece& p : band_pieces) deflaters[s].append(p);
            band_pieces.clear();
          }
        }
      }
    }

    std::vector<FlateImage> images(jobs.size());
    for (size_t s = 0; s < jobs.size(); ++s) {
      images[s].width_px = jobs[s].x1 - jobs[s].x0;
      images[s].height_px = y1 - y0;
      images[s].grey = jobs[s].grey;
      images[s].predicted = true;
      images[s].data = deflaters[s].finish();
    }
    return images;
  }

  // A sheet's columns of a composed band, compressed in pieces of at most
  // PIECE_BYTES (the buffers they need stay small), each row predicted from
  // the one above. The sheet's part of every row goes to the compressor from
  // where it lies, but in colour where a coloured grid crosses a sheet of
  // grey bands: then it is gathered and painted first.
  std::vector<FlatePiece> sheet_pieces(const SheetJob& j, const cv::Mat& rows, int yb, int thread) {
    const int n = j.x1 - j.x0;
    const bool expand = grey_bands_ && !j.grey;
    const int pixel_bytes = j.grey ? 1 : 3;
    const size_t row_bytes = static_cast<size_t>(n) * pixel_bytes;
    const int piece_rows = static_cast<int>(std::max<size_t>(1, PIECE_BYTES / row_bytes));
    FlateCompressor& compressor = *compressors_[thread];
    std::vector<uint8_t>& gathered = gathered_[thread];
    std::vector<FlatePiece> out;
    for (int r0 = 0; r0 < rows.rows; r0 += piece_rows) {
      const int m = std::min(piece_rows, rows.rows - r0);
      if (!expand) {
        const uint8_t* first = rows.ptr<uint8_t>(r0) + static_cast<size_t>(j.x0) * rows.channels();
        out.push_back(compressor.compress_rows_up(first, static_cast<ptrdiff_t>(rows.step), m,
                                                  row_bytes, pixel_bytes));
        continue;
      }
      gathered.resize(row_bytes * static_cast<size_t>(m));
      for (int r = 0; r < m; ++r) {
        uint8_t* dst = gathered.data() + row_bytes * static_cast<size_t>(r);
        expand_grey(rows.ptr<uint8_t>(r0 + r) + j.x0, n, dst);
        plan_->paint_grid_row(yb + r0 + r, j.x0, n, dst, 3);
      }
      out.push_back(compressor.compress_rows_up(gathered.data(), static_cast<ptrdiff_t>(row_bytes),
                                                m, row_bytes, pixel_bytes));
    }
    return out;
  }

  void draw_sheet(PdfCanvas& c, int col, int row, const FlateImage& img) {
    const RectMm t = l_.tile_rect_mm(col, row);
    const int image = c.add_image(img);
    c.start_section(sheet_label(col, row));
    c.begin_page(l_.sheet_w_mm, l_.sheet_h_mm);
    c.image(image, l_.margin_mm, l_.sheet_h_mm - l_.margin_mm - t.h, t.w, t.h);
    if (opt_.draw_marks) draw_registration_marks(c, l_, col, row, t.w, t.h);
    if (numbering_) {
      draw_piece_numbers(c, l_, *numbering_, t, keep_clear_mm_);
    } else if (numbers_) {
      draw_region_numbers(c, l_, *opt_.regions, *opt_.source_w_px, *opt_.source_h_px, t);
    }
    if (opt_.grid_spacing_mm) {
      draw_grid_labels(c, {t, l_.margin_mm, l_.sheet_h_mm - l_.margin_mm, 1.0},
                       {*opt_.grid_spacing_mm, opt_.grid_color_rgb}, 7);
    }
    draw_sheet_labels(c, l_, col, row, opt_.imperial_units);
    c.set_font(PdfFontFace::Helvetica, 7);
    c.set_fill_grey(0.3);
    c.text(l_.margin_mm, 2.0,
           "Tessaro Studio  row " + std::to_string(row + 1) + "/" + std::to_string(l_.rows) +
               "  col " + std::to_string(col + 1) + "/" + std::to_string(l_.cols) + "  target " +
               size_text(l_.target_w_mm, l_.target_h_mm, opt_.imperial_units) + "  overlap " +
               length_text(l_.overlap_mm, opt_.imperial_units) + paper_note(l_));
    c.set_fill_grey(0.0);
    c.end_page();
  }

  const PanelLayout& l_;
  const ExportOptions& opt_;
  std::shared_ptr<const MasterPlan> plan_;
  TaskPool& pool_;
  std::vector<std::unique_ptr<MasterComposer>> composers_;
  std::vector<std::unique_ptr<FlateCompressor>> compressors_;  // one per thread
  std::vector<std::vector<uint8_t>> gathered_;                 // likewise
  std::vector<cv::Mat> band_store_;                            // two sets of one band per thread
  int band_rows_ = 8;
  int band_top_ = 0;         // rows of context above each band in its buffer
  bool grey_bands_ = false;  // bands composed grey, a coloured grid drawn per sheet
  bool numbers_ = false;
  std::optional<SheetNumbering> numbering_;  // with a label map: numbers by piece
  double keep_clear_mm_ = 0;
};

}  // namespace

int master_size_px(double length_mm) {
  const double px = std::nearbyint(length_mm * PRINT_PX_PER_MM);
  return static_cast<int>(std::clamp(std::isfinite(px) ? px : 1.0, 1.0, 2e9));
}

std::pair<int, int> window_px_range(double begin_mm, double end_mm, int full_px) {
  int a = static_cast<int>(
      std::clamp(std::nearbyint(begin_mm * PRINT_PX_PER_MM), 0.0, static_cast<double>(full_px)));
  int b = static_cast<int>(
      std::clamp(std::nearbyint(end_mm * PRINT_PX_PER_MM), 0.0, static_cast<double>(full_px)));
  // A sliver of a window that rounds to no pixel still gets the one pixel it
  // touches, stretched over its width.
  if (b <= a) {
    a = std::min(a, full_px - 1);
    b = a + 1;
  }
  return {a, b};
}

void export_tiled_pdf(const std::string& svg_text, const PanelLayout& layout,
                      const std::string& pdf_path, const ExportOptions& opt) {
  const int full_w = master_size_px(layout.target_w_mm);
  const int full_h = master_size_px(layout.target_h_mm);
  report(opt, 0.0,
         "Rendering " + std::to_string(full_w) + "×" + std::to_string(full_h) + "px master…");

  MasterParams mp;
  mp.full_w_px = full_w;
  mp.full_h_px = full_h;
  mp.outline_band_px = opt.solid_as_outline_mm * PRINT_PX_PER_MM;
  const bool colour_form = opt.qr && opt.source_w_px && opt.source_h_px;
  if (colour_form) mp.labels = &opt.qr->labels;
  mp.boundary_grey = opt.boundary_grey;
  mp.outline_grey = opt.outline_grey;
  if (colour_form) mp.outline_clear_px = opt.outline_clear_mm * PRINT_PX_PER_MM;
  mp.outlines_on_zones = opt.outlines_on_zones;
  mp.grid_spacing_mm = opt.grid_spacing_mm;
  mp.grid_color_rgb = opt.grid_color_rgb;
  mp.grid_px_per_mm = PRINT_PX_PER_MM;
  auto plan = std::make_shared<const MasterPlan>(mp);

  TaskPool pool(TaskPool::default_threads());
  // Read once: the sheets and the map draw the same outlines.
  auto drawing = std::make_shared<const OutlineDrawing>(parse_outline_svg(svg_text));
  SheetWriter sheets(drawing, layout, opt, plan, pool);
  check_cancel(opt);

  PdfCanvas canvas(pdf_path);
  canvas.set_info(opt.title.empty() ? std::string("Tessaro Studio painting guide") : opt.title,
                  "Tessaro Studio", std::string("Tessaro Studio ") + TESSARO_VERSION);
  // The map's picture is made while the other threads begin on the first
  // row of sheets; its page goes before the first sheet.
  std::optional<FlateImage> map_picture;
  sheets.write_all(
      canvas,
      [&] {
        if (opt.add_map_page) map_picture = sheet_map_picture(layout, drawing);
      },
      [&] {
        if (!map_picture) return;
        draw_sheet_map_page(canvas, layout, *map_picture, opt.imperial_units, opt.grid_spacing_mm);
        map_picture.reset();
      });

  const bool sizes =
      opt.source_w_px && opt.source_h_px && *opt.source_w_px != 0 && *opt.source_h_px != 0;
  static const std::vector<Region> no_regions;
  const std::vector<Region>& regions = opt.regions ? *opt.regions : no_regions;
  if (opt.add_preview_page && opt.qr && sizes) {
    check_cancel(opt);
    report(opt, 1.0, "Colour preview…");
    canvas.start_section("Preview");
    const std::optional<GridLines> grid =
        opt.grid_spacing_mm ? std::optional<GridLines>({*opt.grid_spacing_mm, opt.grid_color_rgb})
                            : std::nullopt;
    draw_color_preview_page(canvas, layout, *opt.qr, regions, *opt.source_w_px, *opt.source_h_px,
                            opt.draw_numbers, opt.imperial_units, grid ? &*grid : nullptr);
  }
  if (opt.add_legend_page && opt.qr && opt.matches) {
    check_cancel(opt);
    report(opt, 1.0, "Legend…");
    canvas.start_section("Legend ", true);
    std::optional<LegendAmounts> amounts;
    if (opt.paint_ml_per_10cm2) {
      amounts =
          LegendAmounts{layout.target_w_mm * layout.target_h_mm / 100.0, *opt.paint_ml_per_10cm2};
    }
    draw_legend_pages(canvas, *opt.qr, *opt.matches, regions, layout.paper_size(),
                      amounts ? &*amounts : nullptr, opt.tints_note);
  }
  check_cancel(opt);
  canvas.commit(opt.saved_with);
  report(opt, 1.0, "PDF saved: " + pdf_path);
}

}  // namespace tessaro
