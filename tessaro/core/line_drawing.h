// SPDX-License-Identifier: GPL-3.0-or-later
// Line art as an artist sketches it: the contours of shapes, features and main
// folds, drawn as coherent lines along the flow of the photo's edges (a
// difference of Gaussians smoothed along an edge tangent field), and the
// removal of marks too small to paint at the printed size. Plain functions;
// safe on any thread (they use OpenCV's thread pool).
#pragma once

#include <opencv2/core.hpp>

namespace tessaro {

// The range of the painter's "detail" control: few main contours (1) to
// every fold (10).
inline constexpr int MIN_DETAIL = 1;
inline constexpr int MAX_DETAIL = 10;

// The line drawing of a grey photo (CV_8UC1) at its own size: CV_8UC1, 255 =
// ink (the lines), 0 = paper. detail (clamped to 1-10) sets both the size of
// the features drawn and how faint an edge may be and still be drawn. blur >
// 0 smooths textures first with an edge-preserving filter of that strength.
// The photo's contrast is stretched first, so a pale or a dim photo draws
// like a well-exposed one; a photo without contrast (a flat field) draws
// nothing.
cv::Mat line_drawing(const cv::Mat& grey, int detail, int blur = 0);

// Removes, in place, the ink pieces (8-connected) and the holes in ink
// (4-connected paper pieces) whose extent, the longer side of their bounding
// box, is below min_px. mask: CV_8UC1, 255 = ink, 0 = paper. min_px <= 1
// leaves it as it is.
void drop_small_marks(cv::Mat& mask, double min_px);

// Ink pieces (8-connected) of a mask whose extent is below max_px.
int count_small_pieces(const cv::Mat& mask, double max_px);

}  // namespace tessaro
