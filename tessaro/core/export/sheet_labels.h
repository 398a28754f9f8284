// SPDX-License-Identifier: GPL-3.0-or-later
// Names of the sheets and of the reference grid's squares (columns A, B, C …,
// rows 1, 2, 3 …: "B3"), and the marks that let a painter sort, check and
// assemble printed sheets: the sheet's own label, its neighbours' labels at
// the edges they share ("→ C3") and a scale check bar. Everything is drawn
// beside the subject's window or in an overlap strip that the neighbouring
// sheet covers once assembled, never in the image. Internal to the export;
// drawn on the export thread into a PdfCanvas.
#pragma once

#include <optional>
#include <string>

#include "tessaro/core/export/pdf_canvas.h"
#include "tessaro/core/paneling.h"

namespace tessaro {

// "A" … "Z", "AA", "AB" … for the column index 0, 1, …
std::string column_letters(int col);
// "B3" for column 1, row 2 (both from 0).
std::string sheet_label(int col, int row);

// The labels of the sheets that share an edge with (col, row); none at the
// subject's edges.
struct SheetNeighbours {
  std::optional<std::string> left, right, above, below;
};
SheetNeighbours sheet_neighbours(const PanelLayout& l, int col, int row);

// The scale check: its length in mm (50 mm, or 2 in = 50.8 mm in inches) and
// its caption.
struct ScaleBar {
  double length_mm;
  std::string caption;
};
ScaleBar scale_bar(bool imperial);

// A rectangle of the page, mm from its lower-left corner.
struct PageRect {
  double x = 0, y = 0, w = 0, h = 0;
};
// Where a sheet's label and scale bar go: the bottom overlap strip when a
// sheet lies below (covered: that sheet hides it once assembled), else the
// paper left below the window, else the bottom margin.
struct MarkBand {
  PageRect rect;
  bool covered = false;
};
MarkBand sheet_mark_band(const PanelLayout& l, int col, int row);

// Draws the sheet's label, its neighbours' labels and the scale bar on the
// open page of sheet (col, row).
void draw_sheet_labels(PdfCanvas& c, const PanelLayout& l, int col, int row, bool imperial);

}  // namespace tessaro
