// SPDX-License-Identifier: GPL-3.0-or-later
#include <QString>
#include <algorithm>

#include "tessaro/core/export/flate.h"
#include "tessaro/core/export/number_badge.h"
#include "tessaro/core/export/pages.h"

namespace tessaro {

namespace {

// Millimetres. The title band lies above the picture, the bottom band below it, where the note
// about tint numbers goes.
constexpr double MARGIN = 12.0, TITLE_BAND = 10.0, BOTTOM_BAND = 6.0;

// The label map in its tint colours, compressed a band of rows at a time;
// labels outside the tints (there should be none) show as white.
FlateImage posterized_image(const QuantizeResult& qr) {
  FlateImage img;
  img.width_px = qr.labels.cols;
  img.height_px = qr.labels.rows;
  const int k = qr.n_colors();
  FlateCompressor compressor(FLATE_LEVEL);
  Deflater z;
  const size_t row_bytes = static_cast<size_t>(img.width_px) * 3;
  const int band_rows = static_cast<int>(std::max<size_t>(1, (size_t{1} << 20) / row_bytes));
  std::vector<uint8_t> band(row_bytes * static_cast<size_t>(band_rows));
  for (int y0 = 0; y0 < img.height_px; y0 += band_rows) {
    const int rows = std::min(band_rows, img.height_px - y0);
    for (int r = 0; r < rows; ++r) {
      const int* lab = qr.labels.ptr<int>(y0 + r);
      uint8_t* row = band.data() + row_bytes * static_cast<size_t>(r);
      for (int x = 0; x < img.width_px; ++x) {
        const int t = lab[x];
        const uint8_t* rgb = t >= 0 && t < k ? qr.centers_rgb.ptr<uint8_t>(t) : nullptr;
        for (int c = 0; c < 3; ++c) row[x * 3 + c] = rgb ? rgb[c] : 255;
      }
    }
    // Wide areas of one tint: the rows compressor's kind of picture.
    z.append(compressor.compress_rows_up(band.data(), static_cast<ptrdiff_t>(row_bytes), rows,
                                         row_bytes, 3));
  }
  img.predicted = true;
  img.data = z.finish();
  return img;
}

}  // namespace

// The decimal mark is a point in every locale, since QString::number ignores the user's settings.
std::string format_fixed(double v, int decimals) {
  return QString::number(v, 'f', decimals).toStdString();
}

std::string size_text(double w_mm, double h_mm, bool imperial) {
  const double per = imperial ? 25.4 : 10.0;
  return format_fixed(w_mm / per, 1) + "×" + format_fixed(h_mm / per, 1) +
         (imperial ? " in" : " cm");
}

std::string length_text(double mm, bool imperial) {
  return imperial ? format_fixed(mm / 25.4, 2) + " in" : format_fixed(mm, 0) + " mm";
}

PreviewGeometry preview_geometry(double target_w_mm, double target_h_mm, const Paper& paper) {
  PreviewGeometry g;
  g.page_w = paper.short_mm;
  g.page_h = paper.long_mm;
  const double aspect = target_w_mm / std::max(0.000001, target_h_mm);
  if (aspect > 1.0) std::swap(g.page_w, g.page_h);
  const double avail_w = g.page_w - 2 * MARGIN;
  const double avail_h = g.page_h - 2 * MARGIN - TITLE_BAND - BOTTOM_BAND;
  // Fills the width first and falls back to the full height if that comes out too tall. On 210×297
  // paper a 2000×1000 mm subject turns the page to 297×210: 273 wide gives 136.5 high, within the
  // 170 available, and box_y becomes 51.5.
  g.box_w = avail_w;
  g.box_h = g.box_w / aspect;
  if (g.box_h > avail_h) {
    g.box_h = avail_h;
    g.box_w = g.box_h * aspect;
  }
  g.box_x = MARGIN + (avail_w - g.box_w) / 2.0;
  g.box_y = g.page_h - MARGIN - TITLE_BAND - g.box_h;
  return g;
}

void draw_color_preview_page(PdfCanvas& c, const PanelLayout& layout, const QuantizeResult& qr,
                             const std::vector<Region>& regions, int source_w_px, int source_h_px,
                             bool draw_numbers, bool imperial, const GridLines* grid) {
  const PreviewGeometry g =
      preview_geometry(layout.target_w_mm, layout.target_h_mm, layout.paper_size());
  const bool picture = !qr.labels.empty() && qr.labels.type() == CV_32S;
  const int image = picture ? c.add_image(posterized_image(qr)) : -1;
  c.begin_page(g.page_w, g.page_h);
  c.set_fill_grey(0.0);
  c.set_font(PdfFontFace::HelveticaBold, 12);
  // Title and subtitle share the title band; the subtitle's descenders stay
  // clear of the picture below.
  c.text(MARGIN, g.page_h - 17, "Tessaro Studio — Colour preview (reference)");
  c.set_font(PdfFontFace::Helvetica, 8);
  c.set_fill_grey(0.4);
  c.text(MARGIN, g.page_h - 21,
         "Subject " + size_text(layout.target_w_mm, layout.target_h_mm, imperial) + "  scaled to " +
             size_text(g.box_w, g.box_h, imperial) + "  ·  " + std::to_string(qr.n_colors()) +
             " tints");
  c.set_fill_grey(0.0);

  if (picture) c.image(image, g.box_x, g.box_y, g.box_w, g.box_h);
  c.set_stroke_grey(0.3);
  c.set_line_width(0.3);
  c.rect(g.box_x, g.box_y, g.box_w, g.box_h, false, true);
  const PlacedWindow whole{{0.0, 0.0, layout.target_w_mm, layout.target_h_mm},
                           g.box_x,
                           g.box_y + g.box_h,
                           g.box_w / std::max(0.000001, layout.target_w_mm)};
  if (grid) draw_grid_lines(c, whole, *grid, 0.4);

  if (draw_numbers && !regions.empty() && source_w_px != 0 && source_h_px != 0) {
    const double sx = g.box_w / source_w_px, sy = g.box_h / source_h_px;
    const double mm_per_px = std::min(sx, sy);
    // A circle keeps clear of its region's edge; the picture has no lines.
    const double keep_clear = PREVIEW_BADGE.line_width_pt / PT_PER_MM / 2.0;
    const auto room = [&](const Region& r) { return r.clearance_px * mm_per_px - keep_clear; };
    // Region numbers when every one fits its region at the smallest font;
    // otherwise each region large enough shows its tint's number.
    bool region_numbers = true;
    for (const Region& r : regions) {
      const double space = room(r);
      if (fit_number_badge(std::to_string(r.region_id), PREVIEW_BADGE, space).radius_mm > space) {
        region_numbers = false;
        break;
      }
    }
    for (const Region& r : regions) {
      const std::string digits = std::to_string(region_numbers ? r.region_id : r.cluster + 1);
      const double space = room(r);
      const BadgeFit fit = fit_number_badge(digits, PREVIEW_BADGE, space);
      if (fit.radius_mm > space) continue;
      // Label points are pixels; the circle sits on the pixel's centre.
      const double x = g.box_x + (r.centroid_xy.x + 0.5) * sx;
      const double y = g.box_y + g.box_h - (r.centroid_xy.y + 0.5) * sy;
      draw_number_badge(c, x, y, PREVIEW_BADGE, fit, digits);
    }
    c.set_fill_grey(0.0);
    c.set_stroke_grey(0.0);
    if (!region_numbers) {
      const FittedText note = fit_text(
          "Region numbers are too small for this page: each region large enough shows its "
          "tint's number (see the legend). The sheets carry every region number.",
          PdfFontFace::HelveticaOblique, 7, g.page_w - 2 * MARGIN);
      c.set_font(PdfFontFace::HelveticaOblique, note.size_pt);
      c.set_fill_grey(0.4);
      c.text(MARGIN, g.box_y - 4, note.text);
      c.set_fill_grey(0.0);
    }
  }
  if (grid) draw_grid_labels(c, whole, *grid, 5);
  c.end_page();
}

}  // namespace tessaro
