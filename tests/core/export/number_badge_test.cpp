#include "tessaro/core/export/number_badge.h"

#include <gtest/gtest.h>

#include <string>

#include "core/export/pdf_read.h"
#include "core/test_util.h"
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
        EXPECT_LT(fit.font_pt, s.font_pt);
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
  // font (about 6.1 pt); the preview's 1.6 mm circle grows a little at 4 pt.
  EXPECT_EQ(fit_number_badge("1234", SHEET_BADGE).radius_mm, 2.6);
  EXPECT_NEAR(fit_number_badge("1234", SHEET_BADGE).font_pt, 6.1, 0.05);
  EXPECT_EQ(fit_number_badge("1234", PREVIEW_BADGE).font_pt, 4.0);
  EXPECT_NEAR(fit_number_badge("1234", PREVIEW_BADGE).radius_mm, 1.71, 0.01);
}

// A colour preview page of 1500 numbered regions on a grid, read back: every
// number printed, each no wider than its circle allows.
TEST(NumberBadgeTest, PreviewPageNumbersFitTheirCircles) {
  test::TempDir dir;
  const std::string pdf = (dir.path() / "preview.pdf").string();
  QuantizeResult qr;
  qr.labels = cv::Mat(150, 150, CV_32S, cv::Scalar(0));
  qr.labels.colRange(75, 150).setTo(1);
  qr.centers_rgb = (cv::Mat_<uint8_t>(2, 3) << 90, 120, 160, 230, 210, 170);
  qr.centers_lab = (cv::Mat_<float>(2, 3) << 120, 128, 120, 215, 130, 145);
  qr.coverage = {0.5f, 0.5f};
  std::vector<Region> regions;
  // 30 columns x 50 rows on the 186 x 186 mm box of a 150 x 150 cm subject:
  // 6.2 mm apart across, 3.7 mm down.
  for (int i = 0; i < 1500; ++i) {
    const int id = i < 100 ? 1 + i : 9000 + i;  // a few short ones, the rest four or five digits
    regions.push_back({id, (i % 30) < 15 ? 0 : 1, {(i % 30) * 5 + 2, (i / 30) * 3 + 2}, 10});
  }
  PanelLayout layout;
  layout.target_w_mm = 1500;
  layout.target_h_mm = 1500;
  {
    PdfCanvas c(pdf);
    draw_color_preview_page(c, layout, qr, regions, 150, 150, true);
    c.commit();
  }
  int numbers = 0;
  for (const test::Word& w : test::page_words(pdf, 1)) {
    if (w.y_min < 22 * PT_PER_MM) continue;  // the title and subtitle
    if (w.text.find_first_not_of("0123456789") != std::string::npos) continue;
    ++numbers;
    const BadgeFit fit = fit_number_badge(w.text, PREVIEW_BADGE);
    const double measured_mm = (w.x_max - w.x_min) / PT_PER_MM;
    EXPECT_LE(measured_mm, 2 * fit.radius_mm * NUMBER_FILL + 0.01) << w.text;
    EXPECT_LE(fit.radius_mm, 2.2) << w.text;  // widened only a little
  }
  EXPECT_EQ(numbers, 1500);
}

}  // namespace
}  // namespace tessaro
