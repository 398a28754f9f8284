// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/map_page.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>

#include "tessaro/core/export/flate.h"
#include "tessaro/core/export/master.h"
#include "tessaro/core/export/pages.h"
#include "tessaro/core/render.h"

namespace tessaro {

namespace {

constexpr double MARGIN = 12.0, TITLE_BAND = 12.0, NOTES_BAND = 44.0;
// Resolution of the small picture (about 100 dpi): enough to find the
// subject's parts on paper, a few megabytes while it is made.
constexpr double MAP_PX_PER_MM = 4.0;

std::string map_length_text(double mm, bool imperial) {
  return imperial ? format_fixed(mm / 25.4, 2) + " in" : format_fixed(mm / 10.0, 1) + " cm";
}

// The outline drawing in grey, lightened so the sheet grid stands out, with
// the overlap strips tinted blue.
FlateImage map_image(const PanelLayout& l, std::shared_ptr<const OutlineDrawing> drawing, int w_px,
                     int h_px) {
  cv::Mat grey(h_px, w_px, CV_8UC1);
  SvgWindowRenderer(std::move(drawing)).render_min(w_px, h_px, 0, 0, grey);
  const double kx = w_px / l.target_w_mm, ky = h_px / l.target_h_mm;
  std::vector<uint8_t> overlap_col(static_cast<size_t>(w_px), 0),
      overlap_row(static_cast<size_t>(h_px), 0);
  for (int col = 1; col < l.cols; ++col) {
    const RectMm t = l.tile_rect_mm(col, 0);
    const int a = std::clamp(static_cast<int>(std::floor(t.x * kx)), 0, w_px);
    const int b = std::clamp(static_cast<int>(std::ceil((t.x + l.overlap_mm) * kx)), 0, w_px);
    std::fill(overlap_col.begin() + a, overlap_col.begin() + b, 1);
  }
  for (int row = 1; row < l.rows; ++row) {
    const RectMm t = l.tile_rect_mm(0, row);
    const int a = std::clamp(static_cast<int>(std::floor(t.y * ky)), 0, h_px);
    const int b = std::clamp(static_cast<int>(std::ceil((t.y + l.overlap_mm) * ky)), 0, h_px);
    std::fill(overlap_row.begin() + a, overlap_row.begin() + b, 1);
  }
  const size_t row_bytes = static_cast<size_t>(w_px) * 3;
  std::vector<uint8_t> rgb(row_bytes * static_cast<size_t>(h_px));
  for (int y = 0; y < h_px; ++y) {
    const uint8_t* src = grey.ptr<uint8_t>(y);
    uint8_t* dst = rgb.data() + row_bytes * static_cast<size_t>(y);
    for (int x = 0; x < w_px; ++x) {
      const int v = src[x];
      const int g = 255 - (255 - v) * 2 / 5;
      const bool ov = overlap_col[static_cast<size_t>(x)] || overlap_row[static_cast<size_t>(y)];
      dst[3 * x] = static_cast<uint8_t>(ov ? g * 200 / 255 : g);
      dst[3 * x + 1] = static_cast<uint8_t>(ov ? g * 220 / 255 : g);
      dst[3 * x + 2] = static_cast<uint8_t>(g);
    }
  }
  grey.release();
  FlateCompressor compressor(FLATE_LEVEL);
  Deflater z;
  z.append(compressor.compress_rows_up(rgb.data(), static_cast<ptrdiff_t>(row_bytes), h_px,
                                       row_bytes, 3));
  FlateImage img;
  img.width_px = w_px;
  img.height_px = h_px;
  img.predicted = true;
  img.data = z.finish();
  return img;
}

}  // namespace

MapGeometry map_geometry(const PanelLayout& l) {
  MapGeometry g;
  const Paper& p = l.paper_size();
  g.page_w = p.short_mm;
  g.page_h = p.long_mm;
  const double aspect = l.target_w_mm / std::max(0.000001, l.target_h_mm);
  if (aspect > 1.0) std::swap(g.page_w, g.page_h);
  const double avail_w = g.page_w - 2 * MARGIN;
  const double avail_h = g.page_h - 2 * MARGIN - TITLE_BAND - NOTES_BAND;
  g.box.w = avail_w;
  g.box.h = avail_w / aspect;
  if (g.box.h > avail_h) {
    g.box.h = avail_h;
    g.box.w = avail_h * aspect;
  }
  g.box.x = MARGIN + (avail_w - g.box.w) / 2.0;
  g.box.y = g.page_h - MARGIN - TITLE_BAND - g.box.h;
  return g;
}

std::vector<std::string> map_notes(const PanelLayout& l, bool imperial,
                                   std::optional<double> grid_spacing_mm) {
  const Paper& p = l.paper_size();
  const std::string last = sheet_label(l.cols - 1, l.rows - 1);
  std::vector<std::string> notes;
  notes.push_back("Subject " + map_length_text(l.target_w_mm, imperial) + " × " +
                  map_length_text(l.target_h_mm, imperial) + "  ·  " +
                  std::to_string(l.n_sheets()) + (l.n_sheets() == 1 ? " sheet" : " sheets") + " (" +
                  std::to_string(l.cols) + " across × " + std::to_string(l.rows) + " down, A1 to " +
                  last + ")  ·  " + p.name + " " + l.orientation + "  ·  overlap " +
                  (imperial ? format_fixed(l.overlap_mm / 25.4, 2) + " in"
                            : format_fixed(l.overlap_mm, 0) + " mm"));
  notes.push_back(
      "Print at “Actual size” / 100 %, never “Fit” or “Shrink to page”. Print sheet A1 first "
      "and measure its scale bar (" +
      std::string(imperial ? "2 in" : "50 mm") + ") before printing the rest.");
  notes.push_back(
      "Assemble: trim the margin on the left and top edges of every sheet after column A and row "
      "1, lay each sheet over the one to its left and the one above, matching the crosses, and "
      "tape it.");
  notes.push_back(
      "Columns A, B, C … run left to right, rows 1, 2, 3 … top to bottom; each sheet carries its "
      "label and its neighbours' labels at the edges they share (→ B1). Shaded: overlaps.");
  if (grid_spacing_mm) {
    notes.push_back("Reference grid every " + map_length_text(*grid_spacing_mm, imperial) +
                    ": its squares are named the same way, letters across, numbers down.");
  }
  return notes;
}

FlateImage sheet_map_picture(const PanelLayout& l, std::shared_ptr<const OutlineDrawing> drawing) {
  const MapGeometry g = map_geometry(l);
  const int w_px = std::max(1, static_cast<int>(std::nearbyint(g.box.w * MAP_PX_PER_MM)));
  const int h_px = std::max(1, static_cast<int>(std::nearbyint(g.box.h * MAP_PX_PER_MM)));
  return map_image(l, std::move(drawing), w_px, h_px);
}

void draw_sheet_map_page(PdfCanvas& c, const PanelLayout& l, const FlateImage& picture,
                         bool imperial, std::optional<double> grid_spacing_mm) {
  const MapGeometry g = map_geometry(l);
  const int image = c.add_image(picture);
  c.start_section("Map");
  c.begin_page(g.page_w, g.page_h);
  c.set_fill_grey(0.0);
  c.set_font(PdfFontFace::HelveticaBold, 12);
  c.text(MARGIN, g.page_h - MARGIN - 5, "Tessaro Studio — Sheet map");
  c.image(image, g.box.x, g.box.y, g.box.w, g.box.h);

  // The sheets' windows, each labelled at the centre of the part it alone
  // shows.
  const double k = g.box.w / l.target_w_mm;
  c.set_stroke_rgb(0.1, 0.25, 0.7);
  c.set_line_width(0.6);
  for (int row = 0; row < l.rows; ++row) {
    for (int col = 0; col < l.cols; ++col) {
      const RectMm t = l.tile_rect_mm(col, row);
      c.rect(g.box.x + t.x * k, g.box.y + g.box.h - (t.y + t.h) * k, t.w * k, t.h * k, false, true);
    }
  }
  const double cell = std::min(l.step_x(), l.step_y()) * k;
  const double size = std::clamp(cell * 0.3 * PT_PER_MM, 4.0, 24.0);
  for (int row = 0; row < l.rows; ++row) {
    for (int col = 0; col < l.cols; ++col) {
      const RectMm t = l.tile_rect_mm(col, row);
      const double x0 = t.x + (col > 0 ? l.overlap_mm : 0.0);
      const double x1 = t.x + t.w - (col < l.cols - 1 ? l.overlap_mm : 0.0);
      const double y0 = t.y + (row > 0 ? l.overlap_mm : 0.0);
      const double y1 = t.y + t.h - (row < l.rows - 1 ? l.overlap_mm : 0.0);
      const double cx = g.box.x + (x0 + x1) / 2.0 * k;
      const double cy = g.box.y + g.box.h - (y0 + y1) / 2.0 * k;
      // On a white patch: the picture may be dark there. Smaller in a
      // narrow last column or row, to stay inside its own part.
      const std::string label = sheet_label(col, row);
      const double full_w = text_width_pt(label, PdfFontFace::HelveticaBold, size) / PT_PER_MM;
      const double fit = std::min({1.0, 0.5 * (y1 - y0) * k / (size / PT_PER_MM * 0.72),
                                   0.85 * (x1 - x0) * k / std::max(0.001, full_w)});
      const double cell_size = std::max(3.0, size * fit);
      c.set_font(PdfFontFace::HelveticaBold, cell_size);
      const double w = full_w * cell_size / size;
      const double cap = cell_size / PT_PER_MM * 0.72, pad = std::max(0.3, cap * 0.2);
      c.set_fill_grey(1.0);
      c.rect(cx - w / 2 - pad, cy - cap / 2 - pad, w + 2 * pad, cap + 2 * pad, true, false);
      c.set_fill_rgb(0.1, 0.25, 0.7);
      c.text_centred(cx, cy - cap / 2, label);
    }
  }

  // The notes under the picture, each fitted to the page's width on one or
  // two lines.
  c.set_fill_grey(0.0);
  double y = g.box.y - 7.0;
  const double text_w = g.page_w - 2 * MARGIN;
  bool first = true;
  for (const std::string& note : map_notes(l, imperial, grid_spacing_mm)) {
    const PdfFontFace face = first ? PdfFontFace::HelveticaBold : PdfFontFace::Helvetica;
    const double pt = first ? 9.0 : 8.5;
    std::string rest = note;
    while (!rest.empty()) {
      // As many words as fit.
      std::string line;
      size_t pos = 0;
      while (pos < rest.size()) {
        size_t next = rest.find(' ', pos + 1);
        if (next == std::string::npos) next = rest.size();
        const std::string candidate = rest.substr(0, next);
        if (!line.empty() && text_width_pt(candidate, face, pt) / PT_PER_MM > text_w) break;
        line = candidate;
        pos = next;
      }
      c.set_font(face, pt);
      c.text(MARGIN, y, line);
      y -= pt / PT_PER_MM * 1.35;
      rest = pos < rest.size() ? rest.substr(pos + 1) : std::string();
    }
    y -= 1.2;
    first = false;
  }
  c.end_page();
}

}  // namespace tessaro
