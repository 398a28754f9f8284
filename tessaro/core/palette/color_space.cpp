// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/palette/color_space.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "tessaro/core/errors.h"

namespace tessaro {

Lab rgb_to_lab(const Rgb& rgb) {
  // Checked before the Scalar is built, because filling a byte image saturates: 300 would silently
  // become 255.
  for (int c : rgb) {
    if (c < 0 || c > 255) throw InvalidArgument("rgb component out of range 0-255");
  }
  cv::Mat bgr(1, 1, CV_8UC3, cv::Scalar(rgb[2], rgb[1], rgb[0]));
  cv::Mat lab;
  cv::cvtColor(bgr, lab, cv::COLOR_BGR2Lab);
  const cv::Vec3b v = lab.at<cv::Vec3b>(0, 0);
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

namespace {

uint8_t clip_truncate(double v) {
  // Both bounds are tested before the cast, since casting an out-of-range double to uint8_t is
  // undefined. -3.2 gives 0 and 300 gives 255.
  if (!(v > 0.0)) return 0;  // NaN too
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v);
}

}  // namespace

cv::Mat rgb_to_lab(const cv::Mat& rgb) {
  if (rgb.channels() != 3) throw InvalidArgument("rgb_to_lab: need an image of 3 channels");
  cv::Mat rgb8;
  if (rgb.depth() == CV_8U) {
    rgb8 = rgb;
  } else {
    // Whole-number components: drop the fraction of every component of
    // every pixel (values are 0..255).
    cv::Mat tmp;
    rgb.convertTo(tmp, CV_64F);
    rgb8.create(rgb.size(), CV_8UC3);
    for (int y = 0; y < tmp.rows; ++y) {
      const double* src = tmp.ptr<double>(y);
      uint8_t* dst = rgb8.ptr<uint8_t>(y);
      for (int x = 0; x < tmp.cols * 3; ++x) dst[x] = clip_truncate(src[x]);
    }
  }
  cv::Mat bgr, lab8, lab;
  cv::cvtColor(rgb8, bgr, cv::COLOR_RGB2BGR);
  cv::cvtColor(bgr, lab8, cv::COLOR_BGR2Lab);
  lab8.convertTo(lab, CV_32F);
  return lab;
}

Rgb lab_to_rgb(const Lab& lab) {
  cv::Mat lab8(1, 1, CV_8UC3,
               cv::Scalar(clip_truncate(lab[0]), clip_truncate(lab[1]), clip_truncate(lab[2])));
  cv::Mat bgr;
  cv::cvtColor(lab8, bgr, cv::COLOR_Lab2BGR);
  const cv::Vec3b v = bgr.at<cv::Vec3b>(0, 0);
  return {v[2], v[1], v[0]};
}

cv::Mat lab_to_rgb(const cv::Mat& lab) {
  if (lab.channels() != 3) throw InvalidArgument("lab_to_rgb: need an image of 3 channels");
  cv::Mat lab64;
  lab.convertTo(lab64, CV_64F);
  cv::Mat lab8(lab.size(), CV_8UC3);
  for (int y = 0; y < lab.rows; ++y) {
    const double* src = lab64.ptr<double>(y);
    uint8_t* dst = lab8.ptr<uint8_t>(y);
    // Channels are interleaved, so a row is cols * 3 plain values and one flat loop covers all
    // three.
    for (int x = 0; x < lab.cols * 3; ++x) dst[x] = clip_truncate(src[x]);
  }
  cv::Mat bgr, rgb;
  cv::cvtColor(lab8, bgr, cv::COLOR_Lab2BGR);
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  return rgb;
}

float delta_e76(const Lab& a, const Lab& b) {
  const float d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
}

cv::Mat delta_e76(const cv::Mat& a, const cv::Mat& b) {
  if (a.cols != 3 || b.cols != 3 || a.channels() != 1 || b.channels() != 1 ||
      (a.rows != b.rows && a.rows != 1 && b.rows != 1)) {
    throw InvalidArgument("delta_e76: shapes differ");
  }
  cv::Mat fa, fb;
  a.convertTo(fa, CV_32F);
  b.convertTo(fb, CV_32F);
  // A single row is paired with every row of the other side: 1 x 3 against 5 x 3 gives five
  // distances, and against an empty array none.
  const int n = a.rows == 1 ? b.rows : a.rows;
  cv::Mat out(n, 1, CV_32F);
  for (int r = 0; r < n; ++r) {
    const float* pa = fa.ptr<float>(a.rows == 1 ? 0 : r);
    const float* pb = fb.ptr<float>(b.rows == 1 ? 0 : r);
    out.at<float>(r) = delta_e76(Lab{pa[0], pa[1], pa[2]}, Lab{pb[0], pb[1], pb[2]});
  }
  return out;
}

}  // namespace tessaro
