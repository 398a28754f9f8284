// SPDX-License-Identifier: GPL-3.0-or-later
// The master sheet raster: the whole subject at print resolution, which the
// sheets are cut from. It is never held whole: MasterComposer produces any
// window of it, with exactly the pixels the whole raster would have there, so
// memory does not grow with the subject. Also the reference grid and the
// zone-boundary mask, which the outline preview uses as well.
// MasterPlan is immutable once built and may be shared by threads;
// a MasterComposer belongs to one thread.
#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tessaro/core/controls.h"
#include "tessaro/core/export/zone_lines.h"
#include "tessaro/core/outline_band.h"
#include "tessaro/core/render.h"

namespace tessaro {

inline constexpr int PRINT_DPI = 300;
inline constexpr double PRINT_PX_PER_MM = PRINT_DPI / 25.4;  // about 11.811
inline constexpr int DEFAULT_BOUNDARY_GREY = controls::ZONE_TONE.initial_int();
inline constexpr int DEFAULT_OUTLINE_GREY = controls::OUTLINE_TONE.initial_int();
inline constexpr double DEFAULT_GRID_LINE_MM = 0.3;

// Draws the reference grid into a 3- or 4-channel 8-bit raster in place:
// lines every spacing_mm (subject mm) counted from the top-left corner (none at
// 0), line_mm thick, at the raster's scale px_per_mm. Sets R, G, B to
// color_rgb; alpha is left alone. Draws nothing when a spacing is below 2 px
// (or any value is not a positive number).
void draw_reference_grid(cv::Mat& rgba, double spacing_mm, double px_per_mm,
                         const std::array<uint8_t, 3>& color_rgb,
                         double line_mm = DEFAULT_GRID_LINE_MM);

// How far the zone line reaches into each region beside it, in subject mm,
// for a label map of mm_per_px subject millimetres per pixel.
double zone_line_reach_mm(double mm_per_px);

// 255 on every pixel whose label differs from a 4-neighbour's, 0 elsewhere.
// labels: CV_32S. Result: CV_8U of the same size.
cv::Mat label_boundary_mask(const cv::Mat& labels);

// What the master shows. Without labels it is the outline drawing tinted to
// outline_grey; with labels (the tint map of the cropped source, CV_32S, any
// size) it is white paper with the zone lines (ZoneLines, ZONE_LINE_MM wide)
// in boundary_grey and the outlines blended over them. Greys are clamped to
// 0-255. The grid is drawn on top when grid_spacing_mm and grid_px_per_mm are
// given and non-zero. With an outline band the outline drawing keeps, of its
// solid areas, only that band along their edges (OutlineBander) before it is
// tinted or blended, so zone lines show inside hollowed areas.
struct MasterParams {
  int full_w_px = 1;
  int full_h_px = 1;
  double outline_band_px = 0.0;  // master px; 0 prints solid areas solid
  const cv::Mat* labels = nullptr;
  int boundary_grey = DEFAULT_BOUNDARY_GREY;
  int outline_grey = DEFAULT_OUTLINE_GREY;
  // With labels: the outlines are left out within this distance of a zone
  // line (master px); 0 keeps them whole.
  double outline_clear_px = 0.0;
  // With labels: false leaves the outlines out, the zone lines whole.
  bool outlines_on_zones = true;
  std::optional<double> grid_spacing_mm;
  std::array<uint8_t, 3> grid_color_rgb = DEFAULT_GRID_RGB;
  std::optional<double> grid_px_per_mm;
};

// Everything about the master that does not depend on the window: the zone
// lines, the grid's line positions and the blend table.
class MasterPlan {
 public:
  // Throws InvalidArgument("dimensions must be >= 1") for a full size below 1,
  // InvalidArgument("label map must be a non-empty CV_32S map") for bad labels.
  explicit MasterPlan(const MasterParams& p);

  int full_w() const { return full_w_; }
  int full_h() const { return full_h_; }
  bool has_grid_colour() const { return !grid_cols_.empty() || !grid_rows_.empty(); }
  // Whether a grid line crosses the master's window [x0, x1) x [y0, y1).
  bool grid_crosses(int x0, int x1, int y0, int y1) const;
  // Whether the grid's colour is a grey (red = green = blue).
  bool grid_grey() const { return grid_rgb_[0] == grid_rgb_[1] && grid_rgb_[1] == grid_rgb_[2]; }
  // Paints the grid onto n pixels of master row y from column x0 on; row
  // holds 3 (R-G-B) or 1 (grey: the grid's red) samples per pixel.
  void paint_grid_row(int y, int x0, int n, uint8_t* row, int channels) const;

 private:
  friend class MasterComposer;
  using Spans = std::vector<std::pair<int, int>>;  // [begin, end) pixel ranges

  int full_w_, full_h_;
  double band_px_;
  std::shared_ptr<const ZoneLines> zones_;  // the zone lines, or none
  std::shared_ptr<const ZoneLines> clear_;  // where outlines are left out, or none
  bool outlines_off_ = false;               // zone lines alone
  bool copy_rgb_ = false;                   // outline-only form with outline grey 0
  // Master value by [the zone line's coverage][smallest of the render's R, G, B].
  std::vector<uint8_t> lut_;
  Spans grid_cols_, grid_rows_;
  std::array<uint8_t, 3> grid_rgb_;
};

// Composes windows of the master. Holds its own SVG renderer and buffers.
class MasterComposer {
 public:
  // Throws the outline reader's InvalidArgument("invalid SVG...").
  MasterComposer(const std::string& svg_text, std::shared_ptr<const MasterPlan> plan);
  // A drawing read once and shared by the composers of every thread.
  MasterComposer(std::shared_ptr<const OutlineDrawing> drawing,
                 std::shared_ptr<const MasterPlan> plan);

  // Fills rgb (CV_8UC3, R-G-B, allocated to w x h if needed) with the window
  // (x0, y0, w, h) of the master, which must lie inside it. Reuses its
  // buffers from call to call: the export calls it for hundreds of bands,
  // and fresh allocations of that size would fragment the heap.
  void compose(int x0, int y0, int w, int h, cv::Mat& rgb);

  // True when the master is grey before its grid is drawn: every window of
  // compose() then has red = green = blue away from the grid lines.
  bool grey_under_grid() const;
  // Fills grey (CV_8UC1, allocated to w x h if needed) with the window of the
  // master as it is before the grid is drawn. Needs grey_under_grid().
  void compose_grey(int x0, int y0, int w, int h, cv::Mat& grey);

  // Rows of context above and below a window that compose_grey_rows needs.
  int context_rows() const { return bander_.reach_px(); }
  // The same for the rows [y0, y0 + h) over the master's whole width, composed
  // in buf (CV_8UC1, full_w() wide, at least h + 2 × context_rows() rows):
  // the render with its context lies in buf and is hollowed in place, with
  // no copy. Returns the rows of buf that hold the window (from row
  // context_rows() on); the others are left as scratch.
  cv::Mat compose_grey_rows(int y0, int h, cv::Mat& buf);

 private:
  // Tints a grey window rendered and hollowed to the master's tones.
  void tone_grey(int x0, int y0, int w, int h, cv::Mat& grey);
  // The outline render of the window with the context its band needs:
  // grey (the smallest of R, G, B) or RGBA into buf, hollowed. Returns the
  // window's part of it: in buf, or in out when given.
  cv::Mat render_banded(int x0, int y0, int w, int h, bool grey, cv::Mat& buf,
                        cv::Mat* out = nullptr);

  std::shared_ptr<const MasterPlan> plan_;
  SvgWindowRenderer renderer_;
  OutlineBander bander_;
  cv::Mat rgba_buf_;   // render buffer, grown as needed and reused
  cv::Mat min_buf_;    // the render's smallest of R, G, B, likewise
  cv::Mat band_buf_;   // a grey render with its band's context, likewise
  cv::Mat cover_buf_;  // the zone lines' coverage, grown as needed and reused
  cv::Mat cover_;      // its window's part of it
  cv::Mat clear_buf_;  // where the outlines are left out, likewise
};

}  // namespace tessaro
