// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/guide_job.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "core/export/pdf_read.h"
#include "core/test_util.h"
#include "tessaro/core/errors.h"

namespace tessaro {
namespace {

const char* kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)"
    R"(<path d="M10 10h30v20h-30z"/></svg>)";

// A two-tint result for a crop of w x h px: left half tint 0, right half tint 1.
std::shared_ptr<const ColorResult> two_tints(int w, int h) {
  auto r = std::make_shared<ColorResult>();
  r->qr.labels = cv::Mat(h, w, CV_32S, cv::Scalar(0));
  r->qr.labels.colRange(w / 2, w).setTo(1);
  r->qr.centers_rgb = (cv::Mat_<uint8_t>(2, 3) << 20, 20, 20, 230, 230, 230);
  r->qr.centers_lab = (cv::Mat_<float>(2, 3) << 20, 128, 128, 230, 128, 128);
  r->qr.coverage = {0.5f, 0.5f};
  r->regions = {{1, 0, cv::Point(w / 4, h / 2), w * h / 2},
                {2, 1, cv::Point(3 * w / 4, h / 2), w * h / 2}};
  r->matches.resize(2);
  r->source_w_px = w;
  r->source_h_px = h;
  return r;
}

TEST(GuideJobTest, SettingsBecomeTheExportsOptions) {
  Settings s;
  s.paneling.height_cm = 60.0;
  s.paneling.orientation = "landscape";
  s.paneling.margin_mm = 7.0;
  s.paneling.overlap_mm = 10.0;
  s.paneling.marks = false;
  s.paneling.grid_spacing_mm = 50.0;
  s.paneling.grid_color_rgb = {1, 2, 300};
  const auto colour = two_tints(200, 100);

  // Tints off: the colour result and the PDF check boxes are ignored, no grid.
  GuideJob job = make_guide_job(s, 200, 100, kSvg, colour, GuideTones{12, 34});
  EXPECT_EQ(job.svg_text, kSvg);
  EXPECT_EQ(job.layout.target_w_mm, 1200.0);
  EXPECT_EQ(job.layout.orientation, "landscape");
  EXPECT_EQ(job.layout.margin_mm, 7.0);
  EXPECT_EQ(job.layout.overlap_mm, 10.0);
  const ExportOptions& off = job.export_options;
  EXPECT_FALSE(off.draw_marks);
  EXPECT_FALSE(off.qr || off.regions || off.matches || off.source_w_px);
  EXPECT_FALSE(off.draw_numbers || off.add_legend_page || off.add_preview_page);
  EXPECT_FALSE(off.grid_spacing_mm);
  EXPECT_EQ(off.outline_grey, 12);
  EXPECT_EQ(off.boundary_grey, 34);
  EXPECT_EQ(off.grid_color_rgb, (std::array<uint8_t, 3>{1, 2, 255}));

  // Tints on with a result: the layer and the chosen pages.
  s.color.enable = true;
  s.color.pdf_legend = false;
  s.paneling.grid_enabled = true;
  job = make_guide_job(s, 200, 100, kSvg, colour);
  const ExportOptions& on = job.export_options;
  EXPECT_EQ(on.qr.get(), &colour->qr);
  EXPECT_EQ(on.regions.get(), &colour->regions);
  EXPECT_EQ(on.matches.get(), &colour->matches);
  EXPECT_EQ(on.source_w_px, 200);
  EXPECT_EQ(on.source_h_px, 100);
  EXPECT_TRUE(on.draw_numbers && on.add_preview_page);
  EXPECT_FALSE(on.add_legend_page);
  EXPECT_EQ(on.grid_spacing_mm, 50.0);
  // The zone lines are the colour sheets' drawing: no outlines at first;
  // light or as on the line-art sheets when asked, giving way beside a line.
  EXPECT_FALSE(on.outlines_on_zones);
  EXPECT_EQ(on.outline_grey, DEFAULT_OUTLINE_GREY);
  EXPECT_EQ(on.outline_clear_mm, 0.0);
  EXPECT_EQ(on.boundary_grey, DEFAULT_BOUNDARY_GREY);
  struct Case {
    const char* outlines;
    int grey;
  };
  for (const Case& c : {Case{"light", 170}, Case{"as line art", DEFAULT_OUTLINE_GREY}}) {
    s.color.zone_outlines = c.outlines;
    const ExportOptions asked = make_guide_job(s, 200, 100, kSvg, colour).export_options;
    EXPECT_EQ(asked.outline_grey, c.grey) << c.outlines;
    EXPECT_TRUE(asked.outlines_on_zones) << c.outlines;
    EXPECT_EQ(asked.outline_clear_mm, 1.5) << c.outlines;
  }
  s.color.zone_outlines = "none";

  // Tints on without a result yet: outlines only.
  EXPECT_FALSE(make_guide_job(s, 200, 100, kSvg, nullptr).export_options.qr);
}

TEST(GuideJobTest, Refusals) {
  Settings s;
  s.color.enable = true;
  EXPECT_THROW(
      {
        try {
          make_guide_job(s, 201, 100, kSvg, two_tints(200, 100));
        } catch (const InvalidArgument& e) {
          EXPECT_STREQ(e.what(), "the tints were computed for another crop");
          throw;
        }
      },
      InvalidArgument);
  s.paneling.margin_mm = 76.2;  // 3 in: 57.6 mm left across a portrait sheet
  s.paneling.overlap_mm = 57.6;
  try {
    make_guide_job(s, 100, 100, kSvg);
    FAIL() << "no refusal";
  } catch (const InvalidArgument& e) {
    EXPECT_STREQ(e.what(), "margin/overlap leave no room on sheet");
  }
  EXPECT_EQ(color_run_params(ColorSettings{}).allow_modulator, false);
  ColorSettings c;
  c.allow_mix = false;
  c.allow_modulator = true;
  EXPECT_FALSE(color_run_params(c).allow_modulator);
  c.allow_mix = true;
  EXPECT_TRUE(color_run_params(c).allow_modulator);
}

// The job keeps the colour data alive after its maker has let go of it, as a
// window does when a new result replaces the old one during an export.
TEST(GuideJobTest, RunsOnItsOwnCopies) {
  test::TempDir dir;
  const std::string pdf = (dir.path() / "guide.pdf").string();
  Settings s;
  s.color.enable = true;
  s.paneling.height_cm = 20.0;  // 400 x 200 mm: three sheets
  auto colour = two_tints(200, 100);
  std::string svg = kSvg;
  const GuideJob job = make_guide_job(s, 200, 100, svg, colour);
  colour.reset();
  svg.clear();
  std::vector<std::string> messages;
  run_guide_job(job, pdf, [&](double, const std::string& m) { messages.push_back(m); });
  EXPECT_EQ(test::page_count(pdf), 1 + 3 + 1 + 1);  // map, sheets, preview, legend
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "PDF saved: " + pdf);

  std::atomic<bool> cancel{true};
  const std::string other = (dir.path() / "other.pdf").string();
  EXPECT_THROW(run_guide_job(job, other, {}, &cancel), Cancelled);
  EXPECT_FALSE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace tessaro
