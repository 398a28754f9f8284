// SPDX-License-Identifier: GPL-3.0-or-later
// Solid areas printed as outlines: of every ink area of a rendered drawing
// only a band along its edge is kept, so a filled silhouette prints as its
// outline while lines narrower than twice the band stay as they are. Also the
// share of a picture that prints as ink (outline_ink.h judges it).
// Plain functions and a class holding buffers; safe on any thread, with one
// OutlineBander per thread.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "tessaro/core/outline_ink.h"

namespace tessaro {

// A pixel is ink when the smallest of its red, green and blue is below this.
inline constexpr int INK_LEVEL = 128;

// The context a window needs on each side, in px, for its band to be that of
// the whole raster: the largest whole number below band_px + 1 (0 for a band
// of 0 or less).
int band_reach_px(double band_px);

// Keeps the band along the edge of every ink area. The kept share of an ink
// pixel is its coverage by the band: clamp(band_px + 1 - d, 0, 1), where d
// (px) is the distance from its centre to the nearest centre of a pixel that
// is not ink, and pixels beyond the whole raster count as paper. A kept share
// k makes each of red, green and blue 255 - (255 - v) × k, in single
// precision, truncated; paper, and ink within band_px of paper, keep their
// value exactly.
class OutlineBander {
 public:
  // band_px: the band's width in the raster's pixels; 0 or less keeps all.
  explicit OutlineBander(double band_px);

  double band_px() const { return band_px_; }
  int reach_px() const { return reach_; }

  // Hollows the pixels of inner (img's coordinates) in place. img: CV_8UC1
  // (grey) or CV_8UC4 (RGBA; alpha untouched), a window of the whole raster
  // holding inner and reach_px() more pixels on each side, or all the raster
  // has there. Pixels of img outside inner are read, never written.
  void apply(cv::Mat& img, const cv::Rect& inner) {
    cv::Mat out = img(inner);
    apply(img, inner, out);
  }
  // The whole raster at once.
  void apply(cv::Mat& img) { apply(img, cv::Rect(0, 0, img.cols, img.rows)); }
  // The same, leaving img as it is: the hollowed pixels of inner go to out
  // (img's type and inner's size, allocated if needed), row by row while
  // they are at hand. out may be img(inner) itself.
  void apply(const cv::Mat& img, const cv::Rect& inner, cv::Mat& out);

 private:
  template <int CN>
  void apply_cn(const cv::Mat& img, const cv::Rect& inner, cv::Mat& out);
  // Distances to paper along row y of img, capped at reach + 1, into the
  // ring slot of y.
  template <int CN>
  void row_distances(const cv::Mat& img, int y);
  // Distances along the pixels [begin, end) of a row p, into out: a stretch
  // with paper or the raster's edge on either side. Marks in deep the blocks
  // where a distance is above shallow_.
  template <int CN>
  void stretch_distances(const uint8_t* p, uint8_t* out, uint8_t* deep, int begin, int end);

  double band_px_;
  int reach_;
  int deep_;                           // squared distances above this lose ink
  int shallow_ = 0;                    // the largest distance whose square is at most deep_
  std::vector<float> keep_;            // kept share by squared distance
  std::vector<uint8_t> ring_;          // 2 × reach + 1 rows of distances along the row
  std::vector<uint8_t> inked_;         // by ring row and block of pixels: whether it holds ink
  std::vector<uint8_t> deep_blocks_;   // likewise: whether ink may lie deeper than shallow_
  std::vector<uint8_t> solid_blocks_;  // likewise: whether it is ink throughout
  std::vector<uint8_t> ramp_;          // 1 to cap, then cap down to 1: the ends of a long run
  std::vector<uint8_t> run_;  // by column: last rows in a row at the cap, up to 2 × reach + 1
  std::vector<uint8_t> run_blocks_;   // by block: whether run_ may be above 0 there
  std::vector<const uint8_t*> near_;  // the rows within reach of the one hollowed
  int cols_ = 0;
  int blocks_ = 0;  // blocks of pixels across a row
};

// Mean darkness of a raster, 0 (white paper) to 1 (black everywhere): the
// mean of (255 - min(R, G, B)) / 255. img: CV_8UC1, CV_8UC3 or CV_8UC4.
// 0 for an empty raster.
double ink_share(const cv::Mat& img);

// Hollows a whole outline render (CV_8UC4) in place to band_px and returns
// its shares before and after.
OutlineInk hollow_outline_render(cv::Mat& render, double band_px);

}  // namespace tessaro
