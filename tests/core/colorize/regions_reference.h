// SPDX-License-Identifier: GPL-3.0-or-later
// Region cleanup and numbering done the plain way, tint by tint with
// OpenCV's connected components, dilation and distance transform on each
// component: slow, but a direct reading of the rules, to check the fast code
// against.
#pragma once

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <numeric>

#include "tessaro/core/colorize/regions.h"

namespace tessaro::test {

inline int max_label(const cv::Mat& labels) {
  double mx = 0.0;
  // An empty map gives 0, so callers that add 1 still count one tint.
  if (!labels.empty()) cv::minMaxLoc(labels, nullptr, &mx);
  return static_cast<int>(mx);
}

// Ids run on from tint to tint without gaps. For {{0,1,0},{1,0,1}} tint 0 has three components, 1
// to 3, which moves next to 4, and the three of tint 1 become 4 to 6.
inline cv::Mat reference_label_components(const cv::Mat& labels) {
  cv::Mat out = cv::Mat::zeros(labels.size(), CV_32S);
  const int k = max_label(labels) + 1;
  int next = 1;
  for (int t = 0; t < k; ++t) {
    cv::Mat mask = labels == t;
    if (cv::countNonZero(mask) == 0) continue;
    cv::Mat comp;
    const int n = cv::connectedComponents(mask, comp, 4, CV_32S);
    comp.forEach<int32_t>([&](int32_t& v, const int*) { v = v > 0 ? v + next - 1 : 0; });
    // The mask limits the copy to this tint's pixels; without it the zeros of comp would wipe out
    // the ids of earlier tints.
    comp.copyTo(out, mask);
    // n includes the background, which takes no id.
    next += n - 1;
  }
  return out;
}

inline MergeResult reference_merge_small_regions(const QuantizeResult& qr, int min_area_px,
                                                 int max_iters = 4) {
  MergeResult res;
  res.labels = qr.labels.clone();
  // The tint count comes from the centres, not the labels. With no centres no entries are
  // collected, and the labels come back unchanged.
  const int k = qr.centers_rgb.rows;
  if (min_area_px > 1) {
    struct Entry {
      int area, tint, comp;
      cv::Rect box;
    };
    for (int pass = 0; pass < max_iters; ++pass) {
      // Component images are kept for the whole pass, because the merge loop needs each component
      // as it was when the pass began, while res.labels changes under it.
      std::vector<cv::Mat> comp_images(k);
      std::vector<Entry> entries;
      for (int t = 0; t < k; ++t) {
        cv::Mat mask = res.labels == t;
        if (cv::countNonZero(mask) == 0) continue;
        cv::Mat stats, centroids;
        const int n =
            cv::connectedComponentsWithStats(mask, comp_images[t], stats, centroids, 4, CV_32S);
        for (int c = 1; c < n; ++c) {
          const int area = stats.at<int>(c, cv::CC_STAT_AREA);
          if (area >= min_area_px) continue;
          entries.push_back(
              {area, t, c,
               cv::Rect(stats.at<int>(c, cv::CC_STAT_LEFT), stats.at<int>(c, cv::CC_STAT_TOP),
                        stats.at<int>(c, cv::CC_STAT_WIDTH),
                        stats.at<int>(c, cv::CC_STAT_HEIGHT))});
        }
      }
      // Leaving before the push means that a pass without small components adds no entry, whereas
      // a pass that finds some but merges none adds a 0.
      if (entries.empty()) break;
      // Smallest first; the stable sort keeps equal areas in order of tint, then of OpenCV's
      // component number, which later votes can depend on.
      std::stable_sort(entries.begin(), entries.end(),
                       [](const Entry& a, const Entry& b) { return a.area < b.area; });
      int merged = 0;
      const cv::Rect whole(0, 0, res.labels.cols, res.labels.rows);
      const cv::Mat kernel = cv::Mat::ones(3, 3, CV_8U);
      for (const Entry& e : entries) {
        // One pixel of margin makes room for the ring, and the intersection clips it at the
        // picture's edge.
        const cv::Rect win =
            cv::Rect(e.box.x - 1, e.box.y - 1, e.box.width + 2, e.box.height + 2) & whole;
        // Taken from the start of the pass, so pixels that joined this component through an
        // earlier merge do not move with it.
        cv::Mat mask = comp_images[e.tint](win) == e.comp;
        cv::Mat dil;
        // The full 3 x 3 kernel also reaches diagonal pixels, though components are 4-connected.
        // The ring can therefore hold pixels of the component's own tint, which the vote below
        // leaves out.
        cv::dilate(mask, dil, kernel);
        cv::Mat ring = dil & ~mask;
        if (cv::countNonZero(ring) == 0) continue;
        std::vector<int> votes(k, 0);
        cv::Mat lab_win = res.labels(win);
        for (int y = 0; y < win.height; ++y) {
          for (int x = 0; x < win.width; ++x) {
            if (!ring.at<uint8_t>(y, x)) continue;
            const int l = lab_win.at<int32_t>(y, x);
            if (l != e.tint && l >= 0 && l < k) ++votes[l];
          }
        }
        // max_element returns the first maximum, so 5 votes against 5 go to the lower tint.
        const int best =
            static_cast<int>(std::max_element(votes.begin(), votes.end()) - votes.begin());
        // Earlier merges can have turned the neighbours into this very tint, leaving nobody to
        // vote.
        if (votes[best] == 0) continue;
        // lab_win shares its pixels with res.labels, so entries later in this pass already vote on
        // the new tint.
        lab_win.setTo(best, mask);
        ++merged;
      }
      res.merged_per_pass.push_back(merged);
      // Without a merge the labels are unchanged, and a further pass would only repeat this one.
      if (merged == 0) break;
    }
  }
  res.comp_map = reference_label_components(res.labels);
  return res;
}

inline std::vector<Region> reference_region_centroids(const cv::Mat& labels, int min_area_px,
                                                      const cv::Mat& centers_lab = cv::Mat()) {
  std::vector<Region> out;
  if (labels.empty()) return out;
  const int k = max_label(labels) + 1;
  std::vector<int> counts(k, 0);
  for (int t = 0; t < k; ++t) counts[t] = cv::countNonZero(labels == t);
  std::vector<int> order(k);
  std::iota(order.begin(), order.end(), 0);
  // Sorts tints by ascending L, then by more pixels, then by index. Without a row of centres for
  // each tint, plain index order stays.
  if (!centers_lab.empty() && centers_lab.rows >= k) {
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const float la = centers_lab.at<float>(a, 0), lb = centers_lab.at<float>(b, 0);
      if (la != lb) return la < lb;
      return counts[a] > counts[b];
    });
  }
  for (int t : order) {
    if (counts[t] == 0) continue;
    cv::Mat comp, stats, centroids;
    const int n = cv::connectedComponentsWithStats(labels == t, comp, stats, centroids, 4, CV_32S);
    std::vector<int> kept;
    for (int c = 1; c < n; ++c) {
      if (stats.at<int>(c, cv::CC_STAT_AREA) >= min_area_px) kept.push_back(c);
    }
    // Largest component first within a tint; equal areas keep OpenCV's order.
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
      return stats.at<int>(a, cv::CC_STAT_AREA) > stats.at<int>(b, cv::CC_STAT_AREA);
    });
    for (int c : kept) {
      const cv::Rect box(stats.at<int>(c, cv::CC_STAT_LEFT), stats.at<int>(c, cv::CC_STAT_TOP),
                         stats.at<int>(c, cv::CC_STAT_WIDTH), stats.at<int>(c, cv::CC_STAT_HEIGHT));
      // The frame of zeros makes the component's outline count as a border even where it fills its
      // box or meets the picture's edge.
      cv::Mat patch = cv::Mat::zeros(box.height + 2, box.width + 2, CV_8U);
      patch(cv::Rect(1, 1, box.width, box.height)).setTo(1, comp(box) == c);
      cv::Mat dist;
      cv::distanceTransform(patch, dist, cv::DIST_L2, 3);
      cv::Point at;
      // Takes the first of equal maxima. In a full 3 x 5 map three pixels of the middle row tie;
      // the first is (2, 2) in the patch, which is (1, 1) once the frame is subtracted.
      cv::minMaxLoc(dist, nullptr, nullptr, nullptr, &at);
      Region r;
      // Numbered after filtering, so components that are too small leave no gaps.
      r.region_id = static_cast<int>(out.size()) + 1;
      r.cluster = t;
      r.centroid_xy = cv::Point(box.x + at.x - 1, box.y + at.y - 1);
      r.area_px = stats.at<int>(c, cv::CC_STAT_AREA);
      out.push_back(r);
    }
  }
  return out;
}

// The pixels of labels that lie at least min_dist (OpenCV's 5 x 5 chamfer
// distance) from every pixel with a 4-neighbour of another tint or on the
// picture's edge: 255, others 0.
inline cv::Mat reference_disc_centres(const cv::Mat& labels, float min_dist) {
  const int rows = labels.rows, cols = labels.cols;
  cv::Mat inner(labels.size(), CV_8U);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const int me = labels.at<int>(y, x);
      // The edge tests come first so that the neighbour reads after them stay inside the picture.
      const bool edge = y == 0 || x == 0 || y + 1 == rows || x + 1 == cols ||
                        labels.at<int>(y, x - 1) != me || labels.at<int>(y, x + 1) != me ||
                        labels.at<int>(y - 1, x) != me || labels.at<int>(y + 1, x) != me;
      inner.at<uint8_t>(y, x) = edge ? 0 : 255;
    }
  }
  cv::Mat dist;
  // Distances run to the nearest zero, here a border pixel itself. The picture's edge always
  // supplies some, so a map of one tint works too.
  cv::distanceTransform(inner, dist, cv::DIST_L2, cv::DIST_MASK_5, CV_32F);
  return dist >= min_dist;
}

// labels with every pixel outside core given the label of the nearest core
// pixel, as OpenCV's transform with pixel labels finds it.
inline cv::Mat reference_spread_nearest(const cv::Mat& core, const cv::Mat& labels) {
  cv::Mat dist, nearest;
  // The transform measures to zeros, so the core is inverted; it must hold exactly 0 and 255, as
  // ~1 would still be nonzero.
  cv::distanceTransform(~core, dist, nearest, cv::DIST_L2, cv::DIST_MASK_5, cv::DIST_LABEL_PIXEL);
  // OpenCV numbers the core pixels 1, 2, ... in raster order.
  std::vector<int> label_of(1, -1);
  // Entry 0 is a filler, so the transform's number is the index itself; the scan must go row by
  // row to match that numbering.
  for (int y = 0; y < labels.rows; ++y) {
    for (int x = 0; x < labels.cols; ++x) {
      if (core.at<uint8_t>(y, x)) label_of.push_back(labels.at<int>(y, x));
    }
  }
  cv::Mat out(labels.size(), CV_32S);
  // A core pixel is its own nearest one and keeps its label.
  out.forEach<int32_t>([&](int32_t& v, const int* at) { v = label_of[nearest.at<int>(at)]; });
  return out;
}

}  // namespace tessaro::test
