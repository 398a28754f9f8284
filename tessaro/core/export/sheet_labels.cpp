// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/sheet_labels.h"

#include <algorithm>

#include "tessaro/core/export/pages.h"

namespace tessaro {

namespace {

// Cap height of the sans-serif faces, a share of the font size.
constexpr double CAP_HEIGHT = 0.72;
// A band narrower than this holds no marks.
constexpr double MIN_BAND_MM = 4.0;

double pt_for_cap_mm(double cap_mm) { return cap_mm / CAP_HEIGHT * PT_PER_MM; }

// A white box behind marks drawn over the picture, so they read on any tone.
void clear_box(PdfCanvas& c, double x, double y, double w, double h) {
  c.set_fill_grey(1.0);
  c.rect(x, y, w, h, true, false);
}

double width_mm(const std::string& text, PdfFontFace face, double size_pt) {
  return text_width_pt(text, face, size_pt) / PT_PER_MM;
}

// text at size_pt or smaller (not below 4 pt) so that it is at most max_mm wide.
double fitting_pt(const std::string& text, PdfFontFace face, double size_pt, double max_mm) {
  const double w = width_mm(text, face, size_pt);
  if (w <= max_mm || w <= 0) return size_pt;
  return std::max(4.0, size_pt * max_mm / w);
}

// A neighbour's label in a margin beside a vertical edge: the arrow above
// the label, both centred on x, the pair centred on y.
void stacked_label(PdfCanvas& c, double x, double y, const std::string& arrow,
                   const std::string& label, double room_mm) {
  const double size = fitting_pt(label, PdfFontFace::HelveticaBold, 8, room_mm);
  c.set_font(PdfFontFace::HelveticaBold, size);
  const double line = size / PT_PER_MM * 1.1;
  c.text_centred(x, y + 0.15 * line, arrow);
  c.text_centred(x, y - 0.95 * line, label);
}

}  // namespace

std::string column_letters(int col) {
  std::string s;
  for (int n = col + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), char('A' + (n - 1) % 26));
  return s;
}

std::string sheet_label(int col, int row) { return column_letters(col) + std::to_string(row + 1); }

SheetNeighbours sheet_neighbours(const PanelLayout& l, int col, int row) {
  SheetNeighbours n;
  if (col > 0) n.left = sheet_label(col - 1, row);
  if (col < l.cols - 1) n.right = sheet_label(col + 1, row);
  if (row > 0) n.above = sheet_label(col, row - 1);
  if (row < l.rows - 1) n.below = sheet_label(col, row + 1);
  return n;
}

ScaleBar scale_bar(bool imperial) {
  if (imperial) return {50.8, "this bar is 2 in: measure it before printing the rest"};
  return {50.0, "this bar is 50 mm: measure it before printing the rest"};
}

MarkBand sheet_mark_band(const PanelLayout& l, int col, int row) {
  const RectMm t = l.tile_rect_mm(col, row);
  const double left = l.margin_mm, bottom = l.sheet_h_mm - l.margin_mm - t.h;
  const double right_strip = col < l.cols - 1 ? l.overlap_mm : 0.0;
  if (row < l.rows - 1 && l.overlap_mm >= MIN_BAND_MM)
    return {{left, bottom, t.w - right_strip, l.overlap_mm}, true};
  const double below = bottom - l.margin_mm;
  if (below >= MIN_BAND_MM) {
    const double h = std::min(below, 14.0);
    return {{left, bottom - h, t.w, h}, false};
  }
  // The bottom margin, above the footer's line.
  return {{left, 3.2, t.w, std::max(0.0, l.margin_mm - 3.4)}, false};
}

void draw_sheet_labels(PdfCanvas& c, const PanelLayout& l, int col, int row, bool imperial) {
  const RectMm t = l.tile_rect_mm(col, row);
  const double left = l.margin_mm, right = l.margin_mm + t.w;
  const double top = l.sheet_h_mm - l.margin_mm, bottom = top - t.h;
  const double ov = l.overlap_mm;
  const SheetNeighbours n = sheet_neighbours(l, col, row);
  const MarkBand mark_band = sheet_mark_band(l, col, row);
  const PageRect& band = mark_band.rect;
  const bool in_strip = mark_band.covered;

  // The band: own label, then the scale bar with its caption, then the
  // label of the sheet below at the band's right end.
  const std::string own = sheet_label(col, row);
  const double cap = std::clamp(band.h * 0.7, 1.5, 9.0);
  const double label_pt = pt_for_cap_mm(cap);
  const double pad = 1.0;
  double x = band.x + pad;
  const double label_w = width_mm(own, PdfFontFace::HelveticaBold, label_pt);
  const ScaleBar bar = scale_bar(imperial);
  const double caption_pt = std::clamp(band.h * 0.3 / CAP_HEIGHT * PT_PER_MM, 4.0, 6.5);
  const double caption_w = width_mm(bar.caption, PdfFontFace::Helvetica, caption_pt);
  const double bar_block = std::max(bar.length_mm, caption_w);
  const double bar_x = x + label_w + 4.0;
  std::string below_text = n.below ? "↓ " + *n.below : std::string();
  const double below_pt = std::min(label_pt, 10.0);
  const double below_w =
      below_text.empty() ? 0.0 : width_mm(below_text, PdfFontFace::HelveticaBold, below_pt);
  if (in_strip) {
    clear_box(c, band.x, band.y, std::min(band.w, label_w + 4.0 + bar_block + 2 * pad), band.h);
    if (!below_text.empty()) {
      clear_box(c, band.x + band.w - below_w - 2 * pad, band.y, below_w + 2 * pad, band.h);
    }
  }
  c.set_fill_grey(0.0);
  c.set_font(PdfFontFace::HelveticaBold, label_pt);
  c.text(x, band.y + (band.h - cap) / 2.0, own);

  // The bar: a filled strip of exactly its length, the caption above it.
  const double bar_h = std::min(1.0, band.h * 0.15);
  const double bar_y = band.y + band.h * 0.22;
  if (bar_x + bar_block <= band.x + band.w - below_w - 2 * pad) {
    c.rect(bar_x, bar_y, bar.length_mm, bar_h, true, false);
    c.set_stroke_grey(0.0);
    c.set_line_width(0.3);
    const double tick = std::min(1.5, band.h * 0.12);
    c.line(bar_x, bar_y - tick, bar_x, bar_y + bar_h + tick);
    c.line(bar_x + bar.length_mm, bar_y - tick, bar_x + bar.length_mm, bar_y + bar_h + tick);
    c.set_font(PdfFontFace::Helvetica, caption_pt);
    c.text(bar_x, bar_y + bar_h + tick + 0.6, bar.caption);
  }
  if (!below_text.empty()) {
    c.set_font(PdfFontFace::HelveticaBold, below_pt);
    c.text(band.x + band.w - below_w - pad,
           band.y + (band.h - below_pt / PT_PER_MM * CAP_HEIGHT) / 2, below_text);
  }

  // The right neighbour in the right overlap strip (which it covers), or in
  // the right margin when the strip is too narrow.
  if (n.right) {
    const std::string text = "→ " + *n.right;
    if (ov >= 6.0) {
      const double size = fitting_pt(text, PdfFontFace::HelveticaBold, 10, ov - 1.0);
      const double w = width_mm(text, PdfFontFace::HelveticaBold, size);
      const double h = size / PT_PER_MM;
      const double cy = (top + bottom) / 2.0;
      clear_box(c, right - ov, cy - h, ov, 2 * h);
      c.set_fill_grey(0.0);
      c.set_font(PdfFontFace::HelveticaBold, size);
      c.text(right - ov / 2.0 - w / 2.0, cy - h * CAP_HEIGHT / 2.0, text);
    } else {
      c.set_fill_grey(0.0);
      stacked_label(c, right + l.margin_mm / 2.0, (top + bottom) / 2.0, "→", *n.right,
                    std::max(2.0, l.margin_mm - 0.5));
    }
  }
  // The neighbours to the left and above in the margins there, which are
  // trimmed off before the sheet is laid over them.
  c.set_fill_grey(0.0);
  if (n.left) {
    stacked_label(c, l.margin_mm / 2.0, (top + bottom) / 2.0, "←", *n.left,
                  std::max(2.0, l.margin_mm - 0.5));
  }
  if (n.above) {
    const double size = std::clamp((l.margin_mm - 1.0) / CAP_HEIGHT * PT_PER_MM, 4.0, 8.0);
    c.set_font(PdfFontFace::HelveticaBold, size);
    c.text_centred((left + right) / 2.0, top + (l.margin_mm - size / PT_PER_MM * CAP_HEIGHT) / 2.0,
                   "↑ " + *n.above);
  }
  c.set_fill_grey(0.0);
}

}  // namespace tessaro
