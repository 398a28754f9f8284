// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to colorize: the 4-connected components of a label map, found in
// one sweep over horizontal runs of equal labels. Components are numbered
// 0, 1, 2, ... by their first pixel in raster order, which is also the order
// in which OpenCV's connectedComponents numbers the components of one tint.
// Not part of the public interface; any thread.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

#include "tessaro/core/colorize/big_alloc.h"
#include "tessaro/core/colorize/regions.h"
#include "tessaro/core/work_control.h"

namespace tessaro::colorize_internal {

using IntVec = BigVector<int32_t>;

struct Components {
  int rows = 0, cols = 0;
  // Runs in raster order: row y, columns [x0, x1), component comp; the runs
  // of row y are row_start[y] .. row_start[y + 1].
  IntVec row_start;
  IntVec run_y, run_x0, run_x1, run_comp;
  // Per component: tint, pixel count, bounding box (inclusive), raster index
  // (y * cols + x) of its first pixel.
  IntVec tint, area, left, top, right, bottom;
  BigVector<int64_t> first;

  int count() const { return static_cast<int>(tint.size()); }
};

// labels: H x W CV_32S with values 0..max_tint. Throws
// InvalidArgument("label map must be a non-negative CV_32S image") otherwise,
// Cancelled("colour run cancelled") once work's flag is set (looked at every
// few rows).
Components find_components(const cv::Mat& labels, const WorkControl& work = {});

// H x W CV_32S image holding ids[c] at every pixel of component c (run_y is
// not read, so a caller may have released it). Throws
// Cancelled("colour run cancelled") once work's flag is set.
cv::Mat component_image(const Components& comps, const IntVec& ids, const WorkControl& work = {});

// region_centroids for a component map that label_components made from
// labels (trusted, not checked): saves labelling the map again.
// Throws Cancelled("colour run cancelled") once work's flag is set.
std::vector<Region> regions_of_component_map(const cv::Mat& comp_map, const cv::Mat& labels,
                                             int min_area_px, const cv::Mat& centers_lab,
                                             const WorkControl& work = {});

// merge_small_regions and absorb_narrow_parts on a label map the caller hands
// over (CV_32S from big_mat, shared with no other Mat): it is changed in place
// and becomes the result's labels, so the run keeps no copy of it.
MergeResult merge_small_in_place(cv::Mat labels, int n_tints, int min_area_px, int max_iters,
                                 const WorkControl& work);
//
// room, when given, also makes every region hold the disc its number needs:
// a region whose number (as region_centroids will give it, with
// room->centers_lab) has d digits keeps a disc of radius
// room->radius_px[d - 1] px (the last entry for longer numbers; never less
// than min_diameter_px / 2), else it is absorbed as above, and the regions
// are numbered again until every one holds its disc.
struct NumberRoom {
  std::vector<double> radius_px;
  cv::Mat centers_lab;
};
MergeResult absorb_narrow_in_place(cv::Mat labels, int n_tints, double min_diameter_px,
                                   int min_area_px, const WorkControl& work,
                                   const NumberRoom* room = nullptr);

}  // namespace tessaro::colorize_internal
