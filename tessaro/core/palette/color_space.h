// SPDX-License-Identifier: GPL-3.0-or-later
// The one colour space of the colour-by-number layer: CIE 1976 L*a*b* of sRGB
// colours in OpenCV's 8-bit encoding (L * 255/100, a + 128, b + 128), held as
// floats, and the Euclidean colour difference in that encoding. Every
// conversion goes through OpenCV's cvtColor. Pure functions; any thread.
#pragma once

#include <array>

#include "tessaro/core/mat_fwd.h"

namespace tessaro {

// Red, green, blue, each 0..255.
using Rgb = std::array<int, 3>;
// L8, a8, b8 in the 8-bit encoding above (0..255 each for converted colours;
// k-means centres may be fractional and lie outside).
using Lab = std::array<float, 3>;

// Lab of one sRGB colour. White gives (255, 128, 128), black (0, 128, 128).
// Throws InvalidArgument("rgb component out of range 0-255") for a component
// outside 0..255.
Lab rgb_to_lab(const Rgb& rgb);

// Lab of an H x W image of RGB colours (3 channels, any depth; values are
// truncated to 8 bits first and must lie in 0..255). Result: H x W CV_32FC3.
// A list of N colours is passed as an N x 1 x 3 image. An image without 3
// channels (such as a plain N x 3 array) throws
// InvalidArgument("rgb_to_lab: need an image of 3 channels").
cv::Mat rgb_to_lab(const cv::Mat& rgb);

// RGB of one Lab triple: each value clipped to [0, 255] and truncated
// (127.9 -> 127) before OpenCV converts it.
Rgb lab_to_rgb(const Lab& lab);

// RGB of an H x W image of Lab triples (3 channels, any depth), clipped and
// truncated as above. Result: H x W CV_8UC3 in RGB order. Throws
// InvalidArgument("lab_to_rgb: need an image of 3 channels").
cv::Mat lab_to_rgb(const cv::Mat& lab);

// Euclidean distance between two Lab triples, computed in float.
float delta_e76(const Lab& a, const Lab& b);

// Distances row by row between two N x 3 arrays of Lab triples (any depth, one
// channel), or between an N x 3 array and a single 1 x 3 triple (either side).
// Result: N x 1 CV_32F. Throws InvalidArgument("delta_e76: shapes differ")
// when the shapes do not match that way.
cv::Mat delta_e76(const cv::Mat& a, const cv::Mat& b);

}  // namespace tessaro
