#include "tessaro/core/render.h"

#include <gtest/gtest.h>

#include "tessaro/core/errors.h"

namespace tessaro {
namespace {

const char* kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 100 50">)"
    R"(<rect x="10" y="10" width="30" height="20" fill="#000"/>)"
    R"(<circle cx="70" cy="25" r="13" fill="#000"/></svg>)";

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
  const cv::Mat whole = render_svg_to_rgba(kSvg, 333, 171);
  const cv::Rect windows[] = {{0, 0, 333, 171}, {17, 9, 100, 80}, {250, 100, 83, 71}};
  for (const cv::Rect& r : windows) {
    const cv::Mat part = render_svg_window_to_rgba(kSvg, 333, 171, r.x, r.y, r.width, r.height);
    EXPECT_EQ(cv::norm(part, whole(r), cv::NORM_INF), 0.0) << r;
  }
}

TEST(TintTest, GreyLevels) {
  cv::Mat rgba(1, 5, CV_8UC4);
  const uint8_t greys[] = {0, 128, 130, 255, 10};
  for (int i = 0; i < 5; ++i) rgba.at<cv::Vec4b>(0, i) = cv::Vec4b(greys[i], greys[i], greys[i], 255);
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
