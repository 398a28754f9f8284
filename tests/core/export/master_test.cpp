// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/master.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "tessaro/core/errors.h"

namespace tessaro {
namespace {

// Columns of a one-row raster painted in the grid colour.
std::vector<int> coloured_columns(const cv::Mat& img) {
  std::vector<int> cols;
  for (int x = 0; x < img.cols; ++x) {
    if (img.at<cv::Vec3b>(0, x) == cv::Vec3b(200, 60, 60)) cols.push_back(x);
  }
  return cols;
}

TEST(ReferenceGridTest, LinePositionsAndWidths) {
  struct Case {
    int width;
    double spacing_mm, px_per_mm;
    std::vector<int> columns;
  };
  const Case cases[] = {
      // 1 px lines; positions rounded to even from i × 2.5: 2, 5, 8 (7.5), 10, 12 (12.5).
      {13, 2.5, 1.0, {2, 5, 8, 10, 12}},
      // 0.3 mm at 10 px/mm is a thickness of 3: lines 3 px wide.
      {45, 2.0, 10.0, {19, 20, 21, 39, 40, 41}},
      // At print resolution 0.3 mm rounds to 4 and lines are 5 px wide; the
      // line at 118 (118.11) is drawn, the one at 236 is cut at the edge.
      {238, 10.0, PRINT_PX_PER_MM, {116, 117, 118, 119, 120, 234, 235, 236, 237}},
      // Spacings under 2 px draw nothing.
      {50, 1.0, 1.9, {}},
      {50, 0.0, 10.0, {}},
  };
  for (const Case& c : cases) {
    cv::Mat img(1, c.width, CV_8UC3, cv::Scalar(255, 255, 255));
    draw_reference_grid(img, c.spacing_mm, c.px_per_mm, DEFAULT_GRID_RGB);
    EXPECT_EQ(coloured_columns(img), c.columns)
        << c.width << " " << c.spacing_mm << " " << c.px_per_mm;
  }
}

TEST(ReferenceGridTest, RowsTooAndAlphaKept) {
  cv::Mat img(25, 25, CV_8UC4, cv::Scalar(255, 255, 255, 17));
  draw_reference_grid(img, 1.0, 10.0, {1, 2, 3}, 0.1);
  EXPECT_EQ(img.at<cv::Vec4b>(10, 3), cv::Vec4b(1, 2, 3, 17));
  EXPECT_EQ(img.at<cv::Vec4b>(20, 20), cv::Vec4b(1, 2, 3, 17));
  EXPECT_EQ(img.at<cv::Vec4b>(9, 9), cv::Vec4b(255, 255, 255, 17));
  EXPECT_EQ(cv::countNonZero(img.reshape(1, 25 * 25).col(0) == 1), 25 * 25 - 23 * 23);
}

TEST(BoundaryMaskTest, BothPixelsOfEveryDifferingPair) {
  const cv::Mat labels = (cv::Mat_<int>(4, 5) << 0, 0, 0, 1, 1,  //
                          0, 0, 0, 1, 1,                         //
                          0, 0, 0, 0, 0,                         //
                          2, 0, 0, 0, 0);
  const cv::Mat expected = (cv::Mat_<uint8_t>(4, 5) << 0, 0, 255, 255, 0,  //
                            0, 0, 255, 255, 255,                           //
                            255, 0, 0, 255, 255,                           //
                            255, 255, 0, 0, 0);
  EXPECT_EQ(cv::countNonZero(label_boundary_mask(labels) != expected), 0);
  EXPECT_EQ(cv::countNonZero(label_boundary_mask(cv::Mat(3, 3, CV_32S, cv::Scalar(4)))), 0);
}

// A 40 x 20 drawing: a black square over x 0..10, a grey (128) one over
// x 20..30, both on rows 0..10. Rendered at 40 x 20 px, one unit per pixel.
const char* kShades =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">)"
    R"(<path d="M0 0H10V10H0z" fill="#000000"/>)"
    R"(<path d="M20 0h10v10h-10z" fill="#808080"/></svg>)";

cv::Vec3b master_pixel(const MasterParams& p, int x, int y) {
  MasterComposer m(kShades, std::make_shared<const MasterPlan>(p));
  cv::Mat rgb;
  m.compose(0, 0, p.full_w_px, p.full_h_px, rgb);
  return rgb.at<cv::Vec3b>(y, x);
}

TEST(MasterTest, ZoneAndOutlineTones) {
  // Labels at a quarter of the master's size: the edge between map columns 4
  // and 5 lies at master x = 20, its line 0.35 mm (4.13 px) wide: columns 18
  // to 21 under it, 17 and 22 at its antialiased edges.
  cv::Mat labels(5, 10, CV_32S, cv::Scalar(0));
  labels.colRange(5, 10).setTo(1);
  MasterParams p;
  p.full_w_px = 40;
  p.full_h_px = 20;
  p.labels = &labels;
  struct Case {
    int zone, outline, x, y;
    uint8_t value;
  };
  const Case cases[] = {
      {40, 0, 21, 5, 20},    // line under darkness 127/255: 40 × 0.502 = 20.08
      {40, 0, 5, 5, 0},      // black outline, no line
      {40, 0, 18, 15, 40},   // line on paper
      {40, 0, 21, 15, 40},   // the line's other side
      {40, 0, 23, 15, 255},  // paper
      {40, 0, 16, 15, 255}, {255, 0, 20, 15, 255},  // zone tone 255: lines vanish
      {-5, 300, 20, 15, 0},                         // clamped: line 0
      {-5, 300, 5, 5, 255},                         // clamped: outlines vanish
      {40, 60, 5, 5, 60},
  };
  for (const Case& c : cases) {
    p.boundary_grey = c.zone;
    p.outline_grey = c.outline;
    EXPECT_EQ(master_pixel(p, c.x, c.y), cv::Vec3b(c.value, c.value, c.value))
        << c.zone << " " << c.outline << " at " << c.x << "," << c.y;
  }
  // The line's edges are blended with the paper.
  p.boundary_grey = 40;
  p.outline_grey = 0;
  for (int x : {17, 22}) {
    const uint8_t v = master_pixel(p, x, 15)[0];
    EXPECT_GT(v, 40) << x;
    EXPECT_LT(v, 255) << x;
  }
}

// A diagonal between two tints of a 200 x 200 px picture printed 60 cm high
// (35.4 master px per photo pixel): the zone line follows the true edge, not
// the photo's pixel staircase, along its whole length.
TEST(MasterTest, ZoneLinesFollowADiagonalSmoothly) {
  cv::Mat labels(200, 200, CV_32S);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) labels.at<int>(y, x) = x - y >= 1 ? 1 : 0;
  }
  // Pixels with x - y >= 1 against those with x - y <= 0: the edge runs
  // halfway, along X - Y = 0.5 in photo pixels from the top-left corner.
  const int full = static_cast<int>(std::nearbyint(600.0 * PRINT_PX_PER_MM));
  MasterParams p;
  p.full_w_px = full;
  p.full_h_px = full;
  p.labels = &labels;
  const ZoneLines lines(labels, full, full, ZONE_LINE_MM * PRINT_PX_PER_MM);
  const double f = static_cast<double>(full) / 200;
  cv::Mat band;
  double worst = 0;
  int rows_with_line = 0;
  for (int y0 = 0; y0 < full; y0 += 512) {
    const int n = std::min(512, full - y0);
    lines.draw(0, y0, full, n, band);
    for (int r = 0; r < n; ++r) {
      // The line's centre on this row: the coverage-weighted mean column.
      const uint8_t* c = band.ptr<uint8_t>(r);
      double sum = 0, weight = 0;
      for (int x = 0; x < full; ++x) {
        sum += c[x] * (x + 0.5);
        weight += c[x];
      }
      if (weight == 0) continue;
      if (y0 + r + 0.5 < full - 0.5 * f) ++rows_with_line;  // where the true line is in the picture
      const double x = sum / weight, y = y0 + r + 0.5;
      // Distance from the true line, in master pixels.
      worst = std::max(worst, std::fabs(x - y - 0.5 * f) / std::sqrt(2.0));
    }
  }
  // The true line leaves the picture through its right edge, 0.5 photo
  // pixels above the corner; above that, every row has the line.
  EXPECT_EQ(rows_with_line, static_cast<int>(std::ceil(full - 0.5 * f - 0.5)));
  EXPECT_LE(worst, 2.0);
  // The master carries it: the line's pixels in the composed master match.
  MasterComposer m(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"></svg>)",
                   std::make_shared<const MasterPlan>(p));
  cv::Mat grey;
  m.compose_grey(3000, 3000, 100, 100, grey);
  lines.draw(3000, 3000, 100, 100, band);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const float cover = band.at<uint8_t>(y, x);
      EXPECT_EQ(grey.at<uint8_t>(y, x), static_cast<uint8_t>(255.0f - cover * 215.0f / 255.0f))
          << x << "," << y;
    }
  }
}

// With a clearance, the outlines give way beside a zone line: an outline
// 0.9 mm from the line is left out, one 5 mm away stays; the line itself is
// drawn as before.
TEST(MasterTest, OutlinesGiveWayBesideZoneLines) {
  cv::Mat labels(1, 2, CV_32S, cv::Scalar(0));
  labels.at<int>(0, 1) = 1;  // the zone line at x = 100
  const char* svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="40" viewBox="0 0 200 40">)"
      R"(<path d="M110 0h2v40h-2z" fill="#000000"/>)"
      R"(<path d="M160 0h2v40h-2z" fill="#000000"/></svg>)";
  MasterParams p;
  p.full_w_px = 200;
  p.full_h_px = 40;
  p.labels = &labels;
  cv::Mat whole, cleared;
  MasterComposer(svg, std::make_shared<const MasterPlan>(p)).compose(0, 0, 200, 40, whole);
  p.outline_clear_px = 1.5 * PRINT_PX_PER_MM;
  MasterComposer(svg, std::make_shared<const MasterPlan>(p)).compose(0, 0, 200, 40, cleared);
  EXPECT_EQ(whole.at<cv::Vec3b>(20, 111)[0], 0);
  EXPECT_EQ(cleared.at<cv::Vec3b>(20, 111)[0], 255);
  EXPECT_EQ(cleared.at<cv::Vec3b>(20, 161)[0], 0);
  EXPECT_EQ(cleared.at<cv::Vec3b>(20, 100), whole.at<cv::Vec3b>(20, 100));
  // Left out, they leave the zone line whole where they would cross it.
  p.outline_clear_px = 0.0;
  p.outlines_on_zones = false;
  const char* across =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="40" viewBox="0 0 200 40">)"
      R"(<path d="M0 18h200v4h-200z" fill="#000000"/></svg>)";
  cv::Mat none, lines_only;
  MasterComposer(across, std::make_shared<const MasterPlan>(p)).compose(0, 0, 200, 40, none);
  MasterComposer(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"></svg>)",
                 std::make_shared<const MasterPlan>(p))
      .compose(0, 0, 200, 40, lines_only);
  EXPECT_EQ(cv::norm(none, lines_only, cv::NORM_INF), 0.0);
}

// Straight edges of several slopes that meet the picture's top edge away
// from a corner and leave through a side or the bottom: the zone line keeps
// to the straight course of its middle up to the edges, ends included (it
// used to bend by up to 1.2 mm in the last few photo pixels).
TEST(MasterTest, ZoneLinesStayTrueUpToThePicturesEdge) {
  const int full = static_cast<int>(std::nearbyint(600.0 * PRINT_PX_PER_MM));
  struct Case {
    int a, b, c;  // tint 1 where a x + b y >= c
  };
  for (const Case& e :
       {Case{1, -1, 41}, Case{1, 1, 160}, Case{2, -1, 82}, Case{3, -1, 123}, Case{2, -3, 80}}) {
    SCOPED_TRACE(std::to_string(e.a) + "x + " + std::to_string(e.b) + "y");
    cv::Mat labels(200, 200, CV_32S);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 200; ++x) labels.at<int>(y, x) = e.a * x + e.b * y >= e.c;
    }
    const ZoneLines lines(labels, full, full, ZONE_LINE_MM * PRINT_PX_PER_MM);
    std::vector<double> ys, xs;  // the line's centre on each row
    cv::Mat band;
    for (int y0 = 0; y0 < full; y0 += 512) {
      const int n = std::min(512, full - y0);
      lines.draw(0, y0, full, n, band);
      for (int r = 0; r < n; ++r) {
        const uint8_t* cover = band.ptr<uint8_t>(r);
        double sum = 0, weight = 0;
        for (int x = 0; x < full; ++x) {
          sum += cover[x] * (x + 0.5);
          weight += cover[x];
        }
        if (weight == 0) continue;
        ys.push_back(y0 + r + 0.5);
        xs.push_back(sum / weight);
      }
    }
    ASSERT_GT(ys.size(), 1000u);
    EXPECT_LT(ys.front(), 1.0);  // it reaches the top edge
    // The straight course of the middle half of the rows.
    const size_t lo = ys.size() / 4, hi = 3 * ys.size() / 4;
    double sy = 0, sx = 0, syy = 0, sxy = 0;
    for (size_t i = lo; i < hi; ++i) {
      sy += ys[i], sx += xs[i], syy += ys[i] * ys[i], sxy += ys[i] * xs[i];
    }
    const double k = static_cast<double>(hi - lo);
    const double slope = (k * sxy - sy * sx) / (k * syy - sy * sy), at0 = (sx - slope * sy) / k;
    EXPECT_NEAR(slope, -static_cast<double>(e.b) / e.a, 0.002);
    double worst = 0;
    for (size_t i = 0; i < ys.size(); ++i) {
      const double x = at0 + slope * ys[i];
      // Rows where the line's width is cut by a side edge lean inwards.
      if (x < 6 || x > full - 6) continue;
      worst = std::max(worst, std::fabs(xs[i] - x) / std::sqrt(1 + slope * slope));
    }
    // 0.2 mm; the ripple of a staircase of 1.5 pixels a row is 0.26 px.
    EXPECT_LE(worst, 2.4);
  }
}

TEST(MasterTest, OutlineOnlyFormIsTheTintedRender) {
  MasterParams p;
  p.full_w_px = 40;
  p.full_h_px = 20;
  p.outline_grey = 40;
  EXPECT_EQ(master_pixel(p, 5, 5), cv::Vec3b(40, 40, 40));
  EXPECT_EQ(master_pixel(p, 25, 5), cv::Vec3b(147, 147, 147));  // grey 128 tinted to 40
  EXPECT_EQ(master_pixel(p, 35, 15), cv::Vec3b(255, 255, 255));
  p.grid_spacing_mm = 1.0;
  p.grid_px_per_mm = 10.0;
  EXPECT_EQ(master_pixel(p, 11, 15), cv::Vec3b(200, 60, 60));
  p.grid_px_per_mm = 0.0;
  EXPECT_EQ(master_pixel(p, 11, 15), cv::Vec3b(255, 255, 255));
}

// With an outline band every window is hollowed as the whole master is, in
// the grey form, the colour form and for a coloured drawing.
TEST(MasterTest, BandedWindowsAreWindowsOfTheBandedWhole) {
  const char* coloured =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 40 20">)"
      R"(<path d="M2 2H38V18H2z" fill="#103080"/></svg>)";
  cv::Mat labels(5, 10, CV_32S, cv::Scalar(0));
  labels.colRange(5, 10).setTo(1);
  for (const char* svg : {kShades, coloured}) {
    for (const cv::Mat* zones : {static_cast<const cv::Mat*>(nullptr), &std::as_const(labels)}) {
      MasterParams p;
      p.full_w_px = 160;
      p.full_h_px = 80;
      p.labels = zones;
      p.outline_band_px = 6.5;
      auto plan = std::make_shared<const MasterPlan>(p);
      MasterComposer m(svg, plan);
      cv::Mat whole, part;
      m.compose(0, 0, p.full_w_px, p.full_h_px, whole);
      // The squares' middles lose their ink.
      EXPECT_EQ(whole.at<cv::Vec3b>(20, 20), cv::Vec3b(255, 255, 255)) << svg;
      for (const cv::Rect w : {cv::Rect(0, 0, 13, 7), cv::Rect(15, 9, 40, 31),
                               cv::Rect(100, 33, 60, 47), cv::Rect(0, 39, 160, 2)}) {
        m.compose(w.x, w.y, w.width, w.height, part);
        EXPECT_EQ(cv::norm(part, whole(w), cv::NORM_INF), 0.0) << w << " " << (zones != nullptr);
      }
    }
  }
}

TEST(MasterTest, BadInputs) {
  MasterParams p;
  p.full_w_px = 0;
  EXPECT_THROW(MasterPlan{p}, InvalidArgument);
  p.full_w_px = 10;
  const cv::Mat floats(3, 3, CV_32F);
  p.labels = &floats;
  EXPECT_THROW(MasterPlan{p}, InvalidArgument);
  p.labels = nullptr;
  EXPECT_THROW(MasterComposer("<not svg", std::make_shared<const MasterPlan>(p)), InvalidArgument);
}

}  // namespace
}  // namespace tessaro
