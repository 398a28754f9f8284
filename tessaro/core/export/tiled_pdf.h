// SPDX-License-Identifier: GPL-3.0-or-later
// The painting guide as one PDF: optionally a sheet map, then the subject at
// real size on sheets of the layout's paper in reading order (300 dpi image,
// registration marks and overlap guides, region numbers, the sheet's label
// and its neighbours', a scale bar, a footer), then optionally a colour
// preview page and legend pages. Page labels and bookmarks name the pages
// ("Map", "A1", "B1" …, "Preview", "Legend 1" …).
// Runs on the export worker thread; prepares and compresses sheets on every
// core. Memory does not grow with the subject's size or the sheet count:
// the master raster is produced band by band, never whole.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tessaro/core/colorize/match.h"
#include "tessaro/core/colorize/quantize.h"
#include "tessaro/core/colorize/regions.h"
#include "tessaro/core/export/master.h"
#include "tessaro/core/paneling.h"

namespace tessaro {

class CheckedFile;

// The colour data is shared read-only, never pointed at: an export on a
// worker thread keeps it alive while the window replaces its own results.
struct ExportOptions {
  bool draw_marks = true;                              // corner crosses and dashed overlap guides
  std::shared_ptr<const std::vector<Region>> regions;  // numbered regions, label points in crop px
  std::shared_ptr<const QuantizeResult> qr;  // colour result: zone boundaries, preview, legend
  std::shared_ptr<const std::vector<MatchRecord>> matches;  // one per tint, for the legend
  std::optional<int> source_w_px, source_h_px;              // the crop's pixel size
  bool draw_numbers = false;      // region numbers on the sheets and the preview page
  bool add_legend_page = false;   // needs qr and matches
  bool add_preview_page = false;  // needs qr and both source sizes
  // Paint a tint takes per 10 cm² of canvas: the legend gives every tint's
  // area and paint in ml at this coverage, and each paint's total. None:
  // no amounts.
  std::optional<double> paint_ml_per_10cm2;
  // Replaces "{n} tints used" in the legend's header when not empty: the
  // tints asked and painted (unpainted_note).
  std::string tints_note;
  int boundary_grey = DEFAULT_BOUNDARY_GREY;
  int outline_grey = DEFAULT_OUTLINE_GREY;
  // On colour sheets the outlines are left out within this distance of a
  // zone line (mm), so no outline runs beside one; 0 leaves them whole.
  double outline_clear_mm = 0.0;
  // On colour sheets: false leaves the outlines out (the zone lines whole).
  bool outlines_on_zones = true;
  // Solid ink areas print as a band of this width along their edges (mm on
  // the canvas); 0 prints them solid.
  double solid_as_outline_mm = 0.0;
  std::optional<double> grid_spacing_mm;  // none: no reference grid
  std::array<uint8_t, 3> grid_color_rgb = DEFAULT_GRID_RGB;
  // The page texts give sizes in inches rather than centimetres.
  bool imperial_units = false;
  // A sheet map as the first page (map_page.h).
  bool add_map_page = false;
  // The document's title, shown by viewers: the photo's name; none gives
  // "Tessaro Studio painting guide".
  std::string title;
  // Called on the calling thread with a fraction 0..1 and a message:
  // "Rendering {w}×{h}px master…" (0), "Page {k}/{n}" after each sheet,
  // "Colour preview…", "Legend…", "PDF saved: {pdf_path}" (1).
  std::function<void(double, const std::string&)> progress_cb;
  // Checked between sheets and within each sheet's preparation. The flag
  // belongs to whoever runs the export and must outlive the call.
  const std::atomic<bool>* cancel = nullptr;
  // A file saved together with the PDF (commit_together, checked_file.h):
  // written whole before either is renamed, renamed after the PDF. Owned by
  // the caller; none by default.
  CheckedFile* saved_with = nullptr;
};

// Writes the PDF to pdf_path through a temporary file beside it that is
// renamed over it at the end; on any failure or cancel the temporary file is
// removed and an existing file at pdf_path is left untouched.
// Throws InvalidArgument("invalid SVG"), InvalidArgument for a colour result
// whose label map is missing, IoError("cannot write {path}: {reason}"),
// Cancelled("export cancelled").
void export_tiled_pdf(const std::string& svg_text, const PanelLayout& layout,
                      const std::string& pdf_path, const ExportOptions& opt = {});

// Pixel range [begin, end) of the master that a window from begin_mm to
// end_mm covers: each bound rounded to even, limited to full_px, and at least
// one pixel wide.
std::pair<int, int> window_px_range(double begin_mm, double end_mm, int full_px);

// Full master size for a subject length: length × 300 / 25.4 rounded to even, at least 1.
int master_size_px(double length_mm);

}  // namespace tessaro
