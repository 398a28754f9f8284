// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/sheet_numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/export/pdf_read.h"
#include "core/test_util.h"
#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/export/number_badge.h"
#include "tessaro/core/export/pdf_canvas.h"
#include "tessaro/core/export/tiled_pdf.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/palette/builtin_palettes.h"

namespace tessaro {
namespace {

const char* kBlankSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10"></svg>)";

struct Circle {
  double x, y, r;  // pt from the page's top-left corner
};

// The white circles of one page (the number badges), read from the page as
// SVG: each is a closed path of four curves, placed by the path's transform.
std::vector<Circle> page_circles(const std::string& pdf, int page) {
  const std::string svg =
      test::command_output("pdftocairo -svg -f " + std::to_string(page) + " -l " +
                           std::to_string(page) + " " + test::quoted(pdf) + " -");
  std::vector<Circle> out;
  const std::regex path(R"re(<path[^>]*fill:rgb\(100%,100%,100%\)[^>]*>)re");
  const std::regex data(R"re(d="([^"]*)")re");
  const std::regex matrix(R"re(matrix\(([^)]*)\))re");
  const std::regex number(R"(-?[\d.]+)");
  const auto numbers = [&](const std::string& text) {
    std::vector<double> v;
    for (std::sregex_iterator n(text.begin(), text.end(), number); n != std::sregex_iterator(); ++n)
      v.push_back(std::stod((*n)[0]));
    return v;
  };
  for (std::sregex_iterator it(svg.begin(), svg.end(), path), end; it != end; ++it) {
    const std::string tag = (*it)[0];
    std::smatch d, m;
    if (!std::regex_search(tag, d, data)) continue;
    const std::string shape = d[1];
    if (std::count(shape.begin(), shape.end(), 'C') != 4) continue;
    const std::vector<double> v = numbers(shape);
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
      x0 = std::min(x0, v[i]), x1 = std::max(x1, v[i]);
      y0 = std::min(y0, v[i + 1]), y1 = std::max(y1, v[i + 1]);
    }
    std::vector<double> t = {1, 0, 0, 1, 0, 0};
    if (std::regex_search(tag, m, matrix)) t = numbers(m[1]);
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    out.push_back({t[0] * cx + t[2] * cy + t[4], t[1] * cx + t[3] * cy + t[5],
                   std::fabs(t[0]) * (x1 - x0) / 2});
  }
  return out;
}

ColorResult two_tint_result(const cv::Mat& labels) {
  ColorResult r;
  r.qr.labels = labels;
  r.qr.centers_rgb = (cv::Mat_<uint8_t>(2, 3) << 40, 40, 40, 220, 220, 220);
  r.qr.centers_lab = (cv::Mat_<float>(2, 3) << 40, 128, 128, 220, 128, 128);
  r.qr.coverage = {0.5f, 0.5f};
  r.regions = region_centroids(cv::Mat(), labels, 0, r.qr.centers_lab);
  r.source_w_px = labels.cols;
  r.source_h_px = labels.rows;
  return r;
}

TEST(SheetNumbersTest, EveryPieceOfARegionOnASheetThatHoldsItsCircle) {
  // 1000 x 1000 px at 40 cm, 0.4 mm per px, three columns of sheets from
  // 0, 188 and 376 mm. A band across the top (rows 0-99, 40 mm) of tint 1
  // runs over every sheet; a square (tint 1) lies inside the first.
  cv::Mat labels(1000, 1000, CV_32S, cv::Scalar(0));
  labels.rowRange(0, 100).setTo(1);
  labels(cv::Rect(100, 300, 100, 100)).setTo(1);
  const ColorResult r = two_tint_result(labels);
  ASSERT_EQ(r.regions.size(), 3u);
  const PanelLayout l = compute_layout(1000, 1000, 40.0);
  ASSERT_EQ(l.cols, 3);
  const SheetNumbering numbering(r.qr.labels, r.regions, l.target_w_mm, l.target_h_mm);
  const std::vector<NumberSpot> first = numbering.spots(l.tile_rect_mm(0, 0));
  int band = 0, square = 0;
  for (const NumberSpot& s : first) {
    const int tint = labels.at<int>(static_cast<int>(s.y_mm / 0.4), static_cast<int>(s.x_mm / 0.4));
    if (s.y_mm < 40) {
      ++band;
      EXPECT_EQ(tint, 1);
      EXPECT_FALSE(s.whole);
      EXPECT_NEAR(s.clearance_mm, 20, 1.5);  // half the band's height
    } else if (tint == 1) {
      ++square;
      EXPECT_TRUE(s.whole);
      EXPECT_NEAR(s.x_mm, 60, 0.5);
      EXPECT_NEAR(s.y_mm, 140, 0.5);
    }
  }
  EXPECT_EQ(band, 1);
  EXPECT_EQ(square, 1);
  // The band's number is on every sheet of the top row.
  for (int col = 0; col < 3; ++col) {
    int numbered = 0;
    for (const NumberSpot& s : numbering.spots(l.tile_rect_mm(col, 0))) {
      if (s.y_mm < 40) {
        ++numbered;
        EXPECT_GE(s.x_mm, l.tile_rect_mm(col, 0).x);
      }
    }
    EXPECT_EQ(numbered, 1) << col;
  }
}

// A region cut by a sheet's edge carries its full-size number where enough
// of it lies, and none where only a sliver does: a disc 80 mm across whose
// left 4 mm reach onto the first sheet is numbered on the second only.
TEST(SheetNumbersTest, NumbersAtSheetEdgesAreFullSize) {
  test::TempDir dir;
  cv::Mat labels(1000, 1000, CV_32S, cv::Scalar(0));
  cv::circle(labels, cv::Point(590, 500), 100, cv::Scalar(1), cv::FILLED);  // x 196-276 mm
  const auto r = std::make_shared<const ColorResult>(two_tint_result(labels));
  const PanelLayout l = compute_layout(1000, 1000, 40.0);
  ASSERT_NEAR(l.tile_rect_mm(0, 0).x + l.tile_rect_mm(0, 0).w, 200.0, 0.01);
  ExportOptions opt;
  opt.regions = std::shared_ptr<const std::vector<Region>>(r, &r->regions);
  opt.qr = std::shared_ptr<const QuantizeResult>(r, &r->qr);
  opt.source_w_px = opt.source_h_px = 1000;
  opt.draw_numbers = true;
  opt.draw_marks = false;
  const std::string pdf = (dir.path() / "edge.pdf").string();
  export_tiled_pdf(kBlankSvg, l, pdf, opt);
  int disc_numbers = 0;
  for (int page = 1; page <= l.n_sheets(); ++page) {
    for (const Circle& c : page_circles(pdf, page)) {
      EXPECT_NEAR(c.r, SHEET_BADGE.radius_mm * PT_PER_MM, 0.05) << "page " << page;
      const RectMm t = l.tile_rect_mm((page - 1) % l.cols, (page - 1) / l.cols);
      const double x_mm = t.x + c.x / PT_PER_MM - l.margin_mm;
      const double y_mm = t.y + c.y / PT_PER_MM - l.margin_mm;
      if (std::hypot(x_mm - 236.0, y_mm - 200.0) < 40.0) {
        ++disc_numbers;
        EXPECT_EQ(page, 2);
      }
    }
  }
  EXPECT_EQ(disc_numbers, 1);
}

// The sheets of a real photo at 60 cm with 12 tints, its regions sized for a
// 4 mm brush: every zone a sheet shows closed carries a number, and no two
// circles of a sheet meet. The whole photo gives bands that run from sheet
// to sheet; its central quarter, printed as large, gives many closed zones.
TEST(SheetNumbersTest, ClosedZonesOfAPhotoAreNumberedAndCirclesNeverMeet) {
  test::TempDir dir;
  const cv::Mat wood = read_image_file(test::testdata("wood-l.webp"));
  const cv::Mat quarter = wood(cv::Rect(1024, 1024, 2048, 2048));
  struct Case {
    const cv::Mat& img;
    int min_closed_zones;
  };
  for (const Case& c : {Case{wood, 0}, Case{quarter, 20}}) {
    SCOPED_TRACE(c.img.cols);
    ColorRunParams p;
    p.n_colors = 12;
    p.print_height_mm = 600;
    const auto r = std::make_shared<const ColorResult>(run_color(c.img, p, builtin_generic()));
    const PanelLayout l = compute_layout(c.img.cols, c.img.rows, 60.0);
    ExportOptions opt;
    opt.regions = std::shared_ptr<const std::vector<Region>>(r, &r->regions);
    opt.qr = std::shared_ptr<const QuantizeResult>(r, &r->qr);
    opt.source_w_px = c.img.cols;
    opt.source_h_px = c.img.rows;
    opt.draw_numbers = true;
    opt.draw_marks = false;
    const std::string pdf = (dir.path() / "wood.pdf").string();
    export_tiled_pdf(kBlankSvg, l, pdf, opt);

    int circles_seen = 0, closed_zones = 0;
    for (int page = 1; page <= l.n_sheets(); ++page) {
      SCOPED_TRACE("sheet " + std::to_string(page));
      const RectMm t = l.tile_rect_mm((page - 1) % l.cols, (page - 1) / l.cols);
      const std::vector<Circle> circles = page_circles(pdf, page);
      circles_seen += static_cast<int>(circles.size());
      for (size_t i = 0; i < circles.size(); ++i) {
        for (size_t j = i + 1; j < circles.size(); ++j) {
          const double d = std::hypot(circles[i].x - circles[j].x, circles[i].y - circles[j].y);
          EXPECT_GE(d, circles[i].r + circles[j].r)
              << circles[i].x << "," << circles[i].y << " and " << circles[j].x << ","
              << circles[j].y;
        }
      }
      // The sheet's picture: its zone lines enclose the closed zones.
      const std::string prefix = (dir.path() / ("sheet" + std::to_string(page))).string();
      test::command_output("pdfimages -png -f " + std::to_string(page) + " -l " +
                           std::to_string(page) + " " + test::quoted(pdf) + " " +
                           test::quoted(prefix));
      const cv::Mat sheet = cv::imread(prefix + "-000.png", cv::IMREAD_GRAYSCALE);
      ASSERT_FALSE(sheet.empty());
      const double px_per_pt = sheet.cols / (t.w * PT_PER_MM);
      cv::Mat zone_ids, stats, centres;
      const int n = cv::connectedComponentsWithStats(sheet > 128, zone_ids, stats, centres, 4);
      std::vector<bool> numbered(n, false);
      for (const Circle& k : circles) {
        const double cx = (k.x - l.margin_mm * PT_PER_MM) * px_per_pt;
        const double cy = (k.y - l.margin_mm * PT_PER_MM) * px_per_pt;
        const cv::Point at(static_cast<int>(cx), static_cast<int>(cy));
        if (at.inside(cv::Rect(0, 0, sheet.cols, sheet.rows))) {
          numbered[zone_ids.at<int>(at)] = true;
        }
        // No zone line under the circle and its outline.
        const double reach = (k.r + SHEET_BADGE.line_width_pt / 2.0) * px_per_pt;
        int crossed = 0;
        for (int y = std::max(0, static_cast<int>(cy - reach));
             y <= std::min(sheet.rows - 1, static_cast<int>(cy + reach)); ++y) {
          for (int x = std::max(0, static_cast<int>(cx - reach));
               x <= std::min(sheet.cols - 1, static_cast<int>(cx + reach)); ++x) {
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= reach && sheet.at<uint8_t>(y, x) < 128) {
              ++crossed;
            }
          }
        }
        EXPECT_EQ(crossed, 0) << "circle at " << k.x << "," << k.y << " r " << k.r;
      }
      for (int z = 1; z < n; ++z) {
        const int x = stats.at<int>(z, cv::CC_STAT_LEFT), y = stats.at<int>(z, cv::CC_STAT_TOP);
        const int w = stats.at<int>(z, cv::CC_STAT_WIDTH), h = stats.at<int>(z, cv::CC_STAT_HEIGHT);
        if (x == 0 || y == 0 || x + w == sheet.cols || y + h == sheet.rows) continue;  // not closed
        // White specks of a few pixels where lines meet are not zones.
        if (stats.at<int>(z, cv::CC_STAT_AREA) < 150) continue;
        ++closed_zones;
        EXPECT_TRUE(numbered[z]) << "zone at " << x << "," << y << " " << w << "x" << h;
      }
    }
    EXPECT_GE(closed_zones, c.min_closed_zones);
    EXPECT_GE(circles_seen, std::max(closed_zones, 1));
  }
}

}  // namespace
}  // namespace tessaro
