// SPDX-License-Identifier: GPL-3.0-or-later
// Names of the reference grid's squares, like the sheets' (letters across,
// numbers down: the square "C4"), printed along the top and left edges of a
// sheet's window and of the colour preview's picture, so a painter can
// transfer the subject square by square. Internal to the export; drawn on
// the export thread into a PdfCanvas.
#pragma once

#include <array>
#include <cstdint>

#include "tessaro/core/export/pdf_canvas.h"
#include "tessaro/core/paneling.h"

namespace tessaro {

// The reference grid: its spacing in subject mm and its colour.
struct GridLines {
  double spacing_mm;
  std::array<uint8_t, 3> rgb;
};

// Where a window of the subject lies on the page: its subject rectangle, the
// page position of its top-left corner (mm) and page mm per subject mm.
struct PlacedWindow {
  RectMm window;
  double page_x, page_top, scale;
};

// Draws the letters of the grid's columns just inside the window's top edge
// and the numbers of its rows just inside its left edge, each centred on the
// part of its square the window shows, on a white patch, at font_pt. A
// square too small a part of which shows for its name is left unnamed.
void draw_grid_labels(PdfCanvas& c, const PlacedWindow& at, const GridLines& grid, double font_pt);

// Draws the grid's lines over the window (the colour preview's picture has
// none of its own), line_pt thick.
void draw_grid_lines(PdfCanvas& c, const PlacedWindow& at, const GridLines& grid, double line_pt);

}  // namespace tessaro
