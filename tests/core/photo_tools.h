// SPDX-License-Identifier: GPL-3.0-or-later
// Test photos in other formats, made from the test photos by independent
// writers (heif-enc, avifenc, jpgicc), and the guide's tints compared.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "tessaro/core/colorize/quantize.h"
#include "tessaro/core/palette/color_space.h"

namespace tessaro::test {

// Runs a command line of fixed words and paths of the test's own temporary
// folder; true when it exits with 0. Its output is dropped.
inline bool run_tool(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Writes the test photo as a high-quality JPEG (quality 97) at path.
inline void write_jpeg(const cv::Mat& img, const std::filesystem::path& path) {
  ASSERT_TRUE(cv::imwrite(path.string(), img, {cv::IMWRITE_JPEG_QUALITY, 97}));
}

// How far apart the tints of two photos of the same picture paint it: both
// reduced to n_colors tints as the guide reduces them, the distance in the
// system's ΔE76 between the tint each pixel gets in a and the one it gets in
// b, averaged over the pixels. (Tint by tint the two can differ more: k-means
// may settle on other centres for a picture a level apart.)
inline float tint_distance(const cv::Mat& photo_a, const cv::Mat& photo_b, int n_colors) {
  EXPECT_EQ(photo_a.size(), photo_b.size());
  if (photo_a.size() != photo_b.size()) return 1e9f;
  const QuantizeResult a = quantize(photo_a, n_colors), b = quantize(photo_b, n_colors);
  double sum = 0;
  for (int y = 0; y < a.labels.rows; ++y) {
    for (int x = 0; x < a.labels.cols; ++x) {
      const float* p = a.centers_lab.ptr<float>(a.labels.at<int>(y, x));
      const float* q = b.centers_lab.ptr<float>(b.labels.at<int>(y, x));
      sum += double(delta_e76(Lab{p[0], p[1], p[2]}, Lab{q[0], q[1], q[2]}));
    }
  }
  return float(sum / double(a.labels.total()));
}

}  // namespace tessaro::test
