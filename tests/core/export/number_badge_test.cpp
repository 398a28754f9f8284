// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/number_badge.h"

#include <gtest/gtest.h>

#include <string>

#include "core/export/pdf_read.h"
#include "core/test_util.h"
#include "tessaro/core/colorize/regions.h"
#include "tessaro/core/export/pages.h"

namespace tessaro {
namespace {

double width_mm(const std::string& digits, double font_pt) {
  return text_width_pt(digits, PdfFontFace::HelveticaBold, font_pt) / PT_PER_MM;
}

TEST(NumberBadgeTest, NumbersShrinkThenWidenTheirCircle) {
  struct Style {
    const char* name;
    NumberBadgeStyle s;
  };
  for (const Style& st : {Style{"sheet", SHEET_BADGE}, Style{"preview", PREVIEW_BADGE}}) {
    const NumberBadgeStyle& s = st.s;
    for (int n : {1, 7, 42, 999, 1000, 1234, 9999, 10000, 123456, 9999999}) {
      const std::string digits = std::to_string(n);
      const BadgeFit fit = fit_number_badge(digits, s);
      SCOPED_TRACE(std::string(st.name) + " " + digits);
      EXPECT_LE(width_mm(digits, fit.font_pt), 2 * fit.radius_mm * NUMBER_FILL + 1e-9);
      EXPECT_GE(fit.font_pt, s.min_font_pt);
      EXPECT_LE(fit.font_pt, s.font_pt);
      EXPECT_GE(fit.radius_mm, s.radius_mm);
      EXPECT_DOUBLE_EQ(fit.drop_pt / fit.font_pt, s.drop_pt / s.font_pt);  // still centred
      if (n < 1000) {
        // Up to three digits: exactly the usual circle and font.
        EXPECT_EQ(fit.font_pt, s.font_pt);
        EXPECT_EQ(fit.radius_mm, s.radius_mm);
        EXPECT_EQ(fit.drop_pt, s.drop_pt);
      } else {
        EXPECT_TRUE(fit.font_pt < s.font_pt || fit.radius_mm > s.radius_mm);
      }
      // The circle widens only once the font is at its smallest, and then
      // just enough.
      if (fit.radius_mm > s.radius_mm) {
        EXPECT_EQ(fit.font_pt, s.min_font_pt);
        EXPECT_NEAR(width_mm(digits, fit.font_pt), 2 * fit.radius_mm * NUMBER_FILL, 1e-9);
      }
    }
  }
  // Four digits: the sheets' 2.6 mm circle keeps its size with a smaller
  // font (about 6.1 pt); the preview's 1.6 mm circle grows at 5 pt.
  EXPECT_EQ(fit_number_badge("1234", SHEET_BADGE).radius_mm, 2.6);
  EXPECT_NEAR(fit_number_badge("1234", SHEET_BADGE).font_pt, 6.1, 0.05);
  EXPECT_EQ(fit_number_badge("1234", PREVIEW_BADGE).font_pt, 5.0);
  EXPECT_NEAR(fit_number_badge("1234", PREVIEW_BADGE).radius_mm, 2.13, 0.01);

  // In a region with less room the circle shrinks first, then the font,
  // never below 6 pt on the sheets; only then does the circle outgrow it.
  const BadgeFit tight = fit_number_badge("88", SHEET_BADGE, 1.8);
  EXPECT_EQ(tight.radius_mm, 1.8);
  EXPECT_EQ(tight.font_pt, 8.0);
  const BadgeFit tighter = fit_number_badge("888", SHEET_BADGE, 2.1);
  EXPECT_EQ(tighter.radius_mm, 2.1);
  EXPECT_GE(tighter.font_pt, 6.0);
  EXPECT_LT(tighter.font_pt, 8.0);
  const BadgeFit too_tight = fit_number_badge("8888", SHEET_BADGE, 1.8);
  EXPECT_EQ(too_tight.font_pt, 6.0);
  EXPECT_GT(too_tight.radius_mm, 1.8);
}

// A colour preview page of a checkerboard of cols x rows cells of two tints
// over a 150 x 150 cm subject (a 186 x 186 mm box), its regions numbered
// from first_id on; the numbers printed, read back.
std::vector<test::Word> preview_numbers(const test::TempDir& dir, int cols, int rows, int first_id,
                                        std::string* text = nullptr) {
  const std::string pdf = (dir.path() / "preview.pdf").string();
  QuantizeResult qr;
  qr.labels = cv::Mat(150, 150, CV_32S);
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 150; ++x) qr.labels.at<int>(y, x) = (x * cols / 150 + y * rows / 150) % 2;
  }
  qr.centers_rgb = (cv::Mat_<uint8_t>(2, 3) << 90, 120, 160, 230, 210, 170);
  qr.centers_lab = (cv::Mat_<float>(2, 3) << 120, 128, 120, 215, 130, 145);
  qr.coverage = {0.5f, 0.5f};
  std::vector<Region> regions = region_centroids(cv::Mat(), qr.labels, 0, qr.centers_lab);
  for (Region& r : regions) r.region_id += first_id - 1;
  PanelLayout layout;
  layout.target_w_mm = 1500;
  layout.target_h_mm = 1500;
  {
    PdfCanvas c(pdf);
    draw_color_preview_page(c, layout, qr, regions, 150, 150, true);
    c.commit();
  }
  if (text) *text = test::squeezed(test::page_text(pdf, 1));
  std::vector<test::Word> numbers;
  for (const test::Word& w : test::page_words(pdf, 1)) {
    if (w.y_min < 22 * PT_PER_MM || w.y_max > 297 * PT_PER_MM - 18 * PT_PER_MM) continue;
    if (w.text.find_first_not_of("0123456789") == std::string::npos) numbers.push_back(w);
  }
  return numbers;
}

TEST(NumberBadgeTest, PreviewPageNumbersFitTheirRegions) {
  test::TempDir dir;
  // 16 large squares: every region number, in its usual circle.
  std::string text;
  const std::vector<test::Word> big = preview_numbers(dir, 4, 4, 9001, &text);
  ASSERT_EQ(big.size(), 16u);
  for (const test::Word& w : big) {
    const BadgeFit fit = fit_number_badge(w.text, PREVIEW_BADGE);
    EXPECT_LE((w.x_max - w.x_min) / PT_PER_MM, 2 * fit.radius_mm * NUMBER_FILL + 0.01) << w.text;
    EXPECT_GE(std::stoi(w.text), 9001);
  }
  EXPECT_EQ(text.find("sheets carry every region number"), std::string::npos);

  // 1500 cells 6.2 x 3.7 mm: four-digit numbers would fall under 5 pt, so
  // every cell shows its tint's number instead, and the page says so.
  const std::vector<test::Word> small = preview_numbers(dir, 30, 50, 9001, &text);
  EXPECT_EQ(small.size(), 1500u);
  for (const test::Word& w : small) EXPECT_TRUE(w.text == "1" || w.text == "2") << w.text;
  EXPECT_NE(text.find("The sheets carry every region number."), std::string::npos) << text;
}

}  // namespace
}  // namespace tessaro
