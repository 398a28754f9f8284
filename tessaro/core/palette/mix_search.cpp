// The searches of Palette: nearest paint, two-paint mix, modulator split and
// three-paint mix. The Lab triples are float; the mixes' arithmetic (projections,
// the 2×2 systems, fractions and distances) is double: in float the products of
// near-collinear triples exceed 2^24 and a small determinant rounds to zero.
#include <cmath>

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
double norm(V3 a) { return std::sqrt(dot(a, a)); }

}  // namespace

NearestPaint Palette::nearest(const Lab& target_lab) const {
  if (paints.empty()) throw InvalidArgument("palette is empty");
  const cv::Mat labs = lab_matrix();
  NearestPaint best;
  for (int k = 0; k < labs.rows; ++k) {
    const float* p = labs.ptr<float>(k);
    const float d = delta_e76(Lab{p[0], p[1], p[2]}, target_lab);
    if (best.index < 0 || d < best.dE) best = {k, static_cast<double>(d)};
  }
  return best;
}

std::optional<Mix2> Palette::best_mix2(const Lab& target_lab, double fraction_step,
                                       double min_frac) const {
  if (paints.size() < 2) return std::nullopt;
  const cv::Mat labs = lab_matrix();
  const V3 t{target_lab[0], target_lab[1], target_lab[2]};
  std::optional<Mix2> best;
  for (int i = 0; i < labs.rows; ++i) {
    const V3 pi = row(labs, i);
    for (int j = i + 1; j < labs.rows; ++j) {
      const V3 pj = row(labs, j);
      const V3 s = sub(pi, pj);
      const double d = dot(s, s);
      if (d < 1e-6) continue;
      const double f_raw = dot(sub(t, pj), s) / d;
      const double f = snap_fraction(f_raw, fraction_step, min_frac, 1.0 - min_frac);
      const V3 mix = add(scale(pi, f), scale(pj, 1.0 - f));
      const double de = norm(sub(mix, t));
      if (!best || de < best->dE) best = Mix2{i, j, f, de};
    }
  }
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
  const ModulatorSplit split = classify_modulators(chroma_threshold);
  if (split.chromatic.size() < 2 || split.modulators.empty()) return std::nullopt;
  const cv::Mat labs = lab_matrix();
  const V3 t{target_lab[0], target_lab[1], target_lab[2]};
  const size_t nc = split.chromatic.size();
  std::vector<V3> u(nc);
  std::optional<Mix3> best;
  for (int m : split.modulators) {
    const V3 pm = row(labs, m);
    const V3 b = sub(t, pm);
    for (size_t k = 0; k < nc; ++k) u[k] = sub(row(labs, split.chromatic[k]), pm);
    for (size_t ii = 0; ii + 1 < nc; ++ii) {
      const V3 ui = u[ii];
      const double uu = dot(ui, ui), ub = dot(ui, b);
      for (size_t jj = ii + 1; jj < nc; ++jj) {
        const V3 uj = u[jj];
        const double vv = dot(uj, uj), uv = dot(ui, uj), vb = dot(uj, b);
        const double det = uu * vv - uv * uv;
        if (!(std::fabs(det) > 1e-6)) continue;
        const double a = (vv * ub - uv * vb) / det;
        const double c = (uu * vb - uv * ub) / det;
        const double g_raw = 1.0 - a - c;
        const double t_raw = std::fabs(a + c) < 1e-6 ? a : a / (a + c);
        const double ts =
            snap_fraction(t_raw, fraction_step, min_chromatic_frac, 1.0 - min_chromatic_frac);
        const double g = snap_fraction(g_raw, fraction_step, 0.0, max_modulator_frac);
        const double fi = (1.0 - g) * ts, fj = (1.0 - g) * (1.0 - ts);
        const V3 r = sub(add(scale(ui, fi), scale(uj, fj)), b);
        const double de = norm(r);
        if (!best || de < best->dE) {
          best = Mix3{split.chromatic[ii], split.chromatic[jj], ts, m, g, de};
        }
      }
    }
  }
  return best;
}

}  // namespace tessaro
