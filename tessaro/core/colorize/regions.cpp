#include "tessaro/core/colorize/regions.h"

#include <algorithm>
#include <numeric>

#include "tessaro/core/colorize/components.h"
#include "tessaro/core/errors.h"

namespace tessaro {

using colorize_internal::Components;
using colorize_internal::find_components;

namespace {

constexpr int32_t MAX_TINTS = 65536;

int tint_count(const Components& comps) {
  int32_t k = 0;
  for (int32_t t : comps.tint) k = std::max(k, t + 1);
  if (k > MAX_TINTS) throw InvalidArgument("label map holds more than 65536 tints");
  return k;
}

// The small components of a pass in merging order: by pixel count, and on
// equal counts by tint, then by first pixel in raster order.
std::vector<int32_t> small_components_in_order(const Components& comps, int k, int min_area_px) {
  std::vector<int32_t> per_tint(static_cast<size_t>(k) + 1, 0);
  for (int c = 0; c < comps.count(); ++c) {
    if (comps.area[c] < min_area_px) ++per_tint[comps.tint[c] + 1];
  }
  std::partial_sum(per_tint.begin(), per_tint.end(), per_tint.begin());
  std::vector<int32_t> by_tint(static_cast<size_t>(per_tint[k]));
  for (int c = 0; c < comps.count(); ++c) {
    if (comps.area[c] < min_area_px) by_tint[per_tint[comps.tint[c]]++] = c;
  }
  // Stable counting sort by area (areas are below min_area_px).
  std::vector<int32_t> start(static_cast<size_t>(min_area_px) + 1, 0);
  for (int32_t c : by_tint) ++start[comps.area[c]];
  int32_t sum = 0;
  for (int32_t& s : start) {
    const int32_t n = s;
    s = sum;
    sum += n;
  }
  std::vector<int32_t> out(by_tint.size());
  for (int32_t c : by_tint) out[start[comps.area[c]]++] = c;
  return out;
}

// One merging pass; returns the number of components merged, or -1 when there
// was no small component.
int merge_pass(cv::Mat& labels, int k, int min_area_px, std::vector<uint32_t>& marks,
               uint32_t& stamp) {
  const Components comps = find_components(labels);
  const std::vector<int32_t> order = small_components_in_order(comps, k, min_area_px);
  if (order.empty()) return -1;
  const int rows = labels.rows, cols = labels.cols;
  std::vector<int32_t> votes(static_cast<size_t>(k), 0);
  int merged = 0;
  for (int32_t c : order) {
    // Fresh marks for this component: mask = stamp + 1, ring = stamp + 2.
    if (stamp > UINT32_MAX - 3) {
      std::fill(marks.begin(), marks.end(), 0u);
      stamp = 0;
    }
    const uint32_t mask_mark = stamp + 1, ring_mark = stamp + 2;
    stamp += 2;
    const int32_t* first = comps.runs.data() + comps.run_start[c];
    const int32_t* last = comps.runs.data() + comps.run_start[c + 1];
    for (const int32_t* r = first; r != last; ++r) {
      uint32_t* m = marks.data() + static_cast<size_t>(comps.run_y[*r]) * cols;
      std::fill(m + comps.run_x0[*r], m + comps.run_x1[*r], mask_mark);
    }
    const int32_t own = comps.tint[c];
    std::fill(votes.begin(), votes.end(), 0);
    bool any_ring = false;
    for (const int32_t* r = first; r != last; ++r) {
      const int y = comps.run_y[*r];
      const int x0 = std::max(comps.run_x0[*r] - 1, 0);
      const int x1 = std::min(comps.run_x1[*r] + 1, cols);
      for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, rows - 1); ++yy) {
        uint32_t* m = marks.data() + static_cast<size_t>(yy) * cols;
        const int32_t* l = labels.ptr<int32_t>(yy);
        for (int x = x0; x < x1; ++x) {
          if (m[x] == mask_mark || m[x] == ring_mark) continue;
          m[x] = ring_mark;
          any_ring = true;
          if (l[x] != own && l[x] >= 0 && l[x] < k) ++votes[l[x]];
        }
      }
    }
    if (!any_ring) continue;
    const auto best = static_cast<int32_t>(std::max_element(votes.begin(), votes.end()) - votes.begin());
    if (votes[best] == 0) continue;
    for (const int32_t* r = first; r != last; ++r) {
      int32_t* l = labels.ptr<int32_t>(comps.run_y[*r]);
      std::fill(l + comps.run_x0[*r], l + comps.run_x1[*r], best);
    }
    ++merged;
  }
  return merged;
}

// Fixed-point weights of OpenCV's 3 x 3 DIST_L2 chamfer (0.955 and 1.3693 in
// 16.16), so the label points equal those of cv::distanceTransform.
constexpr uint32_t HV_DIST = 62587;
constexpr uint32_t DIAG_DIST = 89738;
constexpr float DIST_SCALE = 1.0f / 65536.0f;

// For every component, the first pixel in raster order of greatest chamfer
// distance to any pixel outside it, the image border counting as outside:
// the distance transform of each component's box padded by one background
// pixel, done for all components in one two-pass sweep.
std::vector<cv::Point> label_points(const Components& comps) {
  const int rows = comps.rows, cols = comps.cols;
  std::vector<int32_t> ids(static_cast<size_t>(comps.count()));
  std::iota(ids.begin(), ids.end(), 0);
  const cv::Mat cid = colorize_internal::component_image(comps, ids);
  std::vector<uint32_t> dist(static_cast<size_t>(rows) * cols);
  for (int y = 0; y < rows; ++y) {
    const int32_t* c = cid.ptr<int32_t>(y);
    const int32_t* cu = y > 0 ? cid.ptr<int32_t>(y - 1) : nullptr;
    uint32_t* d = dist.data() + static_cast<size_t>(y) * cols;
    const uint32_t* du = y > 0 ? d - cols : nullptr;
    for (int x = 0; x < cols; ++x) {
      const int32_t me = c[x];
      uint32_t t = (x > 0 && c[x - 1] == me) ? d[x - 1] + HV_DIST : HV_DIST;
      if (cu) {
        uint32_t u = cu[x] == me ? du[x] + HV_DIST : HV_DIST;
        t = std::min(t, u);
        u = (x > 0 && cu[x - 1] == me) ? du[x - 1] + DIAG_DIST : DIAG_DIST;
        t = std::min(t, u);
        u = (x + 1 < cols && cu[x + 1] == me) ? du[x + 1] + DIAG_DIST : DIAG_DIST;
        t = std::min(t, u);
      } else {
        t = std::min(t, HV_DIST);
      }
      d[x] = t;
    }
  }
  std::vector<float> best(static_cast<size_t>(comps.count()), -1.0f);
  std::vector<cv::Point> at(static_cast<size_t>(comps.count()));
  for (int y = rows - 1; y >= 0; --y) {
    const int32_t* c = cid.ptr<int32_t>(y);
    const int32_t* cb = y + 1 < rows ? cid.ptr<int32_t>(y + 1) : nullptr;
    uint32_t* d = dist.data() + static_cast<size_t>(y) * cols;
    const uint32_t* db = cb ? d + cols : nullptr;
    for (int x = cols - 1; x >= 0; --x) {
      const int32_t me = c[x];
      uint32_t t = d[x];
      uint32_t u = (x + 1 < cols && c[x + 1] == me) ? d[x + 1] + HV_DIST : HV_DIST;
      t = std::min(t, u);
      if (cb) {
        u = cb[x] == me ? db[x] + HV_DIST : HV_DIST;
        t = std::min(t, u);
        u = (x > 0 && cb[x - 1] == me) ? db[x - 1] + DIAG_DIST : DIAG_DIST;
        t = std::min(t, u);
        u = (x + 1 < cols && cb[x + 1] == me) ? db[x + 1] + DIAG_DIST : DIAG_DIST;
        t = std::min(t, u);
      } else {
        t = std::min(t, HV_DIST);
      }
      d[x] = t;
      // Scanning backwards, ">=" keeps the first maximum in raster order.
      const float v = static_cast<float>(t) * DIST_SCALE;
      if (v >= best[me]) {
        best[me] = v;
        at[me] = cv::Point(x, y);
      }
    }
  }
  return at;
}

}  // namespace

cv::Mat label_components(const cv::Mat& labels) {
  const Components comps = find_components(labels);
  const int k = tint_count(comps);
  std::vector<int32_t> next(static_cast<size_t>(k) + 1, 0);
  for (int32_t t : comps.tint) ++next[t + 1];
  std::partial_sum(next.begin(), next.end(), next.begin());
  std::vector<int32_t> ids(static_cast<size_t>(comps.count()));
  for (int c = 0; c < comps.count(); ++c) ids[c] = ++next[comps.tint[c]];
  return colorize_internal::component_image(comps, ids);
}

MergeResult merge_small_regions(const QuantizeResult& qr, int min_area_px, int max_iters) {
  MergeResult res;
  res.labels = qr.labels.clone();
  const int k = qr.centers_rgb.rows;
  if (min_area_px > 1 && !res.labels.empty()) {
    std::vector<uint32_t> marks(res.labels.total(), 0u);
    uint32_t stamp = 0;
    for (int pass = 0; pass < max_iters; ++pass) {
      const int merged = merge_pass(res.labels, k, min_area_px, marks, stamp);
      if (merged < 0) break;
      res.merged_per_pass.push_back(merged);
      if (merged == 0) break;
    }
  }
  res.comp_map = label_components(res.labels);
  return res;
}

std::vector<Region> region_centroids(const cv::Mat& /*comp_map*/, const cv::Mat& labels,
                                     int min_area_px, const cv::Mat& centers_lab) {
  std::vector<Region> out;
  if (labels.empty()) return out;
  const Components comps = find_components(labels);
  const int k = tint_count(comps);
  std::vector<int64_t> counts(static_cast<size_t>(k), 0);
  std::vector<std::vector<int32_t>> kept(static_cast<size_t>(k));
  for (int c = 0; c < comps.count(); ++c) {
    counts[comps.tint[c]] += comps.area[c];
    if (comps.area[c] >= min_area_px) kept[comps.tint[c]].push_back(c);
  }
  std::vector<int> order(static_cast<size_t>(k));
  std::iota(order.begin(), order.end(), 0);
  if (!centers_lab.empty() && centers_lab.rows >= k) {
    cv::Mat lab;
    centers_lab.convertTo(lab, CV_32F);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const float la = lab.at<float>(a, 0), lb = lab.at<float>(b, 0);
      if (la != lb) return la < lb;
      return counts[a] > counts[b];
    });
  }
  const std::vector<cv::Point> points = label_points(comps);
  for (int t : order) {
    std::vector<int32_t>& list = kept[t];
    std::stable_sort(list.begin(), list.end(),
                     [&](int32_t a, int32_t b) { return comps.area[a] > comps.area[b]; });
    for (int32_t c : list) {
      Region r;
      r.region_id = static_cast<int>(out.size()) + 1;
      r.cluster = t;
      r.centroid_xy = points[c];
      r.area_px = comps.area[c];
      out.push_back(r);
    }
  }
  return out;
}

}  // namespace tessaro
