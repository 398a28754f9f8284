// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colorize/regions.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "core/colorize/regions_reference.h"
#include "core/test_util.h"
#include "tessaro/core/colorize/chamfer.h"
#include "tessaro/core/colorize/controlled.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/image_io.h"

namespace tessaro {
namespace {

cv::Mat map_of(std::initializer_list<std::initializer_list<int>> rows) {
  cv::Mat m(static_cast<int>(rows.size()), static_cast<int>(rows.begin()->size()), CV_32S);
  int y = 0;
  for (const auto& r : rows) {
    int x = 0;
    for (int v : r) m.at<int>(y, x++) = v;
    ++y;
  }
  return m;
}

QuantizeResult result_of(const cv::Mat& labels, int k) {
  QuantizeResult qr;
  qr.labels = labels;
  qr.centers_rgb = cv::Mat::zeros(k, 3, CV_8U);
  qr.centers_lab = cv::Mat::zeros(k, 3, CV_32F);
  qr.coverage.assign(k, 0.0f);
  return qr;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

void expect_same_regions(const std::vector<Region>& got, const std::vector<Region>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].region_id, want[k].region_id);
    EXPECT_EQ(got[k].cluster, want[k].cluster) << k;
    EXPECT_EQ(got[k].centroid_xy, want[k].centroid_xy) << k;
    EXPECT_EQ(got[k].area_px, want[k].area_px) << k;
  }
}

TEST(MergeTest, NothingMergesBelowTwoPixels) {
  const cv::Mat labels = map_of({{0, 1, 0}, {1, 0, 1}});
  for (int min_area : {0, 1}) {
    const MergeResult m = merge_small_regions(result_of(labels, 2), min_area);
    EXPECT_TRUE(same(m.labels, labels));
    EXPECT_NE(m.labels.data, labels.data);
    EXPECT_TRUE(same(m.comp_map, map_of({{1, 4, 2}, {5, 3, 6}})));
    EXPECT_TRUE(m.merged_per_pass.empty());
  }
  EXPECT_EQ(region_centroids(cv::Mat(), labels, 0).size(), 6u);
  // A result without tints merges nothing and does not fail.
  EXPECT_TRUE(same(merge_small_regions(result_of(labels, 0), 5).labels, labels));
}

TEST(MergeTest, VotesOfTheRing) {
  struct Case {
    const char* what;
    cv::Mat labels;
    int min_area;
    cv::Mat expected;
  };
  const Case cases[] = {
      {"5 against 5 votes: the lower tint", map_of({{1, 1, 1, 1}, {1, 0, 0, 3}, {3, 3, 3, 3}}), 3,
       map_of({{1, 1, 1, 1}, {1, 1, 1, 3}, {3, 3, 3, 3}})},
      {"6 votes of tint 3 against 4", map_of({{1, 1, 1, 1}, {3, 0, 0, 3}, {3, 3, 3, 3}}), 3,
       map_of({{1, 1, 1, 1}, {3, 3, 3, 3}, {3, 3, 3, 3}})},
      {"own tint at the corners does not vote",
       map_of(
           {{0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}, {2, 2, 0, 2, 2}, {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}}),
       2,
       map_of(
           {{0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}, {2, 2, 1, 2, 2}, {0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}})},
      {"exactly min_area stays, one less merges",
       map_of({{0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 2}, {0, 0, 0, 0, 0, 2}}), 3,
       map_of({{0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 0}})},
      {"smallest first, later merges see earlier ones",
       map_of({{1, 1, 1, 1, 1}, {3, 0, 0, 2, 1}, {3, 3, 3, 3, 1}}), 3,
       map_of({{1, 1, 1, 1, 1}, {3, 1, 1, 1, 1}, {3, 3, 3, 3, 1}})},
      {"one tint only: the ring is empty", map_of({{2, 2}, {2, 2}}), 100, map_of({{2, 2}, {2, 2}})},
  };
  for (const Case& c : cases) {
    const MergeResult m = merge_small_regions(result_of(c.labels, 8), c.min_area);
    EXPECT_TRUE(same(m.labels, c.expected)) << c.what << "\n" << m.labels;
    EXPECT_TRUE(same(m.comp_map, label_components(m.labels))) << c.what;
  }
}

TEST(MergeTest, JoinsTheComponentItTouchesByOneEdgePixel) {
  // The 0s go to tint 1; of the 1s around them only the pixel left of the
  // lower 0 touches them by an edge, and it lies at a corner of the upper 0.
  const cv::Mat labels = map_of({{7, 7, 7, 7, 2, 7, 7, 7, 7},
                                 {7, 7, 1, 7, 2, 7, 1, 7, 7},
                                 {7, 7, 1, 1, 2, 1, 1, 7, 7},
                                 {7, 4, 4, 4, 0, 5, 5, 5, 7},
                                 {7, 1, 1, 1, 0, 6, 6, 6, 7},
                                 {7, 7, 7, 1, 3, 1, 1, 7, 7},
                                 {7, 7, 7, 7, 3, 7, 1, 7, 7},
                                 {7, 7, 7, 7, 3, 7, 7, 7, 7}});
  const QuantizeResult qr = result_of(labels, 8);
  const MergeResult got = merge_small_regions(qr, 3);
  const MergeResult want = test::reference_merge_small_regions(qr, 3);
  EXPECT_EQ(got.labels.at<int>(3, 4), 1);
  EXPECT_EQ(got.labels.at<int>(4, 4), 1);
  EXPECT_EQ(got.merged_per_pass, std::vector<int>{1});
  EXPECT_TRUE(same(got.labels, want.labels)) << got.labels;
  EXPECT_TRUE(same(got.comp_map, want.comp_map)) << got.comp_map << "\n" << want.comp_map;
}

TEST(MergeTest, PassLimitLeavesSmallComponentsUnnumbered) {
  // The centre pixel goes to tint 1, which touches it only at the corners, so
  // it stays a component of its own and needs a second pass (to tint 2).
  const cv::Mat labels = map_of({{1, 1, 1, 2, 1, 1, 1},
                                 {1, 1, 1, 2, 1, 1, 1},
                                 {1, 1, 1, 2, 1, 1, 1},
                                 {3, 3, 3, 0, 4, 4, 4},
                                 {1, 1, 1, 5, 1, 1, 1},
                                 {1, 1, 1, 5, 1, 1, 1},
                                 {1, 1, 1, 5, 1, 1, 1}});
  const MergeResult full = merge_small_regions(result_of(labels, 6), 2);
  EXPECT_EQ(full.merged_per_pass, (std::vector<int>{1, 1}));
  EXPECT_EQ(full.labels.at<int>(3, 3), 2);

  const MergeResult one = merge_small_regions(result_of(labels, 6), 2, 1);
  EXPECT_EQ(one.merged_per_pass, std::vector<int>{1});
  EXPECT_EQ(one.labels.at<int>(3, 3), 1);
  for (const Region& r : region_centroids(one.comp_map, one.labels, 2)) {
    EXPECT_NE(r.centroid_xy, cv::Point(3, 3));
    EXPECT_GE(r.area_px, 2);
  }
}

TEST(NumberingTest, DarkestTintFirstThenLargest) {
  // Tint 1 and tint 2 are equally dark; tint 2 has more pixels.
  const cv::Mat labels =
      map_of({{0, 0, 1, 2, 2}, {0, 0, 1, 2, 2}, {1, 1, 1, 2, 0}, {2, 1, 0, 0, 2}});
  const cv::Mat lab = (cv::Mat_<float>(3, 3) << 200, 128, 128, 50, 128, 128, 50, 120, 140);
  const std::vector<Region> r = region_centroids(cv::Mat(), labels, 0, lab);
  std::vector<std::pair<int, int>> got;
  for (const Region& x : r) got.push_back({x.cluster, x.area_px});
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{
                     {2, 5}, {2, 1}, {2, 1}, {1, 6}, {0, 4}, {0, 2}, {0, 1}}));
  for (size_t k = 0; k < r.size(); ++k) EXPECT_EQ(r[k].region_id, int(k) + 1);

  std::vector<int> by_index;
  for (const Region& x : region_centroids(cv::Mat(), labels, 2)) by_index.push_back(x.cluster);
  EXPECT_EQ(by_index, (std::vector<int>{0, 0, 1, 2}));
  EXPECT_EQ(region_centroids(cv::Mat(), labels, 4, lab).size(), 3u);
  // Too few rows of centres: index order too.
  EXPECT_EQ(region_centroids(cv::Mat(), labels, 2, lab.rowRange(0, 2))[0].cluster, 0);
}

TEST(NumberingTest, LabelPointsStayOffBorders) {
  EXPECT_EQ(region_centroids(cv::Mat(), map_of({{0, 0, 0}, {0, 1, 0}}), 0)[1].centroid_xy,
            cv::Point(1, 1));
  // A full rectangle: its centre, or the first of the central pixels.
  cv::Mat rect(5, 5, CV_32S, cv::Scalar(0));
  EXPECT_EQ(region_centroids(cv::Mat(), rect, 0)[0].centroid_xy, cv::Point(2, 2));
  cv::Mat wide(3, 5, CV_32S, cv::Scalar(0));
  EXPECT_EQ(region_centroids(cv::Mat(), wide, 0)[0].centroid_xy, cv::Point(1, 1));
  cv::Mat square(4, 4, CV_32S, cv::Scalar(0));
  EXPECT_EQ(region_centroids(cv::Mat(), square, 0)[0].centroid_xy, cv::Point(1, 1));

  cv::Mat halves(100, 100, CV_32S, cv::Scalar(0));
  halves.rowRange(50, 100).setTo(1);
  const std::vector<Region> r = region_centroids(cv::Mat(), halves, 0);
  ASSERT_EQ(r.size(), 2u);
  for (const Region& x : r) {
    EXPECT_GE(std::abs(x.centroid_xy.y - 50), 20) << x.cluster;
    EXPECT_GE(x.centroid_xy.x, 20);
    EXPECT_LE(x.centroid_xy.x, 80);
    EXPECT_EQ(halves.at<int>(x.centroid_xy), x.cluster);
  }
}

TEST(LabelComponentsTest, IdsByTintWithoutGaps) {
  const cv::Mat labels = map_of({{2, 0, 2}, {2, 0, 2}, {0, 2, 0}});
  EXPECT_TRUE(same(label_components(labels), map_of({{4, 1, 5}, {4, 1, 5}, {2, 6, 3}})));
  EXPECT_THROW(label_components(map_of({{0, -1}})), InvalidArgument);
  EXPECT_THROW(label_components(cv::Mat(2, 2, CV_8U, cv::Scalar(0))), InvalidArgument);
}

// Blobs of k tints with speckle: many small components of every size.
cv::Mat random_map(uint64_t seed, int w, int h, int k, int cell) {
  cv::RNG rng(seed);
  cv::Mat coarse(h / cell + 1, w / cell + 1, CV_32S);
  rng.fill(coarse, cv::RNG::UNIFORM, 0, k);
  cv::Mat labels;
  cv::resize(coarse, labels, cv::Size(w, h), 0, 0, cv::INTER_NEAREST);
  for (int n = 0; n < w * h / 6; ++n) {
    labels.at<int>(rng.uniform(0, h), rng.uniform(0, w)) = rng.uniform(0, k);
  }
  return labels;
}

// Tints present in a label map, and its components per tint.
std::vector<int> components_per_tint(const cv::Mat& labels, int k) {
  std::vector<int> n(k, 0);
  for (const Region& r : region_centroids(cv::Mat(), labels, 0)) ++n[r.cluster];
  return n;
}

TEST(BrushSizeTest, SliversAndNecks) {
  // A one-pixel sliver of tint 1 across a field of tint 0, and one of tint 2
  // along the border between tints 0 and 1: both absorbed, each into what
  // lies around it.
  cv::Mat sliver(60, 60, CV_32S, cv::Scalar(0));
  sliver.row(30).colRange(5, 55).setTo(1);
  EXPECT_EQ(components_per_tint(absorb_narrow_parts(sliver, 3, 8).labels, 3),
            (std::vector<int>{1, 0, 0}));
  cv::Mat border(60, 60, CV_32S, cv::Scalar(0));
  border.colRange(30, 60).setTo(1);
  border.col(30).setTo(2);
  const cv::Mat shared = absorb_narrow_parts(border, 3, 8).labels;
  EXPECT_EQ(components_per_tint(shared, 3), (std::vector<int>{1, 1, 0}));
  // The sliver is shared out between the two sides.
  EXPECT_GE(cv::countNonZero(shared == 0), 60 * 30);
  EXPECT_LE(cv::countNonZero(shared == 0), 60 * 31);

  // A dumbbell of tint 1 on a field of tint 0: two 20 px blobs joined by a
  // neck 2 px wide and 60 px long.
  cv::Mat bell(80, 140, CV_32S, cv::Scalar(0));
  bell(cv::Rect(20, 30, 20, 20)).setTo(1);
  bell(cv::Rect(100, 30, 20, 20)).setTo(1);
  bell(cv::Rect(40, 39, 60, 2)).setTo(1);
  // A disc of 10 px fits either blob but not the neck: the neck goes, the
  // blobs stay as two regions, each holding its disc.
  const MergeResult split = absorb_narrow_parts(bell, 2, 10);
  EXPECT_EQ(components_per_tint(split.labels, 2), (std::vector<int>{1, 2}));
  EXPECT_EQ(split.labels.at<int>(40, 70), 0);
  for (const Region& r : region_centroids(cv::Mat(), split.labels, 0)) {
    EXPECT_GE(r.clearance_px, 4.5f) << r.cluster << " at " << r.centroid_xy;
  }
  // A disc of 24 px fits neither blob: the whole dumbbell goes.
  EXPECT_EQ(components_per_tint(absorb_narrow_parts(bell, 2, 24).labels, 2),
            (std::vector<int>{1, 0}));
  // A disc of one pixel changes nothing, nor does one that fits nowhere.
  EXPECT_TRUE(same(absorb_narrow_parts(bell, 2, 1).labels, bell));
  EXPECT_TRUE(same(absorb_narrow_parts(bell, 2, 90).labels, bell));
}

TEST(BrushSizeTest, EveryRegionOfAPhotoHoldsItsDisc) {
  // As the colour run does it: the smallest area first, then the brush.
  const MergeResult first = merge_small_regions(result_of(random_map(5, 300, 200, 6, 12), 6), 20);
  const MergeResult m = absorb_narrow_parts(first.labels, 6, 9, 20);
  const std::vector<Region> regions = region_centroids(m.comp_map, m.labels, 0);
  ASSERT_GT(regions.size(), 100u);
  int area = 0;
  for (const Region& r : regions) {
    EXPECT_GE(r.clearance_px, 3.5f) << r.region_id << " at " << r.centroid_xy;
    area += r.area_px;
  }
  // Every pixel belongs to a numbered region: no patch is left without.
  EXPECT_EQ(area, 300 * 200);
  EXPECT_TRUE(same(m.comp_map, label_components(m.labels)));
}

TEST(RegionsEquivalenceTest, BrushSizingAsOpenCVsDistanceTransform) {
  // The disc centres and the sharing out of the rest, against OpenCV's
  // transforms, on maps with few and many edges, on sparse cores full of equal
  // distances, and on a photo.
  struct Case {
    uint64_t seed;
    int w, h, k, cell;
    float min_dist;
  };
  const Case cases[] = {{1, 300, 200, 3, 40, 3.5f},   {2, 257, 301, 4, 25, 8.0f},
                        {3, 400, 380, 2, 60, 13.15f}, {4, 130, 90, 5, 9, 1.5f},
                        {5, 2, 7, 2, 1, 0.5f},        {6, 333, 555, 6, 30, 4.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    cv::Mat labels = random_map(c.seed, c.w, c.h, c.k, c.cell);
    labels = merge_small_regions(result_of(labels, c.k), 30).labels;
    bool any = false;
    const cv::Mat core = colorize_internal::disc_centres(labels, c.min_dist, &any);
    EXPECT_TRUE(same(core, test::reference_disc_centres(labels, c.min_dist)));
    EXPECT_EQ(any, cv::countNonZero(core) > 0);
    cv::Mat sparse(labels.size(), CV_8U);
    cv::RNG(c.seed).fill(sparse, cv::RNG::UNIFORM, 0, 200);
    sparse = sparse < 3;
    sparse.at<uint8_t>(0, 0) = 255;
    for (const cv::Mat& cores : {core, sparse}) {
      if (cv::countNonZero(cores) == 0) continue;
      cv::Mat got = labels.clone();
      colorize_internal::spread_nearest(cores, got);
      EXPECT_TRUE(same(got, test::reference_spread_nearest(cores, labels)));
    }
  }
  const QuantizeResult qr = quantize(read_image_file(test::testdata("TwoWings.jpg")), 8);
  const cv::Mat labels = merge_small_regions(qr, 200).labels;
  for (float min_dist : {3.3f, 11.0f}) {
    const cv::Mat core = colorize_internal::disc_centres(labels, min_dist);
    ASSERT_TRUE(same(core, test::reference_disc_centres(labels, min_dist)));
    cv::Mat got = labels.clone();
    colorize_internal::spread_nearest(core, got);
    EXPECT_TRUE(same(got, test::reference_spread_nearest(core, labels)));
  }
}

TEST(RegionsEquivalenceTest, SameAsThePlainReading) {
  struct Case {
    uint64_t seed;
    int w, h, k, cell, min_area;
  };
  const Case cases[] = {
      {1, 40, 30, 2, 1, 3},  {2, 64, 48, 3, 4, 6},    {3, 80, 60, 5, 6, 12},
      {4, 97, 31, 4, 3, 30}, {5, 50, 50, 8, 5, 25},   {6, 120, 90, 3, 10, 200},
      {7, 33, 70, 6, 2, 2},  {8, 200, 150, 6, 3, 10}, {9, 160, 160, 4, 2, 40},
  };
  size_t most_passes = 0;
  for (const Case& c : cases) {
    const cv::Mat labels = random_map(c.seed, c.w, c.h, c.k, c.cell);
    const QuantizeResult qr = result_of(labels, c.k);
    const MergeResult got = merge_small_regions(qr, c.min_area);
    const MergeResult want = test::reference_merge_small_regions(qr, c.min_area);
    EXPECT_TRUE(same(got.labels, want.labels)) << c.seed;
    EXPECT_TRUE(same(got.comp_map, want.comp_map)) << c.seed;
    EXPECT_EQ(got.merged_per_pass, want.merged_per_pass) << c.seed;
    most_passes = std::max(most_passes, got.merged_per_pass.size());
    cv::Mat lab(c.k, 3, CV_32F);
    cv::RNG(c.seed).fill(lab, cv::RNG::UNIFORM, 0, 4);  // many equal L values
    lab.col(0).forEach<float>([](float& v, const int*) { v = std::floor(v); });
    SCOPED_TRACE(c.seed);
    expect_same_regions(region_centroids(got.comp_map, got.labels, c.min_area, lab),
                        test::reference_region_centroids(want.labels, c.min_area, lab));
    expect_same_regions(region_centroids(cv::Mat(), labels, 0),
                        test::reference_region_centroids(labels, 0));
  }
  EXPECT_GE(most_passes, 3u);  // later passes, which follow earlier merges, are covered
}

TEST(RegionsEquivalenceTest, SameAsThePlainReadingOnAGrainyPicture) {
  // Smooth bands of tints with grain at the pixel scale: a pass meets tens of
  // thousands of specks of one or two pixels, many batches of votes whose
  // rings hold specks merged just before, on one thread and on several.
  cv::Mat grey(240, 320, CV_32F);
  for (int y = 0; y < grey.rows; ++y) {
    for (int x = 0; x < grey.cols; ++x) grey.at<float>(y, x) = 0.02f * x + 0.01f * y;
  }
  cv::Mat noise(grey.size(), CV_32F);
  cv::RNG(41).fill(noise, cv::RNG::NORMAL, 0, 0.6);
  cv::Mat labels;
  cv::Mat(cv::max(grey + noise, 0.0f)).convertTo(labels, CV_32S);
  const int k = test::max_label(labels) + 1;
  const QuantizeResult qr = result_of(labels, k);
  const int threads = cv::getNumThreads();
  for (int min_area : {3, 40}) {
    const MergeResult want = test::reference_merge_small_regions(qr, min_area);
    ASSERT_GT(want.merged_per_pass.at(0), 10000);
    for (int n : {1, 2, 4}) {
      cv::setNumThreads(n);
      const MergeResult got = merge_small_regions(qr, min_area);
      EXPECT_TRUE(same(got.labels, want.labels)) << min_area << " " << n;
      EXPECT_TRUE(same(got.comp_map, want.comp_map)) << min_area << " " << n;
      EXPECT_EQ(got.merged_per_pass, want.merged_per_pass) << min_area << " " << n;
    }
  }
  cv::setNumThreads(threads);
}

TEST(RegionsEquivalenceTest, LabelPointsOfLargeRegions) {
  // Distances beyond 256 px no longer fit a float exactly; ties must still
  // resolve as in OpenCV's transform.
  cv::Mat labels(700, 900, CV_32S, cv::Scalar(0));
  labels(cv::Rect(0, 0, 600, 700)).setTo(1);
  cv::circle(labels, cv::Point(300, 350), 150, cv::Scalar(2), -1);
  labels(cv::Rect(650, 20, 200, 600)).setTo(2);
  expect_same_regions(region_centroids(cv::Mat(), labels, 0),
                      test::reference_region_centroids(labels, 0));
}

TEST(RegionsEquivalenceTest, SameAsThePlainReadingOnAPhoto) {
  const cv::Mat img = read_image_file(test::testdata("astronaut.png"));
  const QuantizeResult qr = quantize(img, 8);
  for (int min_area : {20, 300}) {
    const MergeResult got = merge_small_regions(qr, min_area);
    const MergeResult want = test::reference_merge_small_regions(qr, min_area);
    EXPECT_TRUE(same(got.labels, want.labels));
    EXPECT_TRUE(same(got.comp_map, want.comp_map));
    EXPECT_EQ(got.merged_per_pass, want.merged_per_pass);
    expect_same_regions(region_centroids(got.comp_map, got.labels, min_area, qr.centers_lab),
                        test::reference_region_centroids(want.labels, min_area, qr.centers_lab));
    // Kept to the calling thread (as the sheets number their pieces), the
    // numbering is the same.
    WorkControl one_thread;
    one_thread.one_thread = true;
    expect_same_regions(
        region_centroids(got.comp_map, got.labels, min_area, qr.centers_lab, one_thread),
        test::reference_region_centroids(want.labels, min_area, qr.centers_lab));
  }
}

}  // namespace
}  // namespace tessaro
