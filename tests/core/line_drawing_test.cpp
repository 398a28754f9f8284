// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/line_drawing.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tessaro/core/errors.h"
#include "tessaro/core/pipeline.h"
#include "test_util.h"

namespace tessaro {
namespace {

// A grey disc and a dark square on light paper, 600 x 400 px.
cv::Mat shapes() {
  cv::Mat img(400, 600, CV_8UC1, cv::Scalar(220));
  cv::circle(img, {170, 200}, 110, cv::Scalar(120), cv::FILLED, cv::LINE_AA);
  cv::rectangle(img, cv::Rect(360, 110, 170, 180), cv::Scalar(40), cv::FILLED);
  return img;
}

// Labels of the paper (4-connected) of a mask.
cv::Mat paper_labels(const cv::Mat& mask) {
  cv::Mat labels;
  cv::connectedComponents(~mask, labels, 4, CV_32S);
  return labels;
}

TEST(LineDrawingTest, ShapesAreDrawnAsClosedContours) {
  const cv::Mat img = shapes();
  for (int detail : {1, 5, 10}) {
    const cv::Mat mask = line_drawing(img, detail);
    ASSERT_EQ(mask.size(), img.size());
    ASSERT_EQ(mask.type(), CV_8UC1);
    // Closed: the paper inside each shape is cut off from the paper outside.
    const cv::Mat labels = paper_labels(mask);
    const int outside = labels.at<int>(5, 5);
    EXPECT_NE(labels.at<int>(200, 170), outside) << "disc, detail " << detail;
    EXPECT_NE(labels.at<int>(200, 445), outside) << "square, detail " << detail;
    EXPECT_NE(labels.at<int>(200, 170), labels.at<int>(200, 445)) << "detail " << detail;
    // Lines only along the edges: nothing further than 6 px from one.
    cv::Mat edges;
    cv::Canny(img, edges, 20, 60);
    cv::Mat near_edge;
    cv::dilate(edges, near_edge, cv::getStructuringElement(cv::MORPH_ELLIPSE, {13, 13}));
    EXPECT_EQ(cv::countNonZero(mask & ~near_edge), 0) << "detail " << detail;
  }
  // Traced by potrace like any mode: one path per side of each contour line.
  PipelineParams p;
  p.mode = "drawing";
  const std::string svg = vectorize(preprocess(img, p), p);
  EXPECT_NE(svg.find("<path"), std::string::npos);
}

TEST(LineDrawingTest, AFlatFieldDrawsNothingAndSaysSo) {
  struct Case {
    const char* name;
    cv::Mat img;
  };
  cv::Mat grain(300, 400, CV_8UC1);
  cv::RNG rng(34);
  rng.fill(grain, cv::RNG::NORMAL, 200, 2);
  const Case cases[] = {
      {"white", cv::Mat(300, 400, CV_8UC1, cv::Scalar(255))},
      {"black", cv::Mat(300, 400, CV_8UC1, cv::Scalar(0))},
      {"grey with fine grain", grain},
      {"one pixel", cv::Mat(1, 1, CV_8UC1, cv::Scalar(90))},
  };
  for (const Case& c : cases) {
    for (int detail : {1, 10}) {
      EXPECT_EQ(cv::countNonZero(line_drawing(c.img, detail)), 0) << c.name << " " << detail;
    }
    PipelineParams p;
    p.mode = "drawing";
    p.detail = MAX_DETAIL;
    try {
      preprocess(c.img, p);
      ADD_FAILURE() << c.name << ": a blank drawing was accepted";
    } catch (const InvalidArgument& e) {
      EXPECT_STREQ(e.what(), "no lines found: try more detail") << c.name;
    }
  }
}

TEST(LineDrawingTest, MoreDetailDrawsMore) {
  const cv::Mat img = load_image(test::testdata("astronaut.png"));
  cv::Mat grey;
  cv::cvtColor(img, grey, cv::COLOR_BGR2GRAY);
  const int few = cv::countNonZero(line_drawing(grey, 2));
  const int many = cv::countNonZero(line_drawing(grey, 9));
  EXPECT_GT(few, 0);
  EXPECT_GT(many, few * 3 / 2);
  // Out of range: clamped to the ends.
  EXPECT_EQ(cv::countNonZero(line_drawing(grey, 40) != line_drawing(grey, MAX_DETAIL)), 0);
  EXPECT_EQ(cv::countNonZero(line_drawing(grey, -3) != line_drawing(grey, MIN_DETAIL)), 0);
}

// Dots and pinholes 10 and 30 px across on a 1000 px high photo: at 100 mm
// high (0.1 mm per px) they print 1 and 3 mm, at 400 mm 4 and 12 mm.
TEST(SmallestMarkTest, MarksUnderTheSizeAtPrintSizeAreDropped) {
  cv::Mat img(1000, 800, CV_8UC1, cv::Scalar(255));
  cv::rectangle(img, cv::Rect(100, 100, 10, 10), cv::Scalar(0), cv::FILLED);  // small dot
  cv::rectangle(img, cv::Rect(300, 100, 30, 30), cv::Scalar(0), cv::FILLED);  // big dot
  cv::rectangle(img, cv::Rect(100, 400, 600, 500), cv::Scalar(0), cv::FILLED);
  cv::rectangle(img, cv::Rect(200, 500, 10, 10), cv::Scalar(255), cv::FILLED);  // small hole
  cv::rectangle(img, cv::Rect(400, 500, 30, 30), cv::Scalar(255), cv::FILLED);  // big hole
  // A hairline 2 px wide and 200 px long is a line to follow, not a speck.
  cv::rectangle(img, cv::Rect(600, 100, 2, 200), cv::Scalar(0), cv::FILLED);
  struct Case {
    double print_height_mm, smallest_mm;
    bool small_kept, big_kept;
  };
  const Case cases[] = {
      {100.0, 1.5, false, true}, {400.0, 1.5, true, true},   {100.0, 0.0, true, true},
      {400.0, 5.0, false, true}, {100.0, 3.5, false, false}, {0.0, 1.5, true, true},
  };
  for (const Case& c : cases) {
    PipelineParams p;
    p.mode = "outline";
    p.auto_threshold = false;
    p.blur = 0;
    p.print_height_mm = c.print_height_mm;
    p.smallest_mark_mm = c.smallest_mm;
    const cv::Mat mask = preprocess(img, p);
    const std::string what =
        std::to_string(c.print_height_mm) + " mm, " + std::to_string(c.smallest_mm) + " mm marks";
    EXPECT_EQ(mask.at<uint8_t>(105, 105) == 255, c.small_kept) << "small dot, " << what;
    EXPECT_EQ(mask.at<uint8_t>(115, 315) == 255, c.big_kept) << "big dot, " << what;
    EXPECT_EQ(mask.at<uint8_t>(505, 205) == 0, c.small_kept) << "small hole, " << what;
    EXPECT_EQ(mask.at<uint8_t>(515, 415) == 0, c.big_kept) << "big hole, " << what;
    EXPECT_EQ(mask.at<uint8_t>(200, 600), 255) << "hairline, " << what;
    EXPECT_EQ(mask.at<uint8_t>(450, 150), 255) << "large area, " << what;
  }
  EXPECT_EQ(count_small_pieces(preprocess(img,
                                          [] {
                                            PipelineParams p;
                                            p.mode = "outline";
                                            p.auto_threshold = false;
                                            return p;
                                          }()),
                               20.0),
            1);  // the small dot
}

// The same photo pressed into its top or bottom third of greys: the levels
// found from the photo put ink on both, in every mode, where fixed levels
// leave the pale one blank.
TEST(AutoLevelsTest, PaleAndDarkVersionsOfAPhotoBothGetInk) {
  const cv::Mat photo = load_image(test::testdata("astronaut.png"));
  cv::Mat pale, dark;
  photo.convertTo(pale, -1, 0.3, 255 * 0.7);
  photo.convertTo(dark, -1, 0.3, 0);
  auto share = [](const cv::Mat& img, const PipelineParams& p) {
    const cv::Mat mask = preprocess(img, p);
    return static_cast<double>(cv::countNonZero(mask)) / static_cast<double>(mask.total());
  };
  for (const char* mode : {"outline", "edges", "combined", "drawing"}) {
    PipelineParams p;
    p.mode = mode;
    ASSERT_TRUE(p.auto_threshold && p.auto_canny);
    const double normal = share(photo, p);
    for (const auto& [name, img] : {std::pair{"pale", pale}, std::pair{"dark", dark}}) {
      const double s = share(img, p);
      EXPECT_GT(s, 0.01) << mode << ", " << name;
      EXPECT_LT(s, 0.6) << mode << ", " << name;
      EXPECT_GT(s, normal * 0.3) << mode << ", " << name << " against " << normal;
    }
  }
  PipelineParams fixed;
  fixed.mode = "outline";
  fixed.auto_threshold = false;
  EXPECT_LT(share(pale, fixed), 0.001);
  fixed.mode = "edges";
  fixed.auto_canny = false;
  PipelineParams auto_edges;
  auto_edges.mode = "edges";
  EXPECT_LT(share(pale, fixed), share(pale, auto_edges) / 2);

  // The levels found are reported.
  PipelineParams p;
  p.mode = "combined";
  int level = -1;
  CannyLevels canny;
  preprocess(pale, p, &level, &canny);
  EXPECT_GT(level, 200);
  EXPECT_GE(canny.high, AUTO_CANNY_FLOOR);
  EXPECT_EQ(canny.low, static_cast<int>(std::nearbyint(canny.high * AUTO_CANNY_LOW_PER_HIGH)));
}

}  // namespace
}  // namespace tessaro
