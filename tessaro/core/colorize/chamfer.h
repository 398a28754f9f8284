// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to colorize: the two distance transforms that size regions for a
// brush, done the way OpenCV's 5 x 5 chamfer transform (DIST_L2,
// DIST_MASK_5) does them, with the same fixed-point weights and the same order
// of comparisons, so the results equal cv::distanceTransform's to the pixel,
// but without its whole-image float and label maps. Not part of the public
// interface; any thread.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "tessaro/core/work_control.h"

namespace tessaro::colorize_internal {

// H x W CV_8U: 255 where the chamfer distance from the pixel to the nearest
// edge pixel of labels (one with a 4-neighbour of another tint, or on the
// picture's edge) is at least min_dist, else 0: the pixels where
// cv::distanceTransform(edge pixels 0, others 255, DIST_L2, DIST_MASK_5) >=
// min_dist. The distance beyond min_dist is never needed, so the picture is
// done in bands of rows on all cores, each with the few rows around it that a
// distance below min_dist can come from. *any (when given) tells whether a
// pixel is 255. labels: H x W CV_32S. Throws Cancelled("colour run
// cancelled") once work's flag is set.
cv::Mat disc_centres(const cv::Mat& labels, float min_dist, bool* any = nullptr,
                     const WorkControl& work = {});

// As disc_centres for several distances at once: each pixel holds how many
// of min_dists (ascending, at least one) its distance reaches, 0 to
// min_dists.size(); *any tells whether a pixel reached the first.
cv::Mat disc_levels(const cv::Mat& labels, const std::vector<float>& min_dists, bool* any = nullptr,
                    const WorkControl& work = {});

// Gives every pixel where core is 0 the label of the nearest pixel where core
// is not 0, ties broken as cv::distanceTransform(core inverted, ..., DIST_L2,
// DIST_MASK_5, DIST_LABEL_PIXEL) breaks them; labels keeps its values where
// core is not 0. core holds at least one non-zero pixel. labels: H x W CV_32S,
// core: H x W CV_8U. Throws Cancelled("colour run cancelled") once work's flag
// is set.
void spread_nearest(const cv::Mat& core, cv::Mat& labels, const WorkControl& work = {});

}  // namespace tessaro::colorize_internal
