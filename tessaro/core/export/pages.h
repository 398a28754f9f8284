// SPDX-License-Identifier: GPL-3.0-or-later
// The pages after the sheets: the colour preview page and the legend pages,
// and the text fitting the legend needs. Internal to the export; drawn on the
// export thread into a PdfCanvas.
#pragma once

#include <string>
#include <vector>

#include "tessaro/core/colorize/match.h"
#include "tessaro/core/colorize/quantize.h"
#include "tessaro/core/colorize/regions.h"
#include "tessaro/core/export/grid_labels.h"
#include "tessaro/core/export/pdf_canvas.h"
#include "tessaro/core/paneling.h"

namespace tessaro {

// v with the given number of decimals, without the user's locale ("127.5").
std::string format_fixed(double v, int decimals);
// A subject's size for the page texts: "170.0×95.6 cm", or with inches
// chosen "66.9×37.6 in".
std::string size_text(double w_mm, double h_mm, bool imperial);
// A short length: "12 mm", or "0.47 in".
std::string length_text(double mm, bool imperial);

// Colour preview page geometry, mm from the page's lower-left corner.
struct PreviewGeometry {
  double page_w = A4_W_MM, page_h = A4_H_MM;  // landscape when the subject is wider than tall
  double box_x = 0, box_y = 0, box_w = 0, box_h = 0;
};
PreviewGeometry preview_geometry(double target_w_mm, double target_h_mm,
                                 const Paper& paper = A4_PAPER);

// Draws the whole subject posterised onto one page of the layout's paper,
// with its region numbers when draw_numbers is set (and regions and sizes are
// there), and the reference grid with its squares' names when one is given.
void draw_color_preview_page(PdfCanvas& c, const PanelLayout& layout, const QuantizeResult& qr,
                             const std::vector<Region>& regions, int source_w_px, int source_h_px,
                             bool draw_numbers, bool imperial = false,
                             const GridLines* grid = nullptr);

// The tints whose coverage is above 0, darkest first (equal lightness: larger
// coverage first): the painting order of the region numbers.
std::vector<int> legend_tints(const QuantizeResult& qr);

// "Regions: " and every id, runs of consecutive ids as ranges: {1, ..., 36}
// gives "Regions: 1–36", {4, 7, 8, 9} "Regions: 4, 7–9". A tint's regions are
// numbered consecutively, so its line is one range however many there are.
std::string regions_line(const std::vector<int>& ids);

// text at size_pt, or shrunk in 0.5 pt steps down to 6 pt to fit max_w_mm,
// and at 6 pt cut and ended with "…" when it still does not fit.
struct FittedText {
  std::string text;
  double size_pt;
};
FittedText fit_text(const std::string& text, PdfFontFace face, double size_pt, double max_w_mm);

// The canvas a legend's paint amounts are for: the subject's area on it, in
// cm², and the paint it takes per 10 cm², in ml.
struct LegendAmounts {
  double canvas_cm2 = 0.0;
  double ml_per_10cm2 = 0.0;
};

// Legend pages: portrait pages of the paper (ten tint rows per A4 page) under
// the same header. A recipe in parts reads "Mix: 2 parts … + 1 part …" and
// shows the mixed colour beside its dabs. With amounts, every row gives its
// tint's area and paint (the dabs captioned with each paint's ml, a single
// paint shown as one dab), and the first page ends with each paint's total
// and the painter's notes.
void draw_legend_pages(PdfCanvas& c, const QuantizeResult& qr,
                       const std::vector<MatchRecord>& matches, const std::vector<Region>& regions,
                       const Paper& paper = A4_PAPER, const LegendAmounts* amounts = nullptr,
                       const std::string& tints_note = "");

// Mix dabs in the cell (x, y, w, h): one per (colour, share) pair, areas
// proportional to the shares, each captioned with its whole percentage or,
// when it has one, its own caption.
struct Blob {
  Rgb rgb;
  double share;
  std::string caption;
};
void draw_mix_blobs(PdfCanvas& c, double x_mm, double y_mm, double w_mm, double h_mm,
                    const std::vector<Blob>& blobs);

}  // namespace tessaro
