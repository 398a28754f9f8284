// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/master.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "tessaro/core/errors.h"

namespace tessaro {

namespace {

using Spans = std::vector<std::pair<int, int>>;

// Pixel ranges of the grid lines across an extent of n px: line i at
// i × spacing_px rounded to even, 2 × half + 1 px wide, cut at the edges.
Spans grid_spans(int n, double spacing_px, int half) {
  Spans spans;
  for (long i = 1;; ++i) {
    const double pos = std::nearbyint(static_cast<double>(i) * spacing_px);
    if (pos >= n) break;
    const int x = static_cast<int>(pos);
    spans.emplace_back(std::max(0, x - half), std::min(n, x + half + 1));
  }
  return spans;
}

// Half the line thickness, or -1 when no grid is drawn.
int grid_half(double spacing_px, double px_per_mm, double line_mm) {
  if (!(spacing_px >= 2.0) || !std::isfinite(spacing_px)) return -1;
  const double t = std::nearbyint(line_mm * px_per_mm);
  const int thickness = std::isfinite(t) ? static_cast<int>(std::clamp(t, 1.0, 1e6)) : 1;
  return thickness / 2;
}

// Sets R, G, B of the given spans of a window whose top-left pixel is at
// (x0, y0) of the whole raster.
void paint_spans(cv::Mat& img, int x0, int y0, const Spans& cols, const Spans& rows,
                 const std::array<uint8_t, 3>& rgb) {
  const int cn = img.channels();
  for (const auto& [a, b] : cols) {
    const int lo = std::max(a - x0, 0), hi = std::min(b - x0, img.cols);
    if (lo >= hi) continue;
    for (int y = 0; y < img.rows; ++y) {
      uint8_t* p = img.ptr<uint8_t>(y) + lo * cn;
      for (int x = lo; x < hi; ++x, p += cn) std::memcpy(p, rgb.data(), 3);
    }
  }
  for (const auto& [a, b] : rows) {
    const int lo = std::max(a - y0, 0), hi = std::min(b - y0, img.rows);
    for (int y = lo; y < hi; ++y) {
      uint8_t* p = img.ptr<uint8_t>(y);
      for (int x = 0; x < img.cols; ++x, p += cn) std::memcpy(p, rgb.data(), 3);
    }
  }
}

uint8_t blend(float under, float tone, uint8_t min_rgb) {
  const float d = static_cast<float>(255 - min_rgb) / 255.0f;
  return static_cast<uint8_t>(under * (1.0f - d) + tone * d);
}

}  // namespace

void draw_reference_grid(cv::Mat& rgba, double spacing_mm, double px_per_mm,
                         const std::array<uint8_t, 3>& color_rgb, double line_mm) {
  CV_Assert(rgba.depth() == CV_8U && (rgba.channels() == 3 || rgba.channels() == 4));
  const double spacing_px = spacing_mm * px_per_mm;
  const int half = grid_half(spacing_px, px_per_mm, line_mm);
  if (half < 0) return;
  paint_spans(rgba, 0, 0, grid_spans(rgba.cols, spacing_px, half),
              grid_spans(rgba.rows, spacing_px, half), color_rgb);
}

double zone_line_reach_mm(double mm_per_px) {
  // Half the line, its antialiased edge, and the rounding of corners by the
  // smoothing (about two photo pixels, a fraction of a pixel off the edges).
  return ZONE_LINE_MM / 2.0 + 1.0 / PRINT_PX_PER_MM + 0.5 * mm_per_px;
}

cv::Mat label_boundary_mask(const cv::Mat& labels) {
  CV_Assert(labels.type() == CV_32S);
  cv::Mat mask = cv::Mat::zeros(labels.size(), CV_8U);
  for (int y = 0; y < labels.rows; ++y) {
    const int* row = labels.ptr<int>(y);
    const int* below = y + 1 < labels.rows ? labels.ptr<int>(y + 1) : nullptr;
    uint8_t* m = mask.ptr<uint8_t>(y);
    uint8_t* mb = below ? mask.ptr<uint8_t>(y + 1) : nullptr;
    for (int x = 0; x < labels.cols; ++x) {
      if (x + 1 < labels.cols && row[x] != row[x + 1]) m[x] = m[x + 1] = 255;
      if (below && row[x] != below[x]) m[x] = mb[x] = 255;
    }
  }
  return mask;
}

MasterPlan::MasterPlan(const MasterParams& p)
    : full_w_(p.full_w_px), full_h_(p.full_h_px), band_px_(p.outline_band_px) {
  if (full_w_ < 1 || full_h_ < 1) throw InvalidArgument("dimensions must be >= 1");
  outlines_off_ = p.labels && !p.outlines_on_zones;
  const float o = static_cast<float>(std::clamp(p.outline_grey, 0, 255));
  const float z = static_cast<float>(std::clamp(p.boundary_grey, 0, 255));
  lut_.resize(256 * 256);
  for (int c = 0; c < 256; ++c) {
    // Paper under a zone line covering c / 255 of the pixel.
    const float under = 255.0f - static_cast<float>(c) * (255.0f - z) / 255.0f;
    const bool drawn = !outlines_off_;
    for (int m = 0; m < 256; ++m) {
      lut_[c * 256 + m] = drawn ? blend(under, o, static_cast<uint8_t>(m)) : blend(under, o, 255);
    }
  }
  if (p.labels) {
    if (p.labels->empty() || p.labels->type() != CV_32S) {
      throw InvalidArgument("label map must be a non-empty CV_32S map");
    }
    zones_ = std::make_shared<const ZoneLines>(*p.labels, full_w_, full_h_,
                                               ZONE_LINE_MM * PRINT_PX_PER_MM);
    // The same curves drawn as wide as the zone line and the clearance on
    // either side: the outlines give way where these cover.
    if (p.outline_clear_px > 0.0) {
      clear_ = std::make_shared<const ZoneLines>(
          *p.labels, full_w_, full_h_, ZONE_LINE_MM * PRINT_PX_PER_MM + 2.0 * p.outline_clear_px);
    }
  } else {
    // tint_svg_render returns an exact copy for grey 0.
    copy_rgb_ = o == 0.0f;
  }
  grid_rgb_ = p.grid_color_rgb;
  if (p.grid_spacing_mm && p.grid_px_per_mm && *p.grid_spacing_mm != 0.0 &&
      *p.grid_px_per_mm != 0.0) {
    const double spacing_px = *p.grid_spacing_mm * *p.grid_px_per_mm;
    const int half = grid_half(spacing_px, *p.grid_px_per_mm, DEFAULT_GRID_LINE_MM);
    if (half >= 0) {
      grid_cols_ = grid_spans(full_w_, spacing_px, half);
      grid_rows_ = grid_spans(full_h_, spacing_px, half);
    }
  }
}

MasterComposer::MasterComposer(const std::string& svg_text, std::shared_ptr<const MasterPlan> plan)
    : plan_(std::move(plan)), renderer_(svg_text), bander_(plan_->band_px_) {}

MasterComposer::MasterComposer(std::shared_ptr<const OutlineDrawing> drawing,
                               std::shared_ptr<const MasterPlan> plan)
    : plan_(std::move(plan)), renderer_(std::move(drawing)), bander_(plan_->band_px_) {}

cv::Mat MasterComposer::render_banded(int x0, int y0, int w, int h, bool grey, cv::Mat& buf,
                                      cv::Mat* out) {
  const MasterPlan& p = *plan_;
  // Hollowing a window needs reach px around it, where the master has them:
  // each window is then hollowed exactly as the whole master would be.
  const int r = bander_.reach_px();
  const int ex0 = std::max(0, x0 - r), ey0 = std::max(0, y0 - r);
  const int ew = std::min(p.full_w_, x0 + w + r) - ex0, eh = std::min(p.full_h_, y0 + h + r) - ey0;
  const size_t bytes = static_cast<size_t>(ew) * eh * (grey ? 1 : 4);
  if (buf.total() < bytes)
    buf.create(1, static_cast<int>(std::min<size_t>(bytes, INT32_MAX)), CV_8U);
  CV_Assert(buf.total() >= bytes);
  cv::Mat ext(eh, ew, grey ? CV_8UC1 : CV_8UC4, buf.data);
  if (grey) {
    renderer_.render_min(p.full_w_, p.full_h_, ex0, ey0, ext);
  } else {
    renderer_.render(p.full_w_, p.full_h_, ex0, ey0, ext);
  }
  const cv::Rect inner(x0 - ex0, y0 - ey0, w, h);
  if (out) {
    bander_.apply(ext, inner, *out);
    return *out;
  }
  bander_.apply(ext, inner);
  return ext(inner);
}

bool MasterPlan::grid_crosses(int x0, int x1, int y0, int y1) const {
  for (const auto& [a, b] : grid_cols_) {
    if (a < x1 && b > x0) return true;
  }
  for (const auto& [a, b] : grid_rows_) {
    if (a < y1 && b > y0) return true;
  }
  return false;
}

void MasterPlan::paint_grid_row(int y, int x0, int n, uint8_t* row, int channels) const {
  auto fill = [&](int lo, int hi) {
    for (int x = lo; x < hi; ++x) {
      if (channels == 1) {
        row[x] = grid_rgb_[0];
      } else {
        std::memcpy(row + 3 * x, grid_rgb_.data(), 3);
      }
    }
  };
  for (const auto& [a, b] : grid_rows_) {
    if (a <= y && y < b) {
      fill(0, n);
      return;
    }
  }
  for (const auto& [a, b] : grid_cols_) {
    fill(std::max(a - x0, 0), std::min(b - x0, n));
  }
}

bool MasterComposer::grey_under_grid() const {
  return plan_->zones_ || !plan_->copy_rgb_ || renderer_.grey();
}

void MasterComposer::compose_grey(int x0, int y0, int w, int h, cv::Mat& grey) {
  const MasterPlan& p = *plan_;
  CV_Assert(x0 >= 0 && y0 >= 0 && w >= 1 && h >= 1 && x0 + w <= p.full_w_ && y0 + h <= p.full_h_);
  CV_Assert(grey_under_grid());
  grey.create(h, w, CV_8UC1);
  if (bander_.reach_px() == 0) {
    renderer_.render_min(p.full_w_, p.full_h_, x0, y0, grey);
  } else {
    render_banded(x0, y0, w, h, true, band_buf_, &grey);
  }
  tone_grey(x0, y0, w, h, grey);
}

cv::Mat MasterComposer::compose_grey_rows(int y0, int h, cv::Mat& buf) {
  const MasterPlan& p = *plan_;
  const int r = bander_.reach_px();
  CV_Assert(y0 >= 0 && h >= 1 && y0 + h <= p.full_h_);
  CV_Assert(grey_under_grid());
  CV_Assert(buf.type() == CV_8UC1 && buf.cols == p.full_w_ && buf.rows >= h + 2 * r &&
            buf.isContinuous());
  // The context the master has: up to r rows on either side, placed so the
  // window's rows start at buf's row r.
  const int above = std::min(r, y0), below = std::min(r, p.full_h_ - y0 - h);
  cv::Mat ext = buf.rowRange(r - above, r + h + below);
  renderer_.render_min(p.full_w_, p.full_h_, 0, y0 - above, ext);
  bander_.apply(ext, cv::Rect(0, above, p.full_w_, h));
  cv::Mat rows = buf.rowRange(r, r + h);
  tone_grey(0, y0, p.full_w_, h, rows);
  return rows;
}

void MasterComposer::tone_grey(int x0, int y0, int w, int h, cv::Mat& grey) {
  const MasterPlan& p = *plan_;
  if (!p.zones_ && p.copy_rgb_) return;  // the render's own values
  const uint8_t* lut = p.lut_.data();
  if (!p.zones_) {
    for (int r = 0; r < h; ++r) {
      uint8_t* g = grey.ptr<uint8_t>(r);
      for (int i = 0; i < w; ++i) g[i] = lut[g[i]];
    }
    return;
  }
  // The zone lines are drawn a band of theirs at a time and each band is
  // toned at once, while its coverage is still in the cache.
  const int band = p.zones_->band_rows();
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(std::min(h, band));
  if (cover_buf_.total() < bytes)
    cover_buf_.create(1, static_cast<int>(std::min<size_t>(bytes, INT32_MAX)), CV_8U);
  CV_Assert(cover_buf_.total() >= bytes);
  // Off the zone lines the table keeps black and white as they are whenever
  // the outlines are black: eight such pixels at a time are left alone, so
  // away from the lines only the outlines' antialiased edges are looked up.
  const bool skip_plain = lut[0] == 0 && lut[255] == 255;
  for (int r0 = 0; r0 < h;) {
    const int n = std::min(h - r0, band - (y0 + r0) % band);
    cover_ = cv::Mat(n, w, CV_8UC1, cover_buf_.data);
    p.zones_->draw(x0, y0 + r0, w, n, cover_);
    if (p.clear_) {
      // Near a zone line the outline fades to paper: g + (255 - g) × clear.
      p.clear_->draw(x0, y0 + r0, w, n, clear_buf_);
      for (int r = 0; r < n; ++r) {
        uint8_t* g = grey.ptr<uint8_t>(r0 + r);
        const uint8_t* k = clear_buf_.ptr<uint8_t>(r);
        for (int i = 0; i < w; ++i) {
          if (k[i] != 0) g[i] = static_cast<uint8_t>(g[i] + ((255 - g[i]) * k[i] + 127) / 255);
        }
      }
    }
    for (int r = 0; r < n; ++r) {
      uint8_t* g = grey.ptr<uint8_t>(r0 + r);
      const uint8_t* c = cover_.ptr<uint8_t>(r);
      if (p.outlines_off_) {
        for (int i = 0; i < w; ++i) g[i] = lut[c[i] * 256];
        continue;
      }
      for (int i = 0; i < w;) {
        if (skip_plain && i + 8 <= w) {
          uint64_t gw, cw;
          std::memcpy(&gw, g + i, 8);
          std::memcpy(&cw, c + i, 8);
          if (cw == 0 && (gw == 0 || gw == ~uint64_t{0})) {
            i += 8;
            continue;
          }
        }
        const int end = std::min(w, i + 8);
        for (; i < end; ++i) g[i] = lut[c[i] * 256 + g[i]];
      }
    }
    r0 += n;
  }
}

void MasterComposer::compose(int x0, int y0, int w, int h, cv::Mat& rgb) {
  const MasterPlan& p = *plan_;
  CV_Assert(x0 >= 0 && y0 >= 0 && w >= 1 && h >= 1 && x0 + w <= p.full_w_ && y0 + h <= p.full_h_);
  rgb.create(h, w, CV_8UC3);
  if (grey_under_grid()) {
    compose_grey(x0, y0, w, h, min_buf_);
    cv::cvtColor(min_buf_, rgb, cv::COLOR_GRAY2RGB);
  } else {
    // A coloured drawing copied as it is.
    cv::cvtColor(render_banded(x0, y0, w, h, false, rgba_buf_), rgb, cv::COLOR_RGBA2RGB);
  }
  paint_spans(rgb, x0, y0, p.grid_cols_, p.grid_rows_, p.grid_rgb_);
}

}  // namespace tessaro
