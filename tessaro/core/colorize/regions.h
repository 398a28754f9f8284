// SPDX-License-Identifier: GPL-3.0-or-later
// Region cleanup and numbering: small patches absorbed into the tint around
// them, then the remaining regions numbered in painting order with a label
// point each. Pure functions over label maps; any thread. Each throws
// InvalidArgument("label map must be a non-negative CV_32S image") for any
// other label map, and InvalidArgument("label map holds more than 65536
// tints") for labels beyond that.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "tessaro/core/colorize/quantize.h"

namespace tessaro {

// Components are 4-connected sets of pixels of one tint.
struct Region {
  int region_id = 0;      // printed number: 1, 2, 3, ... in painting order
  int cluster = 0;        // tint index
  cv::Point centroid_xy;  // label point (x = column, y = row) in the label map, px
  int area_px = 0;        // pixel count
  // Radius of the largest circle around the label point that stays in the
  // region (the picture's edge counting as its edge), px; at least 0.5.
  float clearance_px = 0.5f;
};

struct MergeResult {
  cv::Mat labels;    // H x W CV_32S, the absorbed label map
  cv::Mat comp_map;  // H x W CV_32S, label_components(labels)
  // Small components merged in each pass that ran (for reports and tests).
  std::vector<int> merged_per_pass;
};

// Absorbs every component smaller than min_area_px into the tint occurring
// most often on its ring (the pixels touching it by an edge or a corner; lowest
// tint on equal counts), smallest first, each merge visible to the later ones
// of the same pass, for at most max_iters passes. qr.labels is not changed.
// min_area_px <= 1 merges nothing.
MergeResult merge_small_regions(const QuantizeResult& qr, int min_area_px, int max_iters = 4);

// Regions sized for a brush: keeps of every region only what discs of
// min_diameter_px lying wholly in it cover (the picture's edge counts as the
// region's edge) and gives every other pixel the tint of the nearest disc
// centre, so slivers vanish and a region joined by a neck narrower than the
// disc splits in two. Pieces left without such a disc, and components below
// min_area_px, are then absorbed as merge_small_regions does, as many passes
// as it takes. A disc of at most one pixel, or a picture where none fits,
// changes nothing. labels: H x W CV_32S tints below n_tints; not changed.
MergeResult absorb_narrow_parts(const cv::Mat& labels, int n_tints, double min_diameter_px,
                                int min_area_px = 0);

// Component ids 1..C without gaps: tint by tint ascending, and within a tint
// in order of each component's first pixel in raster order.
cv::Mat label_components(const cv::Mat& labels);

// The regions of labels with at least min_area_px pixels, in painting order:
// tints by ascending L of centers_lab (K x 3 CV_32F; equal L: more pixels
// first, then lower index), or by index when centers_lab is empty or has
// fewer rows than the tints; within a tint, largest first. comp_map is
// accepted for symmetry with merge_small_regions and not read. The label point
// is the pixel of the region farthest from every other pixel (distance
// transform of the region padded by one background pixel on each side; first
// maximum in raster order), so a number never sits on a region's border.
std::vector<Region> region_centroids(const cv::Mat& comp_map, const cv::Mat& labels,
                                     int min_area_px = 0, const cv::Mat& centers_lab = cv::Mat());

}  // namespace tessaro
