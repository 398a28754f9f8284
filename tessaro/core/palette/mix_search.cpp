// SPDX-License-Identifier: GPL-3.0-or-later
// The searches of Palette: nearest paint, two-paint mix, modulator split and
// three-paint mix. Mixes lie on a grid of fractions k / n, so a mix scaled by
// n (by n² for three paints) is a sum of the paints' Lab triples with whole
// weights. Lab triples from rgb_to_lab are whole numbers, so every product
// and sum below is a whole number far under 2^53 and exact in a double:
// raw fractions round to the grid exactly (a half step goes to the even
// neighbour), and equal distances compare equal, so ties keep the first
// candidate. Fractional targets work the same way in ordinary floating point.
#include <cmath>
#include <cstdint>
#include <numeric>
#include <opencv2/core.hpp>

#include "tessaro/core/errors.h"
#include "tessaro/core/palette/palette.h"

namespace tessaro {

namespace {

struct V3 {
  double x, y, z;
};

V3 row(const cv::Mat& m, int r) {
  const float* p = m.ptr<float>(r);
  return {p[0], p[1], p[2]};
}
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 scale(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
V3 add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Steps n of the fraction grid 0, 1/n, ..., 1.
int grid_steps(double step) {
  const double n = std::nearbyint(1.0 / step);
  if (!(n >= 1.0 && n <= 1000.0) || std::fabs(n * step - 1.0) > 1e-9) {
    throw InvalidArgument("fraction step must be 1/n for a whole n up to 1000");
  }
  return static_cast<int>(n);
}

// The grid indices inside [frac_lo, frac_hi].
int lowest_index(double frac, int n) { return static_cast<int>(std::ceil(frac * n - 1e-9)); }
int highest_index(double frac, int n) { return static_cast<int>(std::floor(frac * n + 1e-9)); }

// The raw fraction num / den on the grid: n × num / den rounded half to even,
// clipped to [lo, hi]. With whole num and den the quotient lies either on a
// half step exactly or at least 1 / (2 den) away from it, far more than its
// rounding error, so the rounding is the exact one.
int snap_index(double num, double den, int n, int lo, int hi) {
  const double k = std::nearbyint(num * n / den);
  if (!(k >= lo)) return lo;  // NaN too
  if (k > hi) return hi;
  return static_cast<int>(k);
}

bool whole(double v) { return v >= 0.0 && v < 0x1p50 && v == std::floor(v); }

}  // namespace

double ExactDistance::value() const { return std::sqrt(sq) / den; }

bool beats_by_margin(const ExactDistance& a, double margin, const ExactDistance& b) {
  // a + margin < b, both scaled to the common denominator L:
  // sqrt(x) + m < sqrt(y) with x = (L / a.den)² a.sq, y = (L / b.den)² b.sq
  // and m = margin L, which holds exactly when y - x - m² > 0 and
  // (y - x - m²)² > 4 m² x.
  const int64_t l = std::lcm<int64_t>(a.den, b.den);
  const double fa = static_cast<double>(l / a.den), fb = static_cast<double>(l / b.den);
  const double x = fa * fa * a.sq, y = fb * fb * b.sq;
  const double m = std::nearbyint(margin * l);
  if (whole(x) && whole(y) && std::fabs(margin * l - m) < 1e-9 && m >= 0.0 && m < 0x1p20) {
    const int64_t q = static_cast<int64_t>(y) - static_cast<int64_t>(x) -
                      static_cast<int64_t>(m) * static_cast<int64_t>(m);
    if (q <= 0) return false;
    if (q >= (int64_t{1} << 32)) return true;  // q² ≥ 2^64 > 4 m² x
    const uint64_t uq = static_cast<uint64_t>(q);
    return uq * uq >
           4 * static_cast<uint64_t>(m) * static_cast<uint64_t>(m) * static_cast<uint64_t>(x);
  }
  return a.value() + margin < b.value();
}

NearestPaint Palette::nearest(const Lab& target_lab) const {
  if (paints.empty()) throw InvalidArgument("palette is empty");
  const cv::Mat labs = lab_matrix();
  const V3 t{target_lab[0], target_lab[1], target_lab[2]};
  NearestPaint best;
  for (int k = 0; k < labs.rows; ++k) {
    const V3 d = sub(row(labs, k), t);
    const double sq = dot(d, d);
    if (best.index < 0 || sq < best.dist.sq) best = {k, 0.0, {sq, 1}};
  }
  best.dE = best.dist.value();
  return best;
}

std::optional<Mix2> Palette::best_mix2(const Lab& target_lab, double fraction_step,
                                       double min_frac) const {
  const int n = grid_steps(fraction_step);
  if (paints.size() < 2) return std::nullopt;
  const int lo = lowest_index(min_frac, n), hi = highest_index(1.0 - min_frac, n);
  const cv::Mat labs = lab_matrix();
  const V3 t{target_lab[0], target_lab[1], target_lab[2]};
  const V3 nt = scale(t, n);
  std::optional<Mix2> best;
  for (int i = 0; i < labs.rows; ++i) {
    const V3 pi = row(labs, i);
    for (int j = i + 1; j < labs.rows; ++j) {
      const V3 pj = row(labs, j);
      const V3 s = sub(pi, pj);
      const double d = dot(s, s);
      if (d < 1e-6) continue;
      // Projection of the target on the line through the paints: 0 at j, 1 at i.
      const int k = snap_index(dot(sub(t, pj), s), d, n, lo, hi);
      const V3 r = sub(add(scale(pi, k), scale(pj, n - k)), nt);
      const double sq = dot(r, r);
      if (!best || sq < best->dist.sq) {
        best = Mix2{i, j, static_cast<double>(k) / n, 0.0, {sq, n}};
      }
    }
  }
  if (best) best->dE = best->dist.value();
  return best;
}

ModulatorSplit Palette::classify_modulators(double chroma_threshold) const {
  ModulatorSplit split;
  if (paints.empty()) return split;
  const cv::Mat labs = lab_matrix();
  for (int k = 0; k < labs.rows; ++k) {
    const float a = labs.at<float>(k, 1) - 128.0f, b = labs.at<float>(k, 2) - 128.0f;
    const float chroma = std::sqrt(a * a + b * b);
    (chroma < chroma_threshold ? split.modulators : split.chromatic).push_back(k);
  }
  return split;
}

std::optional<Mix3> Palette::best_mix3(const Lab& target_lab, double fraction_step,
                                       double min_chromatic_frac, double max_modulator_frac,
                                       double chroma_threshold) const {
  const int n = grid_steps(fraction_step);
  const ModulatorSplit split = classify_modulators(chroma_threshold);
  if (split.chromatic.size() < 2 || split.modulators.empty()) return std::nullopt;
  const int t_lo = lowest_index(min_chromatic_frac, n);
  const int t_hi = highest_index(1.0 - min_chromatic_frac, n);
  const int g_lo = 0, g_hi = highest_index(max_modulator_frac, n);
  const cv::Mat labs = lab_matrix();
  const V3 t{target_lab[0], target_lab[1], target_lab[2]};
  const size_t nc = split.chromatic.size();
  std::vector<V3> u(nc);
  std::optional<Mix3> best;
  for (int m : split.modulators) {
    const V3 pm = row(labs, m);
    const V3 b = sub(t, pm);
    const V3 nnb = scale(b, static_cast<double>(n) * n);
    for (size_t k = 0; k < nc; ++k) u[k] = sub(row(labs, split.chromatic[k]), pm);
    for (size_t ii = 0; ii + 1 < nc; ++ii) {
      const V3 ui = u[ii];
      const double uu = dot(ui, ui), ub = dot(ui, b);
      for (size_t jj = ii + 1; jj < nc; ++jj) {
        const V3 uj = u[jj];
        const double vv = dot(uj, uj), uv = dot(ui, uj), vb = dot(uj, b);
        const double det = uu * vv - uv * uv;
        if (!(std::fabs(det) > 1e-6)) continue;
        // Least-squares fractions a = num_a / det of paint i and c = num_c /
        // det of paint j; the modulator takes 1 - a - c.
        const double num_a = vv * ub - uv * vb;
        const double num_c = uu * vb - uv * ub;
        const double sum = num_a + num_c;
        const int ts = std::fabs(sum) < 1e-6 * std::fabs(det)
                           ? snap_index(num_a, det, n, t_lo, t_hi)
                           : snap_index(num_a, sum, n, t_lo, t_hi);
        const int g = snap_index(det - sum, det, n, g_lo, g_hi);
        // n² × (f_i u_i + f_j u_j - b), the mix's offset from the target.
        const double wi = static_cast<double>(n - g) * ts;
        const double wj = static_cast<double>(n - g) * (n - ts);
        const V3 r = sub(add(scale(ui, wi), scale(uj, wj)), nnb);
        const double sq = dot(r, r);
        if (!best || sq < best->dist.sq) {
          best = Mix3{split.chromatic[ii],
                      split.chromatic[jj],
                      static_cast<double>(ts) / n,
                      m,
                      static_cast<double>(g) / n,
                      0.0,
                      {sq, n * n}};
        }
      }
    }
  }
  if (best) best->dE = best->dist.value();
  return best;
}

}  // namespace tessaro
