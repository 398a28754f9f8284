// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/palette/color_space.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "tessaro/core/errors.h"

namespace tessaro {
namespace {

TEST(ColorSpaceTest, LabOfWhiteBlackAndGreys) {
  EXPECT_EQ(rgb_to_lab(Rgb{255, 255, 255}), (Lab{255.f, 128.f, 128.f}));
  EXPECT_EQ(rgb_to_lab(Rgb{0, 0, 0}), (Lab{0.f, 128.f, 128.f}));
  // Starting below zero lets black's L of 0 pass. Later greys may equal the one before but must
  // not fall below it.
  float last_l = -1.f;
  for (int v = 0; v <= 255; v += 5) {
    const Lab lab = rgb_to_lab(Rgb{v, v, v});
    EXPECT_EQ(lab[1], 128.f) << v;
    EXPECT_EQ(lab[2], 128.f) << v;
    EXPECT_GE(lab[0], last_l) << v;
    last_l = lab[0];
  }
}

TEST(ColorSpaceTest, OneColourAgreesWithTheImageFormInRgbOrder) {
  const Rgb colours[] = {{255, 0, 0}, {0, 0, 255}, {201, 158, 58}, {11, 42, 74}};
  cv::Mat img(4, 1, CV_8UC3);
  for (int k = 0; k < 4; ++k)
    img.at<cv::Vec3b>(k) = {uint8_t(colours[k][0]), uint8_t(colours[k][1]), uint8_t(colours[k][2])};
  const cv::Mat lab = rgb_to_lab(img);
  ASSERT_EQ(lab.type(), CV_32FC3);
  for (int k = 0; k < 4; ++k) {
    const Lab one = rgb_to_lab(colours[k]);
    const cv::Vec3f v = lab.at<cv::Vec3f>(k);
    EXPECT_EQ(one, (Lab{v[0], v[1], v[2]})) << k;
  }
  // Red has a large positive a*, blue a large negative b*: the channels are not swapped.
  EXPECT_GT(rgb_to_lab(Rgb{255, 0, 0})[1], 200.f);
  EXPECT_LT(rgb_to_lab(Rgb{0, 0, 255})[2], 40.f);
  // Fractions are dropped before the conversion.
  cv::Mat frac(1, 1, CV_32FC3, cv::Scalar(200.9, 100.5, 50.99));
  const cv::Vec3f from_frac = rgb_to_lab(frac).at<cv::Vec3f>(0);
  EXPECT_EQ((Lab{from_frac[0], from_frac[1], from_frac[2]}), rgb_to_lab(Rgb{200, 100, 50}));
  // In every component of every pixel, not only the first ones of a row.
  cv::Mat wide(2, 3, CV_64FC3, cv::Scalar(200.9, 100.5, 50.99));
  const cv::Mat wide_lab = rgb_to_lab(wide);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      const cv::Vec3f v = wide_lab.at<cv::Vec3f>(y, x);
      EXPECT_EQ((Lab{v[0], v[1], v[2]}), rgb_to_lab(Rgb{200, 100, 50})) << y << "," << x;
    }
  }
}

// rgb_to_lab refuses a channel outside 0 to 255, where lab_to_rgb clips. The image forms need
// three channels, so an N x 3 matrix of one channel is refused.
TEST(ColorSpaceTest, RejectsOutOfRangeAndWrongShapes) {
  EXPECT_THROW(rgb_to_lab(Rgb{256, 0, 0}), InvalidArgument);
  EXPECT_THROW(rgb_to_lab(Rgb{0, -1, 0}), InvalidArgument);
  EXPECT_THROW(rgb_to_lab(cv::Mat(4, 3, CV_8UC1, cv::Scalar(1))), InvalidArgument);
  EXPECT_THROW(lab_to_rgb(cv::Mat(4, 3, CV_32FC1, cv::Scalar(1))), InvalidArgument);
}

TEST(ColorSpaceTest, LabToRgbClipsAndTruncatesBeforeConverting) {
  struct Case {
    Lab lab;
    Lab handed_over;
  };
  const Case cases[] = {
      {{255.9f, 128.7f, 127.2f}, {255, 128, 127}},
      {{300.f, -5.f, 128.f}, {255, 0, 128}},
      {{127.9f, 140.99f, 0.5f}, {127, 140, 0}},
  };
  for (const Case& c : cases) {
    // The expected colour comes from OpenCV itself, fed the values already cut, so only clipping
    // and truncation are pinned: 140.99 goes in as 140, not 141, and 300 as 255.
    cv::Mat lab8(1, 1, CV_8UC3, cv::Scalar(c.handed_over[0], c.handed_over[1], c.handed_over[2]));
    cv::Mat bgr;
    cv::cvtColor(lab8, bgr, cv::COLOR_Lab2BGR);
    const cv::Vec3b v = bgr.at<cv::Vec3b>(0);
    // Lab2BGR puts blue first, so the channels are reversed for the RGB result.
    EXPECT_EQ(lab_to_rgb(c.lab), (Rgb{v[2], v[1], v[0]})) << c.lab[0] << "," << c.lab[1];
    const cv::Mat img =
        lab_to_rgb(cv::Mat(1, 1, CV_32FC3, cv::Scalar(c.lab[0], c.lab[1], c.lab[2])));
    ASSERT_EQ(img.type(), CV_8UC3);
    EXPECT_EQ(img.at<cv::Vec3b>(0), cv::Vec3b(v[2], v[1], v[0]));
  }
  EXPECT_EQ(lab_to_rgb(Lab{255.f, 128.f, 128.f}), (Rgb{255, 255, 255}));
}

TEST(ColorSpaceTest, DeltaE) {
  const Lab grey{100.f, 128.f, 128.f};
  EXPECT_EQ(delta_e76(grey, grey), 0.f);
  EXPECT_EQ(delta_e76(Lab{0.f, 128.f, 128.f}, Lab{255.f, 128.f, 128.f}), 255.f);
  EXPECT_EQ(delta_e76(Lab{0.f, 0.f, 0.f}, Lab{3.f, 4.f, 0.f}), 5.f);

  // The last row differs from the first by (3, 4, 0), hence 5. A single row is measured against
  // each row of the other argument, on either side, but 3 rows against 2 cannot be paired.
  cv::Mat many = (cv::Mat_<float>(3, 3) << 0, 128, 128, 255, 128, 128, 3, 132, 128);
  cv::Mat one = (cv::Mat_<float>(1, 3) << 0, 128, 128);
  const cv::Mat d = delta_e76(many, one);
  ASSERT_EQ(d.rows, 3);
  EXPECT_EQ(d.at<float>(0), 0.f);
  EXPECT_EQ(d.at<float>(1), 255.f);
  EXPECT_EQ(d.at<float>(2), 5.f);
  EXPECT_EQ(delta_e76(one, many).at<float>(2), 5.f);
  EXPECT_EQ(delta_e76(cv::Mat(0, 3, CV_32F), one).rows, 0);
  EXPECT_THROW(delta_e76(many, cv::Mat(2, 3, CV_32F)), InvalidArgument);
}

}  // namespace
}  // namespace tessaro
