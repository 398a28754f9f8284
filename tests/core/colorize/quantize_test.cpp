// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colorize/quantize.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <numeric>
#include <set>

#include "core/test_util.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/image_io.h"

namespace tessaro {
namespace {

cv::Mat photo(const char* name) { return read_image_file(test::testdata(name)); }

bool same(const cv::Mat& a, const cv::Mat& b) {
  // The size and type tests come first because cv::norm throws on mismatched matrices; a maximum
  // difference of 0 means that no element differs.
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(QuantizeTest, RefusesFewerThanTwoTints) {
  const cv::Mat img(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
  for (int n : {1, 0, -3}) {
    try {
      quantize(img, n);
      // Reached only if quantize returns normally; it records the value of n and lets the loop go
      // on.
      ADD_FAILURE() << n;
    } catch (const InvalidArgument& e) {
      EXPECT_STREQ(e.what(), "n_colors must be \u2265 2");
    }
  }
  EXPECT_THROW(quantize(cv::Mat(4, 4, CV_16UC3, cv::Scalar(1)), 2), InvalidArgument);
  EXPECT_THROW(quantize(cv::Mat(4, 4, CV_8UC2, cv::Scalar(1)), 2), InvalidArgument);
  // Two pixels cannot supply three tints. This error is expected as OpenCV's own exception, unlike
  // the refused counts and pixel types above.
  EXPECT_THROW(quantize(cv::Mat(1, 2, CV_8UC3, cv::Scalar(1)), 3), cv::Exception);
}

TEST(QuantizeTest, SampleUsesEveryPixelUpToTheLimit) {
  const std::vector<int64_t> all = sample_pixel_indices(60000, 60000, 7);
  ASSERT_EQ(all.size(), 60000u);
  // With total equal to the limit nothing is drawn: index i sits at position i, whatever the seed.
  for (int64_t i = 0; i < 60000; ++i) ASSERT_EQ(all[i], i);

  // One index above the limit switches to a seeded draw without repeats: 60000 of the indices 0 to
  // 60000, so exactly one is left out.
  const std::vector<int64_t> drawn = sample_pixel_indices(60001, 60000, 7);
  ASSERT_EQ(drawn.size(), 60000u);
  const std::set<int64_t> distinct(drawn.begin(), drawn.end());
  EXPECT_EQ(distinct.size(), 60000u);
  EXPECT_LE(*distinct.rbegin(), 60000);
  // The draw keeps its random order, and code that depends on the order of samples would change
  // its result if they were sorted.
  EXPECT_FALSE(std::is_sorted(drawn.begin(), drawn.end()));
  EXPECT_EQ(sample_pixel_indices(60001, 60000, 7), drawn);
  EXPECT_NE(sample_pixel_indices(60001, 60000, 8), drawn);

  const std::vector<int64_t> big = sample_pixel_indices(16777216, 60000, 7);
  EXPECT_EQ(std::set<int64_t>(big.begin(), big.end()).size(), 60000u);
  // A uniform draw of this size practically must reach past 16000000, so a generator with too
  // small a range fails here.
  EXPECT_GT(*std::max_element(big.begin(), big.end()), 16000000);
}

TEST(QuantizeTest, AlphaIsCompositedOntoWhiteAndTruncated) {
  struct Case {
    cv::Vec4b bgra;
    cv::Vec3b bgr;
  };
  const Case cases[] = {
      {{10, 20, 30, 0}, {255, 255, 255}},
      {{10, 20, 30, 255}, {10, 20, 30}},
      // In float, 100*a + 255*(1-a) = 177.2 -> 177 and 255*(1-a) = 126.99999 -> 126.
      {{100, 0, 255, 128}, {177, 126, 255}},
  };
  // The half-transparent case tells truncation from rounding: 126.99999 would round to 127, but
  // 126 is expected.
  for (const Case& c : cases) {
    const cv::Mat out =
        to_bgr(cv::Mat(1, 1, CV_8UC4, cv::Scalar(c.bgra[0], c.bgra[1], c.bgra[2], c.bgra[3])));
    ASSERT_EQ(out.type(), CV_8UC3);
    // The cast prints alpha as a number; an 8-bit value would be streamed as a character.
    EXPECT_EQ(out.at<cv::Vec3b>(0), c.bgr) << int(c.bgra[3]);
  }
  const cv::Mat grey(2, 2, CV_8UC1, cv::Scalar(77));
  EXPECT_EQ(to_bgr(grey).at<cv::Vec3b>(1, 1), cv::Vec3b(77, 77, 77));

  // A transparent pixel is quantised like a white one.
  cv::Mat bgra(20, 20, CV_8UC4, cv::Scalar(0, 0, 200, 255));
  // The transparent half stores black, so ignoring alpha would give a black tint where the other
  // image has a white one.
  bgra(cv::Rect(0, 0, 10, 20)).setTo(cv::Scalar(0, 0, 0, 0));
  cv::Mat bgr(20, 20, CV_8UC3, cv::Scalar(0, 0, 200));
  bgr(cv::Rect(0, 0, 10, 20)).setTo(cv::Scalar(255, 255, 255));
  const QuantizeResult a = quantize(bgra, 2), b = quantize(bgr, 2);
  EXPECT_TRUE(same(a.labels, b.labels));
  EXPECT_TRUE(same(a.centers_rgb, b.centers_rgb));
}

TEST(QuantizeTest, GreyImageEqualsItsThreeChannelCopy) {
  const cv::Mat grey = photo("camera.png");
  ASSERT_EQ(grey.channels(), 1);
  cv::Mat bgr;
  cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
  const QuantizeResult a = quantize(grey, 5), b = quantize(bgr, 5);
  EXPECT_TRUE(same(a.labels, b.labels));
  EXPECT_TRUE(same(a.centers_lab, b.centers_lab));
  // Coverage is compared exactly, without a tolerance, because both images must give identical
  // pixels before any clustering starts.
  EXPECT_EQ(a.coverage, b.coverage);
}

TEST(QuantizeTest, ResultShapesAndNearestAssignment) {
  const cv::Mat img = photo("coffee.png");
  const int k = 6;
  const QuantizeResult qr = quantize(img, k);
  ASSERT_EQ(qr.labels.size(), img.size());
  ASSERT_EQ(qr.labels.type(), CV_32S);
  // cv::Size takes width first, so this means k rows of three columns, one row per tint.
  ASSERT_EQ(qr.centers_rgb.size(), cv::Size(3, k));
  ASSERT_EQ(qr.centers_rgb.type(), CV_8U);
  ASSERT_EQ(qr.centers_lab.size(), cv::Size(3, k));
  ASSERT_EQ(qr.centers_lab.type(), CV_32F);
  ASSERT_EQ(qr.coverage.size(), size_t(k));
  EXPECT_NEAR(std::accumulate(qr.coverage.begin(), qr.coverage.end(), 0.0), 1.0, 1e-5);

  cv::Mat lab8;
  // The centres are in the units of OpenCV's 8-bit Lab, so these bytes can be compared with them
  // without scaling.
  cv::cvtColor(img, lab8, cv::COLOR_BGR2Lab);
  for (int y = 0; y < img.rows; y += 7) {
    for (int x = 0; x < img.cols; x += 3) {
      const cv::Vec3b p = lab8.at<cv::Vec3b>(y, x);
      int best = 0;
      float best_d = 0;
      for (int i = 0; i < k; ++i) {
        float d = 0;
        for (int c = 0; c < 3; ++c) {
          const float v = float(p[c]) - qr.centers_lab.at<float>(i, c);
          d += v * v;
        }
        // The strict comparison gives a tie to the lowest tint index, and i == 0 sets the first
        // distance.
        if (i == 0 || d < best_d) best = i, best_d = d;
      }
      ASSERT_EQ(qr.labels.at<int>(y, x), best) << x << "," << y;
    }
  }
  for (int i = 0; i < k; ++i) {
    const float* c = qr.centers_lab.ptr<float>(i);
    EXPECT_EQ(qr.center_rgb(i), lab_to_rgb(Lab{c[0], c[1], c[2]})) << i;
  }
  const cv::Mat post = posterize(qr);
  ASSERT_EQ(post.type(), CV_8UC3);
  std::set<std::array<int, 3>> colours;
  for (int y = 0; y < post.rows; ++y) {
    for (int x = 0; x < post.cols; ++x) {
      const cv::Vec3b v = post.at<cv::Vec3b>(y, x);
      colours.insert({v[0], v[1], v[2]});
      // The channels of the posterized picture are in RGB order, although the input photo is BGR.
      ASSERT_EQ((Rgb{v[0], v[1], v[2]}), qr.center_rgb(qr.labels.at<int>(y, x)));
    }
  }
  // Fewer than k colours are allowed, since two centres may round to the same RGB value.
  EXPECT_LE(colours.size(), size_t(k));
}

TEST(QuantizeTest, TintsWithoutPixelsKeepTheirRow) {
  cv::Mat img(10, 10, CV_8UC3, cv::Scalar(0, 0, 0));
  img(cv::Rect(0, 0, 5, 10)).setTo(cv::Scalar(255, 255, 255));
  const QuantizeResult qr = quantize(img, 4);
  ASSERT_EQ(qr.coverage.size(), 4u);
  int empty = 0;
  for (float c : qr.coverage) empty += c == 0.0f;
  // Two colours can occupy only two of the four tints; the other two must stay in the result with
  // a coverage of exactly 0.
  EXPECT_EQ(empty, 2);
  double lo, hi;
  cv::minMaxLoc(qr.labels, &lo, &hi);
  EXPECT_GE(lo, 0);
  EXPECT_LE(hi, 3);
}

TEST(QuantizeTest, SameResultOnEveryRun) {
  const cv::Mat img = photo("astronaut.png");
  const QuantizeResult a = quantize(img, 8);
  // Whatever else drew from OpenCV's generator in between must not matter.
  cv::theRNG().next();
  cv::theRNG() = cv::RNG(12345);
  const uint64_t state = cv::theRNG().state;
  const QuantizeResult b = quantize(img, 8);
  // quantize must also leave the caller's generator in the state in which it found it.
  EXPECT_EQ(cv::theRNG().state, state);
  EXPECT_TRUE(same(a.labels, b.labels));
  EXPECT_TRUE(same(a.centers_lab, b.centers_lab));
  EXPECT_TRUE(same(a.centers_rgb, b.centers_rgb));
}

}  // namespace
}  // namespace tessaro
