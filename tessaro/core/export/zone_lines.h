// SPDX-License-Identifier: GPL-3.0-or-later
// Zone lines: the boundaries between the tints of a label map as smooth
// curves, drawn at any scale with a line of a given width. The edges between
// pixels of different tints are followed from junction to junction (or to
// the picture's edge), each chain is smoothed, and the curves are drawn
// antialiased, so a diagonal of the photo prints as a straight line rather
// than as its pixel staircase scaled up. ZoneLines is immutable once built
// and may be shared by threads.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace tessaro {

// Width of the zone lines in the printed guide, mm.
inline constexpr double ZONE_LINE_MM = 0.35;

class ZoneLines {
 public:
  // labels: CV_32S tint map. The curves are drawn on a raster of out_w x
  // out_h pixels that spans the whole map, line_px wide.
  // Throws InvalidArgument("label map must be a non-empty CV_32S map").
  ZoneLines(const cv::Mat& labels, int out_w, int out_h, double line_px);

  // Fills cover (CV_8U, w x h, allocated if needed) with the lines' coverage
  // of the window (x0, y0, w, h) of the raster: 255 on a line, 0 off it,
  // between at its antialiased edge. Any window gives exactly that part of
  // the whole raster.
  void draw(int x0, int y0, int w, int h, cv::Mat& cover) const;

  // The rows the segments are sorted into: a window within one such band of
  // the raster (rows b * band_rows() .. (b + 1) * band_rows()) is drawn
  // from that band's segments alone.
  int band_rows() const { return TILE_ROWS; }

  // How far a line reaches from the boundary it follows, px of the raster.
  double reach_px() const { return half_ + 1.0; }
  bool empty() const { return segs_.empty(); }

 private:
  struct Seg {
    float ax, ay, bx, by;
  };
  static constexpr int TILE_ROWS = 32;
  std::vector<Seg> segs_;
  std::vector<std::vector<int>> tiles_;  // segments reaching each band of TILE_ROWS rows
  double half_ = 0.5;
  int out_h_ = 0;
};

// The whole raster of ZoneLines(labels, out_w, out_h, line_px).
cv::Mat zone_line_mask(const cv::Mat& labels, int out_w, int out_h, double line_px);

}  // namespace tessaro
