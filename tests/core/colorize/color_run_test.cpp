// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colorize/color_run.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <string>

#include "core/test_util.h"
#include "tessaro/core/colorize/controlled.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/export/number_badge.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/palette/builtin_palettes.h"

namespace tessaro {
namespace {

bool same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(ColorRunTest, EveryPartDescribesTheAbsorbedRegions) {
  const cv::Mat img = read_image_file(test::testdata("coffee.png"));
  ColorRunParams p;
  p.n_colors = 6;
  p.min_area_px = 150;
  p.allow_modulator = true;
  p.serve_patches = false;  // k-means' tints, as quantize gives them
  const ColorResult r = run_color(img, p, builtin_maimeri_acrilico_200ml());
  EXPECT_EQ(r.source_w_px, img.cols);
  EXPECT_EQ(r.source_h_px, img.rows);

  const QuantizeResult raw = quantize(img, 6);
  EXPECT_TRUE(same(r.qr.centers_lab, raw.centers_lab));
  const MergeResult merged = merge_small_regions(raw, 150);
  ASSERT_FALSE(same(merged.labels, raw.labels));  // the photo has small patches
  EXPECT_TRUE(same(r.qr.labels, merged.labels));
  EXPECT_TRUE(same(r.comp_map, merged.comp_map));
  EXPECT_EQ(r.merged_per_pass, merged.merged_per_pass);
  EXPECT_EQ(r.qr.coverage, label_coverage(merged.labels, 6));

  const std::vector<Region> regions =
      region_centroids(merged.comp_map, merged.labels, 150, raw.centers_lab);
  ASSERT_EQ(r.regions.size(), regions.size());
  for (size_t k = 0; k < regions.size(); ++k) {
    EXPECT_EQ(r.regions[k].centroid_xy, regions[k].centroid_xy);
    EXPECT_EQ(r.regions[k].cluster, regions[k].cluster);
    EXPECT_EQ(r.regions[k].area_px, regions[k].area_px);
  }
  ASSERT_FALSE(r.regions.empty());
  for (const Region& reg : r.regions) {
    EXPECT_GE(reg.area_px, 150);
    EXPECT_EQ(r.qr.labels.at<int>(reg.centroid_xy), reg.cluster) << reg.region_id;
  }
  ASSERT_EQ(r.matches.size(), 6u);
  for (const MatchRecord& m : r.matches) EXPECT_TRUE(m.single);

  const ColorResult again = run_color(img, p, builtin_maimeri_acrilico_200ml());
  EXPECT_TRUE(same(again.qr.labels, r.qr.labels));
  ASSERT_EQ(again.regions.size(), r.regions.size());
  for (size_t k = 0; k < r.regions.size(); ++k) {
    EXPECT_EQ(again.regions[k].centroid_xy, r.regions[k].centroid_xy);
    EXPECT_EQ(again.regions[k].cluster, r.regions[k].cluster);
  }
}

TEST(ColorRunTest, OptionsErrorsAndCancel) {
  const cv::Mat img = read_image_file(test::testdata("horse.png"));
  ColorRunParams p;
  p.n_colors = 3;
  p.allow_mix = false;
  p.allow_modulator = true;  // counts only with mixes
  const std::vector<MatchRecord> singles = run_color(img, p, builtin_generic()).matches;
  ASSERT_EQ(singles.size(), 3u);
  for (const MatchRecord& m : singles) {
    EXPECT_TRUE(m.single);
    EXPECT_FALSE(m.mix);
    EXPECT_FALSE(m.mix3);
  }
  const std::vector<MatchRecord> none = run_color(img, p, Palette{}).matches;
  ASSERT_EQ(none.size(), 3u);
  for (const MatchRecord& m : none) EXPECT_FALSE(m.single);

  p.n_colors = 1;
  EXPECT_THROW(run_color(img, p, builtin_generic()), InvalidArgument);
  p.n_colors = 3;
  std::atomic<bool> cancel{true};
  EXPECT_THROW(run_color(img, p, builtin_generic(), &cancel), Cancelled);
  cancel = false;
  EXPECT_NO_THROW(run_color(img, p, builtin_generic(), &cancel));
}

TEST(ColorRunTest, SameOnOneAndTwoThreads) {
  // The distance sweeps split the columns between two threads, the counts the
  // rows: the seams must not show. A sized run uses every step.
  const cv::Mat img = read_image_file(test::testdata("astronaut.png"));
  ColorRunParams p;
  p.n_colors = 8;
  p.min_area_px = 60;
  p.print_height_mm = 300.0;
  p.min_region_mm = 6.0;
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  const ColorResult one = run_color(img, p, builtin_generic());
  cv::setNumThreads(2);
  const ColorResult two = run_color(img, p, builtin_generic());
  cv::setNumThreads(threads);
  EXPECT_TRUE(same(one.qr.labels, two.qr.labels));
  EXPECT_TRUE(same(one.comp_map, two.comp_map));
  EXPECT_EQ(one.qr.coverage, two.qr.coverage);
  EXPECT_EQ(one.merged_per_pass, two.merged_per_pass);
  ASSERT_EQ(one.regions.size(), two.regions.size());
  ASSERT_GT(one.regions.size(), 10u);
  for (size_t k = 0; k < one.regions.size(); ++k) {
    EXPECT_EQ(one.regions[k].cluster, two.regions[k].cluster) << k;
    EXPECT_EQ(one.regions[k].area_px, two.regions[k].area_px) << k;
    EXPECT_EQ(one.regions[k].centroid_xy, two.regions[k].centroid_xy) << k;
    EXPECT_EQ(one.regions[k].clearance_px, two.regions[k].clearance_px) << k;
  }
}

TEST(ColorRunTest, CancelInsideTheTwoThreadSweeps) {
  // Set once the brush sizing starts its spread, and once the numbering
  // starts: the run stops with Cancelled on two threads too.
  const cv::Mat img = read_image_file(test::testdata("astronaut.png"));
  ColorRunParams p;
  p.n_colors = 6;
  p.min_area_px = 60;
  p.print_height_mm = 300.0;
  const int threads = cv::getNumThreads();
  cv::setNumThreads(2);
  for (double at : {0.67, 0.9}) {
    SCOPED_TRACE(at);
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    WorkControl work;
    work.cancel = &cancel;
    work.progress = [&](double f) {
      if (f >= at) cancel = true;
      if (f >= 1.0) finished = true;
    };
    EXPECT_THROW(run_color(img, p, builtin_generic(), work), Cancelled);
    EXPECT_FALSE(finished);
  }
  cv::setNumThreads(threads);
}

// Regions sized for a print keep room for their own numbers: a region
// numbered 100 or more needs a wider circle than the brush's 4 mm at the
// smallest font, and one numbered 1000 or more wider still. Each region
// holds the circle its number needs on a sheet, clear of the zone line.
TEST(ColorRunTest, EveryRegionHoldsTheCircleOfItsNumber) {
  // Dark squares on a light ground, 0.25 mm per pixel: 24 of 8 mm, then 120
  // of 5 mm, which hold two digits but not three. Numbered largest first, the
  // squares up to 99 keep their numbers; the other small ones join the ground,
  // which is 100.
  cv::Mat squares(672, 672, CV_8UC3, cv::Scalar(220, 210, 190));
  for (int i = 0; i < 144; ++i) {
    const int side = i < 24 ? 32 : 20;
    const cv::Rect square((i % 12) * 56 + 12, (i / 12) * 56 + 12, side, side);
    squares(square).setTo(cv::Scalar(40, 60, 90));
  }
  const cv::Mat wood = read_image_file(test::testdata("wood-l.webp"));
  struct Case {
    const char* name;
    const cv::Mat& img;
    int n_colors;
    double print_height_mm;
    size_t min_regions;
  };
  for (const Case& c :
       {Case{"squares", squares, 2, 168.0, 100}, Case{"wood 170 cm", wood, 16, 1700.0, 100},
        Case{"wood 600 cm", wood, 16, 6000.0, 1000}}) {
    SCOPED_TRACE(c.name);
    ColorRunParams p;
    p.n_colors = c.n_colors;
    p.min_area_px = 0;
    p.print_height_mm = c.print_height_mm;
    const ColorResult r = run_color(c.img, p, builtin_generic());
    EXPECT_GE(r.regions.size(), c.min_regions);
    if (&c.img == &squares) {
      EXPECT_EQ(r.regions.size(), 100u);
    }
    const double mm_per_px = c.print_height_mm / c.img.rows;
    int without_room = 0;
    for (const Region& reg : r.regions) {
      const int digits = static_cast<int>(std::to_string(reg.region_id).size());
      if (reg.clearance_px * mm_per_px < sheet_number_room_mm(digits, mm_per_px)) {
        ADD_FAILURE() << "region " << reg.region_id << " has room " << reg.clearance_px * mm_per_px
                      << " mm";
        if (++without_room == 3) break;
      }
    }
  }
}

TEST(ColorRunTest, ThePrintSizeGovernsWhatIsKeptAndUnpaintedTintsAreNamed) {
  // A 300 x 300 px photo at 60 cm (2 mm a pixel): an 8 mm spot is 16 px
  // of the photo, far below the old 800 px minimum, and a brush paints it.
  // A one-pixel line of a third colour has no room for any brush.
  cv::Mat img(300, 300, CV_8UC3, cv::Scalar(200, 200, 200));
  cv::rectangle(img, cv::Rect(0, 150, 300, 150), cv::Scalar(40, 120, 40), cv::FILLED);
  cv::circle(img, cv::Point(80, 80), 2, cv::Scalar(20, 20, 220), cv::FILLED);
  cv::line(img, cv::Point(10, 20), cv::Point(290, 20), cv::Scalar(220, 60, 20), 1);
  ColorRunParams p;
  p.n_colors = 4;
  p.print_height_mm = 600.0;
  p.allow_mix = false;
  for (const int min_area : {0, 800}) {
    p.min_area_px = min_area;
    const ColorResult r = run_color(img, p, Palette{});
    const int spot = r.qr.labels.at<int32_t>(80, 80);
    bool numbered = false;
    for (const Region& reg : r.regions) numbered = numbered || reg.cluster == spot;
    EXPECT_TRUE(numbered) << "min_area_px " << min_area;
    ASSERT_EQ(r.unpainted.size(), 1u);
    EXPECT_EQ(unpainted_note(r), "4 tints asked, 3 painted: one had no area large enough at 60 cm");
  }
  p.print_height_mm = 805.0;
  p.min_area_px = 0;
  const ColorResult tall = run_color(img, p, Palette{});
  EXPECT_EQ(unpainted_note(tall),
            "4 tints asked, 3 painted: one had no area large enough at 80.5 cm");
  ColorResult all = tall;
  all.unpainted.clear();
  EXPECT_EQ(unpainted_note(all), "");

  // A small photo printed large (coffee.png, 4.25 mm a pixel at 170 cm): a
  // pixel outgrows the brush, but every region still holds its number's
  // circle, so the specks of the photo do not each become a region.
  const cv::Mat coffee = read_image_file(test::testdata("coffee.png"));
  ColorRunParams big;
  big.print_height_mm = 1700.0;
  const ColorResult specks = run_color(coffee, big, Palette{});
  EXPECT_LT(specks.regions.size(), 1500u);
  for (const Region& reg : specks.regions) EXPECT_GE(reg.area_px, 2) << reg.region_id;
}

}  // namespace
}  // namespace tessaro
