// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/grid_labels.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tessaro/core/export/sheet_labels.h"

namespace tessaro {

namespace {

constexpr double CAP_HEIGHT = 0.72;
// More squares than this across a window are not named: the names would
// touch.
constexpr int MAX_SQUARES = 2000;

void set_grid_colour(PdfCanvas& c, const GridLines& g) {
  c.set_fill_rgb(g.rgb[0] / 255.0, g.rgb[1] / 255.0, g.rgb[2] / 255.0);
}

// The squares [first, last] that the span [a, b) of subject mm touches.
std::pair<int, int> squares(double a, double b, double spacing) {
  return {static_cast<int>(std::floor(a / spacing)), static_cast<int>(std::ceil(b / spacing)) - 1};
}

}  // namespace

void draw_grid_labels(PdfCanvas& c, const PlacedWindow& at, const GridLines& grid, double font_pt) {
  const double s = grid.spacing_mm;
  if (!(s > 0.0) || !(at.scale > 0.0)) return;
  const RectMm& t = at.window;
  const double cap = font_pt / PT_PER_MM * CAP_HEIGHT, pad = 0.6;
  c.set_font(PdfFontFace::HelveticaBold, font_pt);
  const auto [c0, c1] = squares(t.x, t.x + t.w, s);
  if (c1 - c0 < MAX_SQUARES) {
    for (int i = std::max(0, c0); i <= c1; ++i) {
      const double a = std::max(t.x, i * s), b = std::min(t.x + t.w, (i + 1) * s);
      const std::string name = column_letters(i);
      const double w = text_width_pt(name, PdfFontFace::HelveticaBold, font_pt) / PT_PER_MM;
      if ((b - a) * at.scale < w + 4 * pad) continue;
      const double cx = at.page_x + ((a + b) / 2 - t.x) * at.scale;
      const double top = at.page_top - 0.4;
      c.set_fill_grey(1.0);
      c.rect(cx - w / 2 - pad, top - cap - 2 * pad, w + 2 * pad, cap + 2 * pad, true, false);
      set_grid_colour(c, grid);
      c.text(cx - w / 2, top - cap - pad, name);
    }
  }
  const auto [r0, r1] = squares(t.y, t.y + t.h, s);
  if (r1 - r0 < MAX_SQUARES) {
    for (int j = std::max(0, r0); j <= r1; ++j) {
      const double a = std::max(t.y, j * s), b = std::min(t.y + t.h, (j + 1) * s);
      if ((b - a) * at.scale < cap + 4 * pad) continue;
      const std::string name = std::to_string(j + 1);
      const double w = text_width_pt(name, PdfFontFace::HelveticaBold, font_pt) / PT_PER_MM;
      const double cy = at.page_top - ((a + b) / 2 - t.y) * at.scale;
      const double left = at.page_x + 0.4;
      c.set_fill_grey(1.0);
      c.rect(left, cy - cap / 2 - pad, w + 2 * pad, cap + 2 * pad, true, false);
      set_grid_colour(c, grid);
      c.text(left + pad, cy - cap / 2, name);
    }
  }
  c.set_fill_grey(0.0);
}

void draw_grid_lines(PdfCanvas& c, const PlacedWindow& at, const GridLines& grid, double line_pt) {
  const double s = grid.spacing_mm;
  if (!(s > 0.0) || !(at.scale > 0.0)) return;
  const RectMm& t = at.window;
  // Lines closer than a millimetre on the page would hide the picture.
  if (s * at.scale < 1.0) return;
  c.set_stroke_rgb(grid.rgb[0] / 255.0, grid.rgb[1] / 255.0, grid.rgb[2] / 255.0);
  c.set_line_width(line_pt);
  const double right = at.page_x + t.w * at.scale, bottom = at.page_top - t.h * at.scale;
  for (int i = static_cast<int>(std::ceil(t.x / s)); i * s <= t.x + t.w; ++i) {
    const double x = at.page_x + (i * s - t.x) * at.scale;
    c.line(x, bottom, x, at.page_top);
  }
  for (int j = static_cast<int>(std::ceil(t.y / s)); j * s <= t.y + t.h; ++j) {
    const double y = at.page_top - (j * s - t.y) * at.scale;
    c.line(at.page_x, y, right, y);
  }
  c.set_stroke_grey(0.0);
}

}  // namespace tessaro
