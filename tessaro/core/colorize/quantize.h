// SPDX-License-Identifier: GPL-3.0-or-later
// Colour quantisation: k-means in Lab on a seeded sample of at most 60000
// pixels, then every pixel labelled with its nearest tint. No state between
// calls; runs on the colour worker thread (any thread may call it).
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

#include "tessaro/core/palette/color_space.h"

namespace tessaro {

// Row k of centers_rgb / centers_lab / coverage is tint k everywhere: the
// values of labels, Region::cluster, the position in the match list.
struct QuantizeResult {
  cv::Mat labels;               // H x W CV_32S, tint index 0..K-1 per pixel
  cv::Mat centers_rgb;          // K x 3 CV_8U, RGB order
  cv::Mat centers_lab;          // K x 3 CV_32F, k-means centres, unclipped
  std::vector<float> coverage;  // K shares of the pixels, summing to 1

  int n_colors() const { return centers_rgb.rows; }
  Rgb center_rgb(int k) const {
    const uint8_t* p = centers_rgb.ptr<uint8_t>(k);
    return {p[0], p[1], p[2]};
  }
};

// img: CV_8U with 1 (grey), 3 (BGR) or 4 (BGRA) channels.
// Deterministic: the sample is drawn from a generator seeded with seed, and
// OpenCV's k-means++ seeding generator is given a fixed state for the call,
// so the same image and n_colors give the same result on every run.
// Throws InvalidArgument("n_colors must be ≥ 2") before any work, and
// InvalidArgument("image must have 8-bit samples with 1, 3 or 4 channels");
// an image with fewer pixels than n_colors is rejected by OpenCV.
QuantizeResult quantize(const cv::Mat& img, int n_colors, int sample_max = 60000, int attempts = 4,
                        uint64_t seed = 7);

// The two halves of quantize. kmeans_centers: the n_colors x 3 CV_32F Lab
// centres of the seeded sample (n_colors >= 1, else InvalidArgument("n_colors
// must be ≥ 1")). label_with_centers: every pixel labelled with the nearest
// of centers_lab (K x 3), the tint colours and the coverage; the same on any
// number of threads.
cv::Mat kmeans_centers(const cv::Mat& img, int n_colors, int sample_max = 60000, int attempts = 4,
                       uint64_t seed = 7);
QuantizeResult label_with_centers(const cv::Mat& img, const cv::Mat& centers_lab);

// H x W CV_8UC3 RGB image of the tint colours of qr.labels.
cv::Mat posterize(const QuantizeResult& qr);

// Normalisation used by quantize: grey -> 3 equal channels; BGRA composited
// onto white in float and truncated; BGR unchanged (shared, not copied).
cv::Mat to_bgr(const cv::Mat& img);

// The pixel indices (0..n-1) k-means sees: all of them in raster order when
// n <= sample_max, else sample_max distinct indices drawn uniformly without
// replacement, in the order drawn, from a generator seeded with seed (the same
// on every platform).
std::vector<int64_t> sample_pixel_indices(int64_t n, int sample_max, uint64_t seed);

// Shares of the pixels of labels (CV_32S) carrying each tint 0..k-1, as
// floats dividing each count by the pixel count.
std::vector<float> label_coverage(const cv::Mat& labels, int k);

}  // namespace tessaro
