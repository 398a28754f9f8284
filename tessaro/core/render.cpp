// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/render.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

#include "tessaro/core/errors.h"

namespace tessaro {

namespace {

// Pixel positions farther than this from a window are held at it: no real
// drawing comes near, and it keeps cairo's 24.8 fixed-point numbers in range
// for any drawing the reader accepts.
constexpr double PIXEL_LIMIT = 1 << 22;

// cairo's largest image side, and the memory of one tile's canvas.
constexpr int MAX_TILE_SIDE = 32767;
constexpr size_t MAX_TILE_BYTES = size_t{64} << 20;

// The map from a shape's coordinates to pixels of a window whose top-left
// corner is (x0, y0) of the whole render. The whole render's position is
// computed first and the window's whole-pixel offset subtracted after, which
// is exact: every window sees the same fractions of a pixel, and cairo's
// fixed-point geometry is the whole render's shifted by whole pixels.
struct PixelMap {
  Affine m;
  double x0, y0;
  double x(const std::array<float, 2>& p) const {
    return std::clamp(m.a * p[0] + m.c * p[1] + m.e - x0, -PIXEL_LIMIT, PIXEL_LIMIT);
  }
  double y(const std::array<float, 2>& p) const {
    return std::clamp(m.b * p[0] + m.d * p[1] + m.f - y0, -PIXEL_LIMIT, PIXEL_LIMIT);
  }
};

// Whether a shape's bounds, mapped, touch the window (with a pixel to spare
// for antialiasing).
bool touches(const OutlineShape& s, const Affine& m, double x0, double y0, int w, int h) {
  double lo_x = HUGE_VAL, lo_y = HUGE_VAL, hi_x = -HUGE_VAL, hi_y = -HUGE_VAL;
  for (const auto& [bx, by] : {std::pair{s.bounds[0], s.bounds[1]},
                               {s.bounds[2], s.bounds[1]},
                               {s.bounds[0], s.bounds[3]},
                               {s.bounds[2], s.bounds[3]}}) {
    const double x = m.a * bx + m.c * by + m.e, y = m.b * bx + m.d * by + m.f;
    lo_x = std::min(lo_x, x);
    hi_x = std::max(hi_x, x);
    lo_y = std::min(lo_y, y);
    hi_y = std::max(hi_y, y);
  }
  return hi_x >= x0 - 1 && lo_x <= x0 + w + 1 && hi_y >= y0 - 1 && lo_y <= y0 + h + 1;
}

struct CairoContext {
  cairo_surface_t* surface;
  cairo_t* cr;
  CairoContext(uint8_t* data, cairo_format_t format, int w, int h, int stride)
      : surface(cairo_image_surface_create_for_data(data, format, w, h, stride)),
        cr(cairo_create(surface)) {
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
      throw std::bad_alloc();
    }
  }
  ~CairoContext() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  CairoContext(const CairoContext&) = delete;
  CairoContext& operator=(const CairoContext&) = delete;
};

// Adds a shape's path to cr in window pixels.
void add_path(cairo_t* cr, const OutlineDrawing& d, const OutlineShape& shape,
              const PixelMap& map) {
  const std::array<float, 2>* p = d.points.data() + shape.point_begin;
  for (size_t v = shape.verb_begin; v < shape.verb_end; ++v) {
    switch (d.verbs[v]) {
      case PathVerb::Move:
        cairo_move_to(cr, map.x(*p), map.y(*p));
        ++p;
        break;
      case PathVerb::Line:
        cairo_line_to(cr, map.x(*p), map.y(*p));
        ++p;
        break;
      case PathVerb::Cubic:
        cairo_curve_to(cr, map.x(p[0]), map.y(p[0]), map.x(p[1]), map.y(p[1]), map.x(p[2]),
                       map.y(p[2]));
        p += 3;
        break;
      case PathVerb::Close:
        cairo_close_path(cr);
        break;
    }
  }
}

bool all_black(const OutlineDrawing& d) {
  for (const OutlineShape& s : d.shapes) {
    if (s.fill_rgb != std::array<uint8_t, 3>{0, 0, 0}) return false;
  }
  return true;
}

}  // namespace

SvgWindowRenderer::SvgWindowRenderer(const std::string& svg_text)
    : SvgWindowRenderer(std::make_shared<const OutlineDrawing>(parse_outline_svg(svg_text))) {}

SvgWindowRenderer::SvgWindowRenderer(std::shared_ptr<const OutlineDrawing> drawing)
    : drawing_(std::move(drawing)), grey_(all_black(*drawing_)) {}

SvgWindowRenderer::~SvgWindowRenderer() = default;

void SvgWindowRenderer::draw(int full_w_px, int full_h_px, int x0_px, int y0_px, int w, int h) {
  const cairo_format_t format = grey_ ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_RGB24;
  stride_ = cairo_format_stride_for_width(format, w);
  const size_t bytes = static_cast<size_t>(stride_) * h;
  if (canvas_.size() < bytes) canvas_.resize(bytes);
  // A8 holds the ink's coverage over nothing; RGB24 the colours over white.
  std::fill_n(canvas_.data(), bytes, grey_ ? 0 : 255);
  CairoContext c(canvas_.data(), format, w, h, stride_);
  cairo_set_antialias(c.cr, CAIRO_ANTIALIAS_DEFAULT);

  const OutlineDrawing& d = *drawing_;
  const double sx = full_w_px / d.view_w, sy = full_h_px / d.view_h;
  const Affine view{sx, 0, 0, sy, -d.view_x * sx, -d.view_y * sy};
  for (const OutlineShape& shape : d.shapes) {
    const PixelMap map{view.after(shape.transform), static_cast<double>(x0_px),
                       static_cast<double>(y0_px)};
    if (!touches(shape, map.m, map.x0, map.y0, w, h)) continue;
    cairo_set_fill_rule(
        c.cr, shape.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgb(c.cr, shape.fill_rgb[0] / 255.0, shape.fill_rgb[1] / 255.0,
                         shape.fill_rgb[2] / 255.0);
    add_path(c.cr, d, shape, map);
    cairo_fill(c.cr);
  }
  cairo_surface_flush(c.surface);
  if (cairo_status(c.cr) != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
}

template <typename Convert>
void SvgWindowRenderer::render_tiles(int full_w_px, int full_h_px, int x0_px, int y0_px,
                                     cv::Mat& out, Convert convert) {
  if (full_w_px < 1 || full_h_px < 1 || out.cols < 1 || out.rows < 1) {
    throw InvalidArgument("dimensions must be >= 1");
  }
  // cairo clips what lies left of an image, which shifts antialiased
  // edges by a level or two; a window that fits is therefore drawn from the
  // render's left edge, so that its pixels are exactly the whole render's.
  // cairo draws into images of at most 32,767 px a side: wider windows are
  // drawn in tiles.
  const int pad = x0_px + out.cols <= MAX_TILE_SIDE ? x0_px : 0;
  const int span = pad + out.cols;
  const int n_cols = (span + MAX_TILE_SIDE - 1) / MAX_TILE_SIDE;
  const int tile_w = (span + n_cols - 1) / n_cols;
  const int tile_h = static_cast<int>(std::clamp<size_t>(
      MAX_TILE_BYTES / (static_cast<size_t>(tile_w) * 4), 1, static_cast<size_t>(MAX_TILE_SIDE)));
  const size_t px_bytes = grey_ ? 1 : 4;
  for (int ty = 0; ty < out.rows; ty += tile_h) {
    for (int tx = 0; tx < span; tx += tile_w) {
      const int w = std::min(tile_w, span - tx), h = std::min(tile_h, out.rows - ty);
      draw(full_w_px, full_h_px, x0_px - pad + tx, y0_px + ty, w, h);
      // The tile's columns that belong to out.
      const int skip = std::max(0, pad - tx);
      if (skip >= w) continue;
      for (int r = 0; r < h; ++r) {
        convert(canvas_.data() + static_cast<size_t>(r) * stride_ + skip * px_bytes,
                out.ptr<uint8_t>(ty + r), tx + skip - pad, w - skip);
      }
    }
  }
}

void SvgWindowRenderer::render(int full_w_px, int full_h_px, int x0_px, int y0_px, cv::Mat& out) {
  CV_Assert(out.type() == CV_8UC4);
  const bool grey = grey_;
  render_tiles(full_w_px, full_h_px, x0_px, y0_px, out,
               [grey](const uint8_t* src, uint8_t* row, int tx, int w) {
                 uint8_t* dst = row + static_cast<size_t>(tx) * 4;
                 if (grey) {
                   for (int i = 0; i < w; ++i, dst += 4) {
                     dst[0] = dst[1] = dst[2] = static_cast<uint8_t>(255 - src[i]);
                     dst[3] = 255;
                   }
                 } else {
                   const auto* px = reinterpret_cast<const uint32_t*>(src);
                   for (int i = 0; i < w; ++i, dst += 4) {
                     dst[0] = static_cast<uint8_t>(px[i] >> 16);
                     dst[1] = static_cast<uint8_t>(px[i] >> 8);
                     dst[2] = static_cast<uint8_t>(px[i]);
                     dst[3] = 255;
                   }
                 }
               });
}

void SvgWindowRenderer::render_min(int full_w_px, int full_h_px, int x0_px, int y0_px,
                                   cv::Mat& out) {
  CV_Assert(out.type() == CV_8UC1);
  const bool grey = grey_;
  render_tiles(full_w_px, full_h_px, x0_px, y0_px, out,
               [grey](const uint8_t* src, uint8_t* row, int tx, int w) {
                 uint8_t* dst = row + tx;
                 if (grey) {
                   for (int i = 0; i < w; ++i) dst[i] = static_cast<uint8_t>(255 - src[i]);
                 } else {
                   const auto* px = reinterpret_cast<const uint32_t*>(src);
                   for (int i = 0; i < w; ++i) {
                     dst[i] =
                         std::min({static_cast<uint8_t>(px[i] >> 16),
                                   static_cast<uint8_t>(px[i] >> 8), static_cast<uint8_t>(px[i])});
                   }
                 }
               });
}

cv::Mat render_svg_window_to_rgba(const std::string& svg_text, int full_w_px, int full_h_px,
                                  int x0_px, int y0_px, int width_px, int height_px) {
  if (full_w_px < 1 || full_h_px < 1 || width_px < 1 || height_px < 1) {
    throw InvalidArgument("dimensions must be >= 1");
  }
  SvgWindowRenderer renderer(svg_text);
  cv::Mat out(height_px, width_px, CV_8UC4);
  renderer.render(full_w_px, full_h_px, x0_px, y0_px, out);
  return out;
}

cv::Mat render_svg_to_rgba(const std::string& svg_text, int width_px, int height_px) {
  return render_svg_window_to_rgba(svg_text, width_px, height_px, 0, 0, width_px, height_px);
}

cv::Mat tint_svg_render(const cv::Mat& rgba, int grey) {
  CV_Assert(rgba.type() == CV_8UC4);
  const int g = std::clamp(grey, 0, 255);
  if (g == 0) return rgba.clone();
  cv::Mat out(rgba.size(), CV_8UC4);
  const float gf = static_cast<float>(g);
  for (int y = 0; y < rgba.rows; ++y) {
    const uint8_t* src = rgba.ptr<uint8_t>(y);
    uint8_t* dst = out.ptr<uint8_t>(y);
    for (int x = 0; x < rgba.cols; ++x, src += 4, dst += 4) {
      const uint8_t m = std::min({src[0], src[1], src[2]});
      const float darkness = static_cast<float>(255 - m) / 255.0f;
      const float v = 255.0f * (1.0f - darkness) + gf * darkness;
      const auto vb = static_cast<uint8_t>(v);
      dst[0] = dst[1] = dst[2] = vb;
      dst[3] = src[3];
    }
  }
  return out;
}

}  // namespace tessaro
