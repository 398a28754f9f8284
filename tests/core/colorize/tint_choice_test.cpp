// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colorize/tint_choice.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <random>

#include "core/test_util.h"
#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/palette/color_space.h"

namespace tessaro {
namespace {

// A leaf of many greens, yellow-green to blue-green, lit from one side and
// grainy, with a red beetle of about 1 % of the picture (BGR).
cv::Mat leaf_with_beetle() {
  cv::Mat img(300, 400, CV_8UC3);
  std::mt19937 gen(3);
  std::uniform_int_distribution<int> grain(-30, 30);
  for (int y = 0; y < img.rows; ++y) {
    for (int x = 0; x < img.cols; ++x) {
      const double light = 1.0 - (x + 0.5 * y) / 650.0;  // light to shade
      const double hue = y / 300.0;                      // yellow-green to blue-green
      const int g = static_cast<int>(40 + 200 * light) + grain(gen);
      const int r = static_cast<int>((150 - 130 * hue) * light) + grain(gen);
      const int b = static_cast<int>((20 + 130 * hue) * light) + grain(gen);
      img.at<cv::Vec3b>(y, x) =
          cv::Vec3b(cv::saturate_cast<uint8_t>(b), cv::saturate_cast<uint8_t>(g),
                    cv::saturate_cast<uint8_t>(r));
    }
  }
  cv::ellipse(img, cv::Point(250, 140), cv::Size(20, 13), 20.0, 0.0, 360.0, cv::Scalar(30, 25, 205),
              cv::FILLED);
  return img;
}

double nearest_tint_de(const cv::Mat& centers_lab, const Rgb& rgb) {
  const Lab target = rgb_to_lab(rgb);
  double best = 1e9;
  for (int k = 0; k < centers_lab.rows; ++k) {
    best = std::min(best, cie_delta_e(target.data(), centers_lab.ptr<float>(k)));
  }
  return best;
}

ColorRunParams at_60_cm(int n) {
  ColorRunParams p;
  p.n_colors = n;
  p.print_height_mm = 600.0;
  return p;
}

TEST(TintChoiceTest, TheBeetleKeepsARedTint) {
  const cv::Mat img = leaf_with_beetle();
  const Rgb red{205, 25, 30};
  const ColorResult served = run_color(img, at_60_cm(8), Palette{});
  EXPECT_LE(nearest_tint_de(served.qr.centers_lab, red), 12.0);
  // It is painted: a numbered region of the red tint.
  bool numbered = false;
  for (const Region& r : served.regions) {
    const uint8_t* c = served.qr.centers_rgb.ptr<uint8_t>(r.cluster);
    numbered = numbered || (c[0] > 150 && c[1] < 80);
  }
  EXPECT_TRUE(numbered);
}

TEST(TintChoiceTest, TheMissionPatchOfTheAstronautKeepsItsPurple) {
  // About 0.8 % of the photo, 5 cm across at 60 cm: k-means alone gives it
  // to the dark suit and the sky.
  const cv::Mat img = read_image_file(test::testdata("astronaut.png"));
  cv::Mat patch(1, 1, CV_32FC3, cv::Scalar(35.0 * 255.0 / 100.0, 128.0 + 35.0, 128.0 - 41.0));
  const Lab purple{patch.at<cv::Vec3f>(0)[0], patch.at<cv::Vec3f>(0)[1], patch.at<cv::Vec3f>(0)[2]};
  auto nearest = [&](const cv::Mat& centers) {
    double best = 1e9;
    for (int k = 0; k < centers.rows; ++k)
      best = std::min(best, cie_delta_e(purple.data(), centers.ptr<float>(k)));
    return best;
  };
  ColorRunParams p = at_60_cm(8);
  p.serve_patches = false;
  ASSERT_GT(nearest(run_color(img, p, Palette{}).qr.centers_lab), 30.0);
  p.serve_patches = true;
  EXPECT_LE(nearest(run_color(img, p, Palette{}).qr.centers_lab), 12.0);
}

TEST(TintChoiceTest, PinnedTintsStayAndTheSameTintsComeOnAnyCoreCount) {
  const cv::Mat img = leaf_with_beetle();
  ColorRunParams p = at_60_cm(6);
  p.pinned_rgb = {{{240, 220, 40}}};  // a yellow the leaf does not have
  const int threads = cv::getNumThreads();
  const ColorResult all = run_color(img, p, Palette{});
  cv::setNumThreads(1);
  const ColorResult one = run_color(img, p, Palette{});
  cv::setNumThreads(threads);
  ASSERT_EQ(all.qr.centers_lab.rows, 6);
  EXPECT_EQ(cv::norm(all.qr.centers_lab, one.qr.centers_lab, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(all.qr.labels, one.qr.labels, cv::NORM_INF), 0.0);
  const uint8_t* pinned = all.qr.centers_rgb.ptr<uint8_t>(0);
  EXPECT_NEAR(pinned[0], 240, 1);
  EXPECT_NEAR(pinned[1], 220, 1);
  EXPECT_NEAR(pinned[2], 40, 1);
}

TEST(TintChoiceTest, TintsAPainterCantTellApartAreMergedForAPatchThatNeedsOne) {
  // Two tints 2 apart on a grey field and a blue patch no tint serves.
  cv::Mat img(200, 200, CV_8UC3, cv::Scalar(128, 128, 128));
  cv::rectangle(img, cv::Rect(100, 0, 100, 200), cv::Scalar(132, 132, 132), cv::FILLED);
  cv::rectangle(img, cv::Rect(0, 0, 100, 100), cv::Scalar(30, 30, 30), cv::FILLED);
  cv::circle(img, cv::Point(150, 150), 15, cv::Scalar(200, 60, 20), cv::FILLED);
  const cv::Mat grey_a = rgb_to_lab(cv::Mat(1, 1, CV_8UC3, cv::Scalar(128, 128, 128)));
  const cv::Mat grey_b = rgb_to_lab(cv::Mat(1, 1, CV_8UC3, cv::Scalar(132, 132, 132)));
  const cv::Mat dark = rgb_to_lab(cv::Mat(1, 1, CV_8UC3, cv::Scalar(30, 30, 30)));
  cv::Mat centers;
  for (const cv::Mat& c : {grey_a, grey_b, dark}) centers.push_back(c.reshape(1, 1));
  TintChoiceParams tp;
  tp.brush_px = 8.0;
  const cv::Mat chosen = choose_tints(img, centers, tp);
  ASSERT_EQ(chosen.rows, 3);
  EXPECT_LE(nearest_tint_de(chosen, Rgb{20, 60, 200}), 12.0);
  EXPECT_LE(nearest_tint_de(chosen, Rgb{30, 30, 30}), 1.0);  // the dark one is not taken
  EXPECT_LE(nearest_tint_de(chosen, Rgb{130, 130, 130}), 3.0);
}

}  // namespace
}  // namespace tessaro
