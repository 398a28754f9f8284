// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/outline_band.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessaro {
namespace {

// A grey raster of paper with a black rectangle.
cv::Mat grey_with_rect(int w, int h, const cv::Rect& ink) {
  cv::Mat img(h, w, CV_8UC1, cv::Scalar(255));
  img(ink).setTo(0);
  return img;
}

std::string row_text(const cv::Mat& img, int y) {
  std::string s;
  for (int x = 0; x < img.cols; ++x) s += img.at<uint8_t>(y, x) < INK_LEVEL ? '#' : '.';
  return s;
}

TEST(OutlineBanderTest, KeepsTheBandOfWideAreasAndThinLinesWhole) {
  cv::Mat img = grey_with_rect(30, 30, cv::Rect(5, 5, 20, 20));
  // A 6 px line: no pixel lies farther than 3 px from paper.
  cv::Mat line = grey_with_rect(30, 12, cv::Rect(2, 3, 26, 6));
  OutlineBander band(3.0);
  EXPECT_EQ(band.reach_px(), 3);
  band.apply(img);
  EXPECT_EQ(row_text(img, 15), ".....###..............###.....");
  EXPECT_EQ(row_text(img, 6), ".....####################.....");
  EXPECT_EQ(row_text(img, 8), ".....###..............###.....");
  const cv::Mat before = line.clone();
  band.apply(line);
  EXPECT_EQ(cv::norm(line, before, cv::NORM_INF), 0.0);
}

TEST(OutlineBanderTest, TheBandsLastPixelIsCoveredInProportion) {
  // A band of 2.25 px keeps two whole pixels and a quarter of the third:
  // 255 - 255 × 0.25 = 191.25, truncated.
  cv::Mat img = grey_with_rect(20, 20, cv::Rect(0, 0, 20, 20));
  cv::Mat padded(24, 24, CV_8UC1, cv::Scalar(255));
  img.copyTo(padded(cv::Rect(2, 2, 20, 20)));
  OutlineBander(2.25).apply(padded);
  const uint8_t* row = padded.ptr<uint8_t>(12);
  EXPECT_EQ(row[2], 0);
  EXPECT_EQ(row[3], 0);
  EXPECT_EQ(row[4], 191);
  EXPECT_EQ(row[5], 255);
}

TEST(OutlineBanderTest, BeyondTheRasterIsPaper) {
  cv::Mat img(20, 20, CV_8UC1, cv::Scalar(0));
  OutlineBander(2.0).apply(img);
  EXPECT_EQ(row_text(img, 0), "####################");
  EXPECT_EQ(row_text(img, 10), "##................##");
}

TEST(OutlineBanderTest, NoBandLeavesEveryPixel) {
  cv::Mat img = grey_with_rect(40, 40, cv::Rect(0, 0, 30, 30));
  const cv::Mat before = img.clone();
  for (double b : {0.0, -1.0}) {
    OutlineBander band(b);
    EXPECT_EQ(band.reach_px(), 0);
    band.apply(img);
    EXPECT_EQ(cv::norm(img, before, cv::NORM_INF), 0.0) << b;
  }
}

// Any window hollowed with its context equals that window of the whole
// raster hollowed at once, in grey and in RGBA.
TEST(OutlineBanderTest, WindowsWithTheirContextMatchTheWhole) {
  cv::Mat grey(90, 120, CV_8UC1, cv::Scalar(255));
  cv::circle(grey, {60, 45}, 38, cv::Scalar(0), cv::FILLED, cv::LINE_AA);
  cv::rectangle(grey, {0, 70}, {119, 89}, cv::Scalar(30), cv::FILLED);
  cv::line(grey, {0, 0}, {119, 60}, cv::Scalar(0), 3, cv::LINE_AA);
  for (double band_px : {0.5, 2.7, 7.09, 12.0}) {
    OutlineBander band(band_px);
    cv::Mat whole = grey.clone();
    band.apply(whole);
    cv::Mat rgba, whole_rgba;
    cv::cvtColor(grey, rgba, cv::COLOR_GRAY2RGBA);
    band.apply(rgba);
    cv::cvtColor(whole, whole_rgba, cv::COLOR_GRAY2RGBA);
    EXPECT_EQ(cv::norm(rgba, whole_rgba, cv::NORM_INF), 0.0) << band_px;

    const int r = band.reach_px();
    for (const cv::Rect w : {cv::Rect(0, 0, 31, 17), cv::Rect(40, 30, 33, 29),
                             cv::Rect(101, 61, 19, 29), cv::Rect(0, 44, 120, 1)}) {
      const cv::Rect ext = cv::Rect(w.x - r, w.y - r, w.width + 2 * r, w.height + 2 * r) &
                           cv::Rect(0, 0, grey.cols, grey.rows);
      cv::Mat part = grey(ext).clone();
      const cv::Rect inner(w.x - ext.x, w.y - ext.y, w.width, w.height);
      // Hollowed into a buffer of its own, the context stays as it was.
      cv::Mat out;
      band.apply(part, inner, out);
      EXPECT_EQ(cv::norm(part, grey(ext), cv::NORM_INF), 0.0) << band_px << " window " << w;
      EXPECT_EQ(cv::norm(out, whole(w), cv::NORM_INF), 0.0) << band_px << " window " << w;
      band.apply(part, inner);
      EXPECT_EQ(cv::norm(part(inner), whole(w), cv::NORM_INF), 0.0) << band_px << " window " << w;
    }
  }
}

// Every pixel of grey hollowed to each band against the rule itself.
void expect_the_rule(const cv::Mat& grey, const std::vector<double>& bands) {
  for (const double band_px : bands) {
    const int cap = band_reach_px(band_px) + 1;
    cv::Mat got = grey.clone();
    OutlineBander(band_px).apply(got);
    for (int y = 0; y < grey.rows; ++y) {
      for (int x = 0; x < grey.cols; ++x) {
        const uint8_t v = grey.at<uint8_t>(y, x);
        if (v >= INK_LEVEL) {
          ASSERT_EQ(got.at<uint8_t>(y, x), v) << band_px << " at " << x << "," << y;
          continue;
        }
        // Beyond the raster is paper; nothing beyond cap counts.
        int d2 = std::min({x + 1, y + 1, grey.cols - x, grey.rows - y, cap});
        d2 *= d2;
        for (int yy = std::max(0, y - cap); yy <= std::min(grey.rows - 1, y + cap); ++yy) {
          for (int xx = std::max(0, x - cap); xx <= std::min(grey.cols - 1, x + cap); ++xx) {
            if (grey.at<uint8_t>(yy, xx) >= INK_LEVEL) {
              d2 = std::min(d2, (xx - x) * (xx - x) + (yy - y) * (yy - y));
            }
          }
        }
        const auto k = static_cast<float>(
            std::clamp(band_px + 1.0 - std::sqrt(static_cast<double>(d2)), 0.0, 1.0));
        const auto want = static_cast<uint8_t>(255.0f - (255.0f - static_cast<float>(v)) * k);
        ASSERT_EQ(got.at<uint8_t>(y, x), want) << band_px << " at " << x << "," << y;
      }
    }
  }
}

// Every pixel against the rule itself, on a picture with wide and narrow
// areas, grey ink and speckle, for bands narrower and wider than its areas:
// the hollowing may skip work only where the rule leaves a pixel alone.
TEST(OutlineBanderTest, EveryPixelFollowsItsDistanceToPaper) {
  cv::Mat grey(70, 150, CV_8UC1, cv::Scalar(255));
  cv::rectangle(grey, {10, 5}, {139, 60}, cv::Scalar(40), cv::FILLED);
  cv::circle(grey, {40, 32}, 14, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
  cv::ellipse(grey, {100, 30}, {45, 12}, 20.0, 0.0, 360.0, cv::Scalar(200), cv::FILLED);
  cv::line(grey, {0, 69}, {149, 40}, cv::Scalar(0), 5, cv::LINE_AA);
  cv::rectangle(grey, {0, 0}, {149, 2}, cv::Scalar(0), cv::FILLED);
  cv::Mat speckle(grey.size(), CV_8UC1);
  cv::randu(speckle, 0, 256);
  cv::Mat holes = speckle > 250;
  grey.setTo(255, holes & (grey < 100));
  expect_the_rule(grey, {0.8, 2.25, 7.09, 20.0, 130.0});

  // Rows looked at 64 pixels at a time: areas of ink across several blocks
  // and starting or ending on their edges, thin lines in blocks otherwise
  // paper, paper blocks between, and areas that end a few rows after the
  // rows around them were last seen with ink.
  cv::Mat wide(90, 460, CV_8UC1, cv::Scalar(255));
  cv::rectangle(wide, {64, 10}, {319, 69}, cv::Scalar(0), cv::FILLED);
  cv::rectangle(wide, {128, 30}, {191, 40}, cv::Scalar(255), cv::FILLED);
  cv::rectangle(wide, {384, 0}, {459, 89}, cv::Scalar(20), cv::FILLED);
  cv::line(wide, {0, 80}, {459, 75}, cv::Scalar(0), 2);
  cv::line(wide, {20, 0}, {40, 89}, cv::Scalar(0), 1);
  cv::circle(wide, {350, 20}, 9, cv::Scalar(0), cv::FILLED);
  cv::Mat wide_speckle(wide.size(), CV_8UC1);
  cv::randu(wide_speckle, 0, 256);
  wide.setTo(255, (wide_speckle > 253) & (wide < 100));
  expect_the_rule(wide, {2.25, 7.09, 30.0});
}

TEST(InkShareTest, MeanDarkness) {
  EXPECT_DOUBLE_EQ(ink_share(cv::Mat(4, 4, CV_8UC1, cv::Scalar(255))), 0.0);
  EXPECT_DOUBLE_EQ(ink_share(grey_with_rect(4, 4, cv::Rect(0, 0, 2, 4))), 0.5);
  // The darkest channel counts: half red, half white.
  cv::Mat rgba(2, 2, CV_8UC4, cv::Scalar(255, 0, 0, 255));
  rgba.row(1).setTo(cv::Scalar::all(255));
  EXPECT_DOUBLE_EQ(ink_share(rgba), 0.5);
}

TEST(InkWarningTest, TooDarkOrTooLightSaysWhatToTry) {
  PipelineParams combined;
  combined.mode = "combined";
  combined.auto_threshold = false;
  PipelineParams edges;
  edges.mode = "edges";
  edges.auto_canny = false;
  PipelineParams auto_edges = edges;
  auto_edges.auto_canny = true;
  PipelineParams inverted = combined;
  inverted.invert = true;
  PipelineParams automatic = combined;
  automatic.auto_threshold = true;
  PipelineParams drawing;
  drawing.mode = "drawing";
  struct Case {
    OutlineInk ink;
    int tone;
    double band_mm;
    const PipelineParams& p;
    const char* warning;
  };
  const Case cases[] = {
      {{0.62, 0.62},
       0,
       0.0,
       combined,
       "62 % of the subject prints as ink: try the \"edges\" mode, a lighter outline tone or "
       "solid areas as outlines"},
      {{0.9, 0.62},
       0,
       0.6,
       combined,
       "62 % of the subject prints as ink: try the \"edges\" mode, a lighter outline tone or a "
       "narrower band for solid areas as outlines"},
      {{0.5, 0.5},
       0,
       0.6,
       edges,
       "50 % of the subject prints as ink: try higher Canny thresholds or a lighter outline tone"},
      // A grey tone prints less ink.
      {{0.62, 0.62}, 128, 0.0, combined, ""},
      {{0.35, 0.35}, 0, 0.0, combined, ""},
      {{0.005, 0.005}, 0, 0.0, combined, ""},
      {{0.002, 0.002},
       0,
       0.6,
       combined,
       "0.2 % of the subject prints as ink: try a higher threshold, the \"auto\" threshold, the "
       "\"edges\" mode or invert"},
      {{0.0, 0.0},
       0,
       0.6,
       inverted,
       "0.0 % of the subject prints as ink: try a lower threshold, the \"auto\" threshold, the "
       "\"edges\" mode or unticking invert"},
      {{0.001, 0.001},
       0,
       0.6,
       automatic,
       "0.1 % of the subject prints as ink: try the \"edges\" mode or invert"},
      {{0.0, 0.0},
       0,
       0.6,
       edges,
       "0.0 % of the subject prints as ink: try lower Canny thresholds or the \"combined\" mode"},
      {{0.0, 0.0},
       0,
       0.6,
       auto_edges,
       "0.0 % of the subject prints as ink: try the \"combined\" mode"},
      {{0.5, 0.5},
       0,
       0.6,
       auto_edges,
       "50 % of the subject prints as ink: try the \"drawing\" mode or a lighter outline tone"},
      {{0.4, 0.4},
       0,
       0.6,
       drawing,
       "40 % of the subject prints as ink: try less detail, a lighter outline tone or a narrower "
       "band for solid areas as outlines"},
      {{0.001, 0.001},
       0,
       0.6,
       drawing,
       "0.1 % of the subject prints as ink: try more detail or the \"combined\" mode"},
      // A silhouette hollowed to its outline is light, not blank.
      {{0.3, 0.003}, 0, 0.6, combined, ""},
      // Outlines made invisible on purpose are not a blank guide's fault.
      {{0.2, 0.2}, 255, 0.6, combined, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ink_warning(c.ink, c.tone, c.band_mm, c.p), c.warning)
        << c.ink.hollowed << " " << c.tone << " " << c.p.mode;
  }
}

TEST(InkWarningTest, OutlineInkIsJudgedAtThePreviewsScale) {
  // A 40 x 40 unit black square in a 100 x 100 drawing, shown 100 mm wide:
  // 16 % ink, hollowed to a 1 mm band around it (about 1.6 %).
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)"
                          R"(<path d="M30 30h40v40h-40z"/></svg>)";
  const OutlineInk ink = outline_ink(svg, 100, 100, 100.0, 1.0);
  EXPECT_NEAR(ink.solid, 0.16, 0.002);
  EXPECT_NEAR(ink.hollowed, 4 * 40 * 1.0 / 10000.0, 0.002);
  // A longer side above the cap is judged on 1600 px.
  const OutlineInk big = outline_ink(svg, 4000, 4000, 100.0, 0.0);
  EXPECT_NEAR(big.solid, 0.16, 0.002);
  EXPECT_EQ(big.hollowed, big.solid);
}

}  // namespace
}  // namespace tessaro
