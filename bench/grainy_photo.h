// SPDX-License-Identifier: GPL-3.0-or-later
// A photo as busy as photos of texture are: the benchmark photo with its own
// fine grain added, Gaussian noise of a few grey levels at the pixel scale
// (a seeded generator, so every run gets the same picture). Where the photo
// is calm, tints then break into millions of specks of one or two pixels,
// which is what the colour run's merge meets on a photo of canvas, bark or
// a textured painting.
#pragma once

#include <opencv2/core.hpp>

namespace tessaro::bench {

// photo (8-bit, 3 channels) plus noise of sigma grey levels in each channel.
inline cv::Mat with_grain(const cv::Mat& photo, double sigma) {
  cv::Mat noise(photo.size(), CV_16SC3);
  cv::RNG rng(20270105);
  rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(sigma));
  cv::Mat wide, out;
  photo.convertTo(wide, CV_16SC3);
  wide += noise;
  wide.convertTo(out, CV_8UC3);
  return out;
}

// The grain of the busy benchmarks, in grey levels.
inline constexpr double GRAIN_SIGMA = 10.0;

}  // namespace tessaro::bench
