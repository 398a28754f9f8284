// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet map, the first page of a guide: the subject small with the grid
// of sheets over it, every sheet labelled as it labels itself, the overlaps
// shaded, and what a painter needs before printing the rest: the subject's
// size, the sheet count, the paper, print at actual size, how to assemble.
// Internal to the export; drawn on the export thread into a PdfCanvas.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessaro/core/export/pdf_canvas.h"
#include "tessaro/core/export/sheet_labels.h"
#include "tessaro/core/paneling.h"

namespace tessaro {

// Page and picture box of the map, mm: the layout's paper, landscape when
// the subject is wider than tall, the picture as large as fits above the
// text block.
struct MapGeometry {
  double page_w = A4_W_MM, page_h = A4_H_MM;
  PageRect box;
};
MapGeometry map_geometry(const PanelLayout& l);

// The lines of text under the picture, in order.
std::vector<std::string> map_notes(const PanelLayout& l, bool imperial,
                                   std::optional<double> grid_spacing_mm);

struct OutlineDrawing;

// The map's picture: the outline drawing small and light, the overlaps
// tinted. Touches no document: it can be made on another thread while the
// first sheets are.
FlateImage sheet_map_picture(const PanelLayout& l, std::shared_ptr<const OutlineDrawing> drawing);

// Draws the map page (begins and ends it) around its picture.
void draw_sheet_map_page(PdfCanvas& c, const PanelLayout& l, const FlateImage& picture,
                         bool imperial, std::optional<double> grid_spacing_mm);

}  // namespace tessaro
