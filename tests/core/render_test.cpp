// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/render.h"

#include <gtest/gtest.h>

#include "core/test_util.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/pipeline.h"

namespace tessaro {
namespace {

// A rectangle over x 10..40, y 10..30 and a disc of radius 13 around (70, 25),
// written the way potrace writes: tenths of a unit, y upwards.
const char* kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100pt" height="50pt" viewBox="0 0 100 50">)"
    R"svg(<g transform="translate(0,50) scale(0.1,-0.1)" fill="#000000" stroke="none">)svg"
    R"(<path d="M100 400 l300 0 0 -200 -300 0z"/>)"
    R"(<path d="M830 250 c0 -72 -58 -130 -130 -130 -72 0 -130 58 -130 130 0 72 58 130 130 130)"
    R"( 72 0 130 -58 130 -130z"/></g></svg>)";

TEST(RenderTest, StretchesTheViewBoxOverOpaqueWhite) {
  const cv::Mat rgba = render_svg_to_rgba(kSvg, 200, 100);
  ASSERT_EQ(rgba.type(), CV_8UC4);
  ASSERT_EQ(rgba.size(), cv::Size(200, 100));
  EXPECT_EQ(rgba.at<cv::Vec4b>(40, 50), cv::Vec4b(0, 0, 0, 255));
  EXPECT_EQ(rgba.at<cv::Vec4b>(5, 5), cv::Vec4b(255, 255, 255, 255));
  std::vector<cv::Mat> ch;
  cv::split(rgba, ch);
  EXPECT_EQ(cv::countNonZero(ch[3] != 255), 0);
}

TEST(RenderTest, BadInputs) {
  struct Case {
    std::string svg;
    int w, h;
    const char* message;
  };
  const Case cases[] = {{kSvg, 0, 10, "dimensions must be >= 1"},
                        {kSvg, 10, -1, "dimensions must be >= 1"},
                        {"not an svg", 10, 10, "invalid SVG"},
                        {"", 10, 10, "invalid SVG"}};
  for (const Case& c : cases) {
    try {
      render_svg_to_rgba(c.svg, c.w, c.h);
      FAIL() << c.message;
    } catch (const InvalidArgument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(RenderTest, WindowEqualsTheSameWindowOfTheWholeRender) {
  // A real trace, at a scale that puts its curves at odd fractions of a pixel.
  const cv::Mat photo = load_image(test::testdata("coffee.png"));
  const std::string trace = vectorize(preprocess(photo, PipelineParams{}), PipelineParams{});
  struct Case {
    std::string svg;
    int w, h;
  };
  const Case drawings[] = {{kSvg, 333, 171}, {trace, 1237, 911}};
  for (const Case& c : drawings) {
    const cv::Mat whole = render_svg_to_rgba(c.svg, c.w, c.h);
    const cv::Rect windows[] = {{0, 0, c.w, c.h},
                                {17, 9, 100, 80},
                                {c.w - 83, c.h - 71, 83, 71},
                                {0, c.h / 3, c.w, 64},
                                {c.w / 2, 0, c.w / 2, c.h}};
    for (const cv::Rect& r : windows) {
      const cv::Mat part = render_svg_window_to_rgba(c.svg, c.w, c.h, r.x, r.y, r.width, r.height);
      EXPECT_EQ(cv::norm(part, whole(r), cv::NORM_INF), 0.0) << c.w << " " << r;
    }
  }
}

TEST(RenderTest, WindowsWiderThanTheRasterisersLimit) {
  // 40,000 px across is drawn in tiles; they join without a seam.
  const cv::Mat wide = render_svg_window_to_rgba(kSvg, 40000, 20000, 0, 7000, 40000, 4);
  const cv::Mat left = render_svg_window_to_rgba(kSvg, 40000, 20000, 0, 7000, 20011, 4);
  const cv::Mat right = render_svg_window_to_rgba(kSvg, 40000, 20000, 20011, 7000, 19989, 4);
  EXPECT_EQ(cv::norm(wide.colRange(0, 20011), left, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(wide.colRange(20011, 40000), right, cv::NORM_INF), 0.0);
  // Row 7000 of 20,000 is y = 17.5: the rectangle spans x 10..40, the disc 57..83.
  EXPECT_EQ(wide.at<cv::Vec4b>(0, 10000), cv::Vec4b(0, 0, 0, 255));
  EXPECT_EQ(wide.at<cv::Vec4b>(0, 28000), cv::Vec4b(0, 0, 0, 255));
  EXPECT_EQ(wide.at<cv::Vec4b>(0, 36000), cv::Vec4b(255, 255, 255, 255));
}

TEST(RenderTest, LongPathsRenderComplete) {
  // A square over 10..190 whose sides are 10,000 segments each, and a square
  // hole over 50..150 drawn after it in the same path: nothing of it may be
  // lost, however many segments come before.
  std::string d = "M10 10";
  for (int side = 0; side < 4; ++side) {
    const char* step = side == 0   ? " l0.018 0"
                       : side == 1 ? " l0 0.018"
                       : side == 2 ? " l-0.018 0"
                                   : " l0 -0.018";
    for (int i = 0; i < 10000; ++i) d += step;
  }
  d += "z M50 50 l0 100 100 0 0 -100z";
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 200"><path d=")" + d +
      R"("/></svg>)";
  const cv::Mat rgba = render_svg_to_rgba(svg, 200, 200);
  cv::Mat expected(200, 200, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  expected(cv::Rect(10, 10, 180, 180)).setTo(cv::Scalar(0, 0, 0, 255));
  expected(cv::Rect(50, 50, 100, 100)).setTo(cv::Scalar(255, 255, 255, 255));
  // Antialiasing may leave the corners where thousands of tiny steps add up
  // a shade off; no pixel may be wrong by more.
  cv::Mat diff;
  cv::absdiff(rgba, expected, diff);
  EXPECT_EQ(cv::countNonZero(diff.reshape(1) > 8), 0);
}

TEST(TintTest, GreyLevels) {
  cv::Mat rgba(1, 5, CV_8UC4);
  const uint8_t greys[] = {0, 128, 130, 255, 10};
  for (int i = 0; i < 5; ++i)
    rgba.at<cv::Vec4b>(0, i) = cv::Vec4b(greys[i], greys[i], greys[i], 255);
  rgba.at<cv::Vec4b>(0, 4) = cv::Vec4b(200, 10, 90, 77);  // darkness from the minimum; alpha kept

  struct Case {
    int grey;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {40, {40, 147, 149, 255, 48}},
      {255, {255, 255, 254, 255, 255}},
      {300, {255, 255, 254, 255, 255}},
  };
  for (const Case& c : cases) {
    const cv::Mat out = tint_svg_render(rgba, c.grey);
    for (int i = 0; i < 5; ++i) {
      const cv::Vec4b px = out.at<cv::Vec4b>(0, i);
      EXPECT_EQ(px[0], c.expected[i]) << "grey " << c.grey << " pixel " << i;
      EXPECT_EQ(px[0], px[1]);
      EXPECT_EQ(px[1], px[2]);
    }
    EXPECT_EQ(out.at<cv::Vec4b>(0, 4)[3], 77);
  }
  // Zero and below: an exact, separate copy.
  const cv::Mat copy = tint_svg_render(rgba, -5);
  EXPECT_EQ(cv::norm(copy, rgba, cv::NORM_INF), 0.0);
  EXPECT_NE(copy.data, rgba.data);
}

}  // namespace
}  // namespace tessaro
