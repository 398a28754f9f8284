// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colorize/tint_choice.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "tessaro/core/colorize/quantize.h"
#include "tessaro/core/errors.h"

namespace tessaro {

namespace {

// Neighbouring pixels closer than this (CIE ΔE76) belong to one patch.
constexpr double JOIN_DELTA_E = 8.0;
// The picture is looked at in at most about this many pixels, and in at
// least enough for the brush's disc to be 3 pixels across, up to the cap.
constexpr double WORK_PIXELS = 300000.0, WORK_PIXELS_CAP = 1200000.0, WORK_BRUSH_PX = 3.0;
// A given tint must bring the worst patch at least this much nearer.
constexpr double MIN_GAIN_DELTA_E = 0.5;
// Removal candidates tried in full, cheapest first.
constexpr int CANDIDATES = 4;
// k-means steps after a tint is taken.
constexpr int LLOYD_STEPS = 2;

constexpr float L_SCALE = 100.0f / 255.0f;

inline float cie_sq(const float* a, const float* b) {
  const float dl = (a[0] - b[0]) * L_SCALE, da = a[1] - b[1], db = a[2] - b[2];
  return dl * dl + da * da + db * db;
}

// The picture in 8-bit Lab encoding as floats, at the working scale.
struct WorkImage {
  cv::Mat lab;  // CV_32FC3
  double scale = 1.0;
  double radius_px = 1.0;  // the brush disc's radius at the working scale
};

WorkImage work_image(const cv::Mat& img, double brush_px) {
  const int ch = img.channels();
  if (img.depth() != CV_8U || (ch != 1 && ch != 3 && ch != 4) || img.dims != 2 || img.empty()) {
    throw InvalidArgument("image must have 8-bit samples with 1, 3 or 4 channels");
  }
  WorkImage w;
  const double n = static_cast<double>(img.total());
  double s = std::min(1.0, std::sqrt(WORK_PIXELS / n));
  if (brush_px * s < WORK_BRUSH_PX) s = std::min(1.0, WORK_BRUSH_PX / std::max(brush_px, 1e-6));
  s = std::min(s, std::sqrt(WORK_PIXELS_CAP / n));
  const cv::Mat bgr = to_bgr(img);
  cv::Mat small;
  if (s < 1.0) {
    const cv::Size size(std::max(1, static_cast<int>(std::lround(img.cols * s))),
                        std::max(1, static_cast<int>(std::lround(img.rows * s))));
    cv::resize(bgr, small, size, 0, 0, cv::INTER_AREA);
    s = static_cast<double>(size.height) / img.rows;
  } else {
    small = bgr;
    s = 1.0;
  }
  cv::Mat lab8;
  cv::cvtColor(small, lab8, cv::COLOR_BGR2Lab);
  lab8.convertTo(w.lab, CV_32FC3);
  w.scale = s;
  w.radius_px = std::max(1.0, brush_px * s / 2.0);
  return w;
}

struct Evaluation {
  ServedPatch worst;                // at the working scale
  std::vector<double> count, loss;  // per tint: pixels, and what losing it costs
  std::vector<double> sum;          // per tint: the sums of L, a, b of its pixels
};

// Union-find over pixel indices.
int find_root(std::vector<int>& parent, int i) {
  while (parent[static_cast<size_t>(i)] != i) {
    parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    i = parent[static_cast<size_t>(i)];
  }
  return i;
}

void join(std::vector<int>& parent, int a, int b) {
  a = find_root(parent, a);
  b = find_root(parent, b);
  if (a == b) return;
  // The lower index becomes the root, so the result does not depend on order.
  if (a < b) {
    parent[static_cast<size_t>(b)] = a;
  } else {
    parent[static_cast<size_t>(a)] = b;
  }
}

Evaluation evaluate(const WorkImage& w, const cv::Mat& centers, double far_delta_e,
                    const WorkControl& work) {
  const int k = centers.rows;
  const int rows = w.lab.rows, cols = w.lab.cols;
  const int n = rows * cols;
  Evaluation ev;
  ev.count.assign(static_cast<size_t>(k), 0.0);
  ev.loss.assign(static_cast<size_t>(k), 0.0);
  ev.sum.assign(static_cast<size_t>(3 * k), 0.0);
  std::vector<uint8_t> far(static_cast<size_t>(n), 0);
  const float far_sq = static_cast<float>(far_delta_e * far_delta_e);
  for (int y = 0; y < rows; ++y) {
    const float* px = w.lab.ptr<float>(y);
    for (int x = 0; x < cols; ++x, px += 3) {
      // Nearest by the labelling's own distance (the encoding's), lowest
      // index on equal distances; second nearest for the cost of a loss.
      int best = 0, second = -1;
      float best_d = 0.0f, second_d = 0.0f;
      for (int c = 0; c < k; ++c) {
        const float* ctr = centers.ptr<float>(c);
        const float d0 = px[0] - ctr[0], d1 = px[1] - ctr[1], d2 = px[2] - ctr[2];
        const float d = d0 * d0 + d1 * d1 + d2 * d2;
        if (c == 0 || d < best_d) {
          second = c == 0 ? -1 : best;
          second_d = best_d;
          best = c;
          best_d = d;
        } else if (second < 0 || d < second_d) {
          second = c;
          second_d = d;
        }
      }
      const float e = cie_sq(px, centers.ptr<float>(best));
      ev.count[static_cast<size_t>(best)] += 1.0;
      for (int ch = 0; ch < 3; ++ch) ev.sum[static_cast<size_t>(3 * best + ch)] += px[ch];
      if (second >= 0) {
        ev.loss[static_cast<size_t>(best)] +=
            std::sqrt(cie_sq(px, centers.ptr<float>(second))) - std::sqrt(e);
      }
      far[static_cast<size_t>(y * cols + x)] = e > far_sq ? 1 : 0;
    }
  }
  work.check("colour run cancelled");

  // Patches: far pixels joined to far 4-neighbours of like colour.
  const float join_sq = static_cast<float>(JOIN_DELTA_E * JOIN_DELTA_E);
  std::vector<int> parent(static_cast<size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  for (int y = 0; y < rows; ++y) {
    const float* px = w.lab.ptr<float>(y);
    for (int x = 0; x < cols; ++x) {
      const int i = y * cols + x;
      if (!far[static_cast<size_t>(i)]) continue;
      if (x + 1 < cols && far[static_cast<size_t>(i + 1)] &&
          cie_sq(px + 3 * x, px + 3 * (x + 1)) < join_sq) {
        join(parent, i, i + 1);
      }
      if (y + 1 < rows && far[static_cast<size_t>(i + cols)] &&
          cie_sq(px + 3 * x, w.lab.ptr<float>(y + 1) + 3 * x) < join_sq) {
        join(parent, i, i + cols);
      }
    }
  }
  // Each patch's size and box, by its root (the patch's first pixel).
  struct Box {
    int count = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  std::vector<int> patch_of(static_cast<size_t>(n), -1);
  std::vector<Box> boxes;
  for (int i = 0; i < n; ++i) {
    if (!far[static_cast<size_t>(i)]) continue;
    const int r = find_root(parent, i);
    int& id = patch_of[static_cast<size_t>(r)];
    if (r == i) {
      id = static_cast<int>(boxes.size());
      boxes.push_back({0, i % cols, i / cols, i % cols, i / cols});
    }
    patch_of[static_cast<size_t>(i)] = patch_of[static_cast<size_t>(r)];
    Box& b = boxes[static_cast<size_t>(patch_of[static_cast<size_t>(i)])];
    ++b.count;
    b.x0 = std::min(b.x0, i % cols);
    b.x1 = std::max(b.x1, i % cols);
    b.y1 = i / cols;
  }
  const double disc_px = CV_PI * w.radius_px * w.radius_px;
  const float need = static_cast<float>(w.radius_px);
  for (size_t id = 0; id < boxes.size(); ++id) {
    const Box& b = boxes[id];
    if (b.count < disc_px) continue;
    // Where the disc fits: the distance to the nearest pixel outside the
    // patch (the picture's edge counting as outside) of at least its radius.
    const int bw = b.x1 - b.x0 + 1, bh = b.y1 - b.y0 + 1;
    cv::Mat mask = cv::Mat::zeros(bh + 2, bw + 2, CV_8U);
    for (int y = 0; y < bh; ++y) {
      uint8_t* m = mask.ptr<uint8_t>(y + 1) + 1;
      const int* p = patch_of.data() + static_cast<size_t>((b.y0 + y) * cols + b.x0);
      for (int x = 0; x < bw; ++x) m[x] = p[x] == static_cast<int>(id) ? 255 : 0;
    }
    cv::Mat dist;
    cv::distanceTransform(mask, dist, cv::DIST_L2, cv::DIST_MASK_3);
    double sum[3] = {0.0, 0.0, 0.0};
    int core = 0;
    cv::Point at;
    for (int y = 0; y < bh; ++y) {
      const float* d = dist.ptr<float>(y + 1) + 1;
      const float* px = w.lab.ptr<float>(b.y0 + y) + 3 * b.x0;
      for (int x = 0; x < bw; ++x) {
        if (d[x] < need) continue;
        if (core == 0) at = cv::Point(b.x0 + x, b.y0 + y);
        ++core;
        for (int c = 0; c < 3; ++c) sum[c] += px[3 * x + c];
      }
    }
    if (core == 0) continue;
    const cv::Vec3f mean(static_cast<float>(sum[0] / core), static_cast<float>(sum[1] / core),
                         static_cast<float>(sum[2] / core));
    float nearest = -1.0f;
    for (int c = 0; c < k; ++c) {
      const float d = cie_sq(&mean[0], centers.ptr<float>(c));
      if (nearest < 0.0f || d < nearest) nearest = d;
    }
    const double de = std::sqrt(static_cast<double>(nearest));
    ServedPatch& worst = ev.worst;
    if (!worst.found || de > worst.delta_e || (de == worst.delta_e && core > worst.core_px)) {
      worst.found = true;
      worst.delta_e = de;
      worst.lab = mean;
      worst.core_px = core;
      worst.at = at;
    }
  }
  return ev;
}

double worst_of(const Evaluation& ev) { return ev.worst.found ? ev.worst.delta_e : 0.0; }

}  // namespace

double cie_delta_e(const float* lab_a, const float* lab_b) {
  return std::sqrt(static_cast<double>(cie_sq(lab_a, lab_b)));
}

ServedPatch worst_served_patch(const cv::Mat& img, const cv::Mat& centers_lab, double brush_px,
                               double far_delta_e) {
  const WorkImage w = work_image(img, brush_px);
  cv::Mat centers;
  centers_lab.convertTo(centers, CV_32F);
  ServedPatch p = evaluate(w, centers, far_delta_e, WorkControl{}).worst;
  p.core_px = static_cast<int>(std::lround(p.core_px / (w.scale * w.scale)));
  p.at = cv::Point(static_cast<int>(p.at.x / w.scale), static_cast<int>(p.at.y / w.scale));
  return p;
}

cv::Mat choose_tints(const cv::Mat& img, const cv::Mat& centers_lab, const TintChoiceParams& p,
                     const WorkControl& work) {
  cv::Mat centers;
  centers_lab.convertTo(centers, CV_32F);
  centers = centers.clone();
  const int k = centers.rows;
  if (k < 2 || p.n_fixed >= k) return centers;
  const WorkImage w = work_image(img, p.brush_px);
  // Patches are looked for among pixels half the goal away from their tint,
  // so a patch whose mean lies beyond the goal is found whole.
  const double far_de = p.target_delta_e / 2.0;
  // Tints that may not be taken: the pinned ones and those given to a patch.
  std::vector<bool> kept(static_cast<size_t>(k), false);
  for (int c = 0; c < std::max(0, p.n_fixed); ++c) kept[static_cast<size_t>(c)] = true;

  Evaluation ev = evaluate(w, centers, far_de, work);
  for (int round = 0; round < k; ++round) {
    work.report(static_cast<double>(round) / k);
    const double now = worst_of(ev);
    if (now <= p.target_delta_e) break;
    const cv::Vec3f patch = ev.worst.lab;

    struct Candidate {
      cv::Mat centers;
      int slot;
      bool merge;
    };
    std::vector<Candidate> candidates;
    // Two tints a painter can't tell apart become one, and the patch takes
    // the slot that frees.
    double closest = -1.0;
    int ci = -1, cj = -1;
    for (int i = 0; i < k; ++i) {
      for (int j = i + 1; j < k; ++j) {
        if (kept[static_cast<size_t>(i)] && kept[static_cast<size_t>(j)]) continue;
        const double d = cie_delta_e(centers.ptr<float>(i), centers.ptr<float>(j));
        if (closest < 0.0 || d < closest) {
          closest = d;
          ci = i;
          cj = j;
        }
      }
    }
    if (ci >= 0 && closest < p.indistinct_delta_e) {
      // The pinned or given one stays as it is; otherwise the two meet at
      // their pixel-weighted mean in the lower slot.
      int stay = ci, go = cj;
      if (kept[static_cast<size_t>(cj)]) std::swap(stay, go);
      cv::Mat c = centers.clone();
      if (!kept[static_cast<size_t>(stay)]) {
        const double a = ev.count[static_cast<size_t>(stay)], b = ev.count[static_cast<size_t>(go)];
        const double wa = a + b > 0.0 ? a / (a + b) : 0.5;
        for (int ch = 0; ch < 3; ++ch) {
          c.at<float>(stay, ch) = static_cast<float>(wa * centers.at<float>(stay, ch) +
                                                     (1.0 - wa) * centers.at<float>(go, ch));
        }
      }
      for (int ch = 0; ch < 3; ++ch) c.at<float>(go, ch) = patch[ch];
      candidates.push_back({c, go, true});
    }
    // Otherwise a tint whose pixels lose least when they go to their next
    // nearest tint.
    std::vector<int> order;
    for (int c = 0; c < k; ++c) {
      if (!kept[static_cast<size_t>(c)]) order.push_back(c);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return ev.loss[static_cast<size_t>(a)] < ev.loss[static_cast<size_t>(b)];
    });
    for (size_t i = 0; i < order.size() && i < static_cast<size_t>(CANDIDATES); ++i) {
      cv::Mat c = centers.clone();
      for (int ch = 0; ch < 3; ++ch) c.at<float>(order[i], ch) = patch[ch];
      candidates.push_back({c, order[i], false});
    }

    int chosen = -1;
    Evaluation chosen_ev;
    for (size_t i = 0; i < candidates.size(); ++i) {
      work.check("colour run cancelled");
      // The tints that may move follow the pixels left to them (a few
      // k-means steps on the picture), so the tint taken leaves no hole.
      cv::Mat& c = candidates[i].centers;
      Evaluation e = evaluate(w, c, far_de, work);
      for (int step = 0; step < LLOYD_STEPS; ++step) {
        for (int t = 0; t < k; ++t) {
          const double cnt = e.count[static_cast<size_t>(t)];
          if (kept[static_cast<size_t>(t)] || t == candidates[i].slot || cnt <= 0.0) continue;
          for (int ch = 0; ch < 3; ++ch) {
            c.at<float>(t, ch) = static_cast<float>(e.sum[static_cast<size_t>(3 * t + ch)] / cnt);
          }
        }
        e = evaluate(w, c, far_de, work);
      }
      const double after = worst_of(e);
      if (after > now - MIN_GAIN_DELTA_E) continue;
      if (chosen < 0 || after < worst_of(chosen_ev)) {
        chosen = static_cast<int>(i);
        chosen_ev = std::move(e);
      }
      // Merging tints that look the same is the first choice whenever it helps.
      if (candidates[i].merge) break;
    }
    if (chosen < 0) break;
    centers = candidates[static_cast<size_t>(chosen)].centers;
    kept[static_cast<size_t>(candidates[static_cast<size_t>(chosen)].slot)] = true;
    ev = std::move(chosen_ev);
  }
  work.report(1.0);
  return centers;
}

}  // namespace tessaro
