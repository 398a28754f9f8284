// SPDX-License-Identifier: GPL-3.0-or-later
// The colour run and its two long steps with a WorkControl: the cancel flag is
// looked at inside their loops (between k-means attempts, every band of 16
// rows of the quantisation, every few rows of the component labelling and
// the region numbering, every 1024 patches of a merge pass) and progress is
// counted from the work done. The plain
// forms in quantize.h, regions.h and color_run.h are these with no control.
#pragma once

#include <cstdint>

#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/colorize/quantize.h"
#include "tessaro/core/colorize/regions.h"
#include "tessaro/core/work_control.h"

namespace tessaro {

// As quantize; Cancelled("colour run cancelled") once work's flag is set.
// Progress counts the rows assigned, reported from any of OpenCV's threads.
QuantizeResult quantize(const cv::Mat& img, int n_colors, int sample_max, int attempts,
                        uint64_t seed, const WorkControl& work);

// The halves of quantize with a WorkControl.
cv::Mat kmeans_centers(const cv::Mat& img, int n_colors, int sample_max, int attempts,
                       uint64_t seed, const WorkControl& work);
QuantizeResult label_with_centers(const cv::Mat& img, const cv::Mat& centers_lab,
                                  const WorkControl& work);

// As merge_small_regions; Cancelled("colour run cancelled") once work's flag
// is set.
MergeResult merge_small_regions(const QuantizeResult& qr, int min_area_px, int max_iters,
                                const WorkControl& work);

// As absorb_narrow_parts; Cancelled("colour run cancelled") once work's flag
// is set.
MergeResult absorb_narrow_parts(const cv::Mat& labels, int n_tints, double min_diameter_px,
                                int min_area_px, const WorkControl& work);

// As region_centroids; Cancelled("colour run cancelled") once work's flag is
// set. With work.one_thread it keeps to the calling thread.
std::vector<Region> region_centroids(const cv::Mat& comp_map, const cv::Mat& labels,
                                     int min_area_px, const cv::Mat& centers_lab,
                                     const WorkControl& work);

// As run_color, its steps sharing work's range by their cost on large photos.
ColorResult run_color(const cv::Mat& img, const ColorRunParams& p, const Palette& palette,
                      const WorkControl& work);

}  // namespace tessaro
