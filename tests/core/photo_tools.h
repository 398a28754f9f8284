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

// The largest distance, in the system's ΔE76, from a tint of a to the nearest
// tint of b, and from b's to a's: 0 when both photos give the same tints.
inline float tint_distance(const QuantizeResult& a, const QuantizeResult& b) {
  float worst = 0;
  for (const QuantizeResult* one : {&a, &b}) {
    const QuantizeResult* other = one == &a ? &b : &a;
    for (int i = 0; i < one->n_colors(); ++i) {
      float nearest = 1e9f;
      for (int j = 0; j < other->n_colors(); ++j) {
        const float* p = one->centers_lab.ptr<float>(i);
        const float* q = other->centers_lab.ptr<float>(j);
        nearest = std::min(nearest, delta_e76(Lab{p[0], p[1], p[2]}, Lab{q[0], q[1], q[2]}));
      }
      worst = std::max(worst, nearest);
    }
  }
  return worst;
}

}  // namespace tessaro::test
