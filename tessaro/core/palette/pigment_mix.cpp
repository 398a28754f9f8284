// SPDX-License-Identifier: GPL-3.0-or-later
// The reflectance curve of a colour is the one of least slope: with the
// curve written as r = (tanh z + 1) / 2, which keeps every band inside
// (0, 1), it minimises the sum of squared differences of neighbouring z
// under the condition that the curve, lit by D65 and seen by the standard
// observer, gives the colour's linear sRGB. The condition's Lagrange system
// is solved by Newton's method from a flat curve.
//
// Pigments mix in K/S, the ratio of absorption to scattering of a thick
// layer (Kubelka-Munk with one constant): K/S = (1 - r)² / (2 r), the mix's
// K/S is the concentration-weighted sum, and r = 1 + K/S - sqrt(K/S² + 2 K/S).
#include "tessaro/core/palette/pigment_mix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <thread>
#include <utility>

#include "tessaro/core/errors.h"
#include "tessaro/core/palette/palette.h"
#include "tessaro/core/platform/system.h"

namespace tessaro {

namespace {

constexpr int N = SPECTRAL_BANDS;

// CIE 1931 2° standard observer colour-matching functions x̄, ȳ, z̄ and the
// relative spectral power of CIE standard illuminant D65, 380-730 nm in
// 10 nm steps, as published by the CIE (CIE 015:2018 "Colorimetry", the
// tables of ISO/CIE 11664-1 and 11664-2).
constexpr double CMF[N][3] = {
    {0.001368, 0.000039, 0.006450}, {0.004243, 0.000120, 0.020050}, {0.014310, 0.000396, 0.067850},
    {0.043510, 0.001210, 0.207400}, {0.134380, 0.004000, 0.645600}, {0.283900, 0.011600, 1.385600},
    {0.348280, 0.023000, 1.747060}, {0.336200, 0.038000, 1.772110}, {0.290800, 0.060000, 1.669200},
    {0.195360, 0.090980, 1.287640}, {0.095640, 0.139020, 0.812950}, {0.032010, 0.208020, 0.465180},
    {0.004900, 0.323000, 0.272000}, {0.009300, 0.503000, 0.158200}, {0.063270, 0.710000, 0.078250},
    {0.165500, 0.862000, 0.042160}, {0.290400, 0.954000, 0.020300}, {0.433450, 0.994950, 0.008750},
    {0.594500, 0.995000, 0.003900}, {0.762100, 0.952000, 0.002100}, {0.916300, 0.870000, 0.001650},
    {1.026300, 0.757000, 0.001100}, {1.062200, 0.631000, 0.000800}, {1.002600, 0.503000, 0.000340},
    {0.854450, 0.381000, 0.000190}, {0.642400, 0.265000, 0.000050}, {0.447900, 0.175000, 0.000020},
    {0.283500, 0.107000, 0.000000}, {0.164900, 0.061000, 0.000000}, {0.087400, 0.032000, 0.000000},
    {0.046770, 0.017000, 0.000000}, {0.022700, 0.008210, 0.000000}, {0.011359, 0.004102, 0.000000},
    {0.005790, 0.002091, 0.000000}, {0.002899, 0.001047, 0.000000}, {0.001440, 0.000520, 0.000000},
};
constexpr double D65[N] = {
    49.9755, 54.6482, 82.7549, 91.486,  93.4318, 86.6823, 104.865, 117.008, 117.812,
    114.861, 115.923, 108.811, 109.354, 107.802, 104.790, 107.689, 104.405, 104.046,
    100.000, 96.3342, 95.788,  88.6856, 90.0062, 89.5991, 87.6987, 83.2886, 83.6992,
    80.0268, 80.2146, 82.2778, 78.2842, 69.7213, 71.6091, 74.349,  61.604,  69.8856,
};

// XYZ (D65) to linear sRGB, IEC 61966-2-1.
constexpr double XYZ_TO_RGB[3][3] = {{3.2404542, -1.5371385, -0.4985314},
                                     {-0.9692660, 1.8760108, 0.0415560},
                                     {0.0556434, -0.2040259, 1.0572252}};

// Linear sRGB of a curve: rgb = T r. Each row is normalised to sum 1, so a
// flat curve of value v gives the grey (v, v, v) exactly.
struct Observer {
  double t[3][N];
  float tf[3][N];
  Observer() {
    double norm = 0.0;
    for (int k = 0; k < N; ++k) norm += CMF[k][1] * D65[k];
    for (int c = 0; c < 3; ++c) {
      double sum = 0.0;
      for (int k = 0; k < N; ++k) {
        double v = 0.0;
        for (int x = 0; x < 3; ++x) v += XYZ_TO_RGB[c][x] * CMF[k][x] * D65[k];
        t[c][k] = v / norm;
        sum += t[c][k];
      }
      for (int k = 0; k < N; ++k) {
        t[c][k] /= sum;
        tf[c][k] = static_cast<float>(t[c][k]);
      }
    }
  }
};

const Observer& observer() {
  static const Observer o;
  return o;
}

double srgb_to_linear(int v8) {
  const double v = v8 / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linear_to_srgb(double v) {
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// The Lab encoding of color_space.h from linear sRGB, with the white point
// and the matrix OpenCV's conversion uses, so a paint's own colour comes out
// as rgb_to_lab gives it (within its rounding to whole numbers).
// Cube root of t > 0 to float precision: a first guess from the exponent's
// bits, then Newton steps; a few times faster than std::cbrt, which the
// searches would otherwise spend most of their time in.
float cube_root(float t) {
  uint32_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  bits = bits / 3 + 0x2a5137a0u;
  float y;
  std::memcpy(&y, &bits, sizeof y);
  for (int k = 0; k < 3; ++k) y = (2.0f * y + t / (y * y)) * (1.0f / 3.0f);
  return y;
}

float lab_f(float t) { return t > 0.008856f ? cube_root(t) : 7.787f * t + 16.0f / 116.0f; }

Lab lab_of_linear(float r, float g, float b) {
  const float x = (0.412453f * r + 0.357580f * g + 0.180423f * b) / 0.950456f;
  const float y = 0.212671f * r + 0.715160f * g + 0.072169f * b;
  const float z = (0.019334f * r + 0.119193f * g + 0.950227f * b) / 1.088754f;
  const float fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
  const float l = y > 0.008856f ? 116.0f * fy - 16.0f : 903.3f * y;
  return {l * 255.0f / 100.0f, 500.0f * (fx - fy) + 128.0f, 200.0f * (fy - fz) + 128.0f};
}

// Solves the n x n system a x = b in place (partial pivoting); false when
// singular.
bool solve(std::vector<double>& a, std::vector<double>& b, int n) {
  for (int col = 0; col < n; ++col) {
    int piv = col;
    for (int r = col + 1; r < n; ++r) {
      if (std::fabs(a[r * n + col]) > std::fabs(a[piv * n + col])) piv = r;
    }
    if (!(std::fabs(a[piv * n + col]) > 1e-300)) return false;
    if (piv != col) {
      for (int c = 0; c < n; ++c) std::swap(a[col * n + c], a[piv * n + c]);
      std::swap(b[col], b[piv]);
    }
    for (int r = col + 1; r < n; ++r) {
      const double f = a[r * n + col] / a[col * n + col];
      if (f == 0.0) continue;
      for (int c = col; c < n; ++c) a[r * n + c] -= f * a[col * n + c];
      b[r] -= f * b[col];
    }
  }
  for (int r = n - 1; r >= 0; --r) {
    double v = b[r];
    for (int c = r + 1; c < n; ++c) v -= a[r * n + c] * b[c];
    b[r] = v / a[r * n + r];
  }
  return true;
}

// The band values no paint goes beyond: 0.01 % of light is always reflected
// and always absorbed.
constexpr double LIMIT = 1e-4;

double ks_of(double r) { return (1.0 - r) * (1.0 - r) / (2.0 * r); }

float reflectance_from_ks(float ks) { return 1.0f + ks - std::sqrt(ks * ks + 2.0f * ks); }

// The whole-part splits of a recipe in lowest terms, fewer parts in all first.
struct Split2 {
  int a, b;
};
struct Split3 {
  int a, b, c;
};

const std::vector<Split2>& splits2() {
  static const std::vector<Split2> s = [] {
    std::vector<Split2> out;
    for (int total = 2; total <= MAX_RECIPE_PARTS; ++total) {
      for (int a = total - 1; a >= 1; --a) {
        if (std::gcd(a, total - a) == 1) out.push_back({a, total - a});
      }
    }
    return out;
  }();
  return s;
}

std::vector<Split3> splits3(double max_modulator_share) {
  std::vector<Split3> out;
  for (int total = 3; total <= MAX_RECIPE_PARTS; ++total) {
    for (int c = 1; c <= total - 2; ++c) {
      if (c > max_modulator_share * total + 1e-9) break;
      for (int a = total - c - 1; a >= 1; --a) {
        const int b = total - c - a;
        if (std::gcd(std::gcd(a, b), c) == 1) out.push_back({a, b, c});
      }
    }
  }
  return out;
}

// Linear sRGB of a K/S curve. Written band by band in plain loops so the
// compiler can work on several bands at once.
inline __attribute__((always_inline)) std::array<float, 3> linear_of_ks(const float* ks) {
  const Observer& o = observer();
  alignas(16) float r[N];
  for (int k = 0; k < N; ++k) r[k] = reflectance_from_ks(ks[k]);
  std::array<float, 3> out;
  for (int c = 0; c < 3; ++c) {
    float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < N; k += 4) {
      for (int l = 0; l < 4; ++l) acc[l] += o.tf[c][k + l] * r[k + l];
    }
    out[c] = (acc[0] + acc[1]) + (acc[2] + acc[3]);
  }
  return out;
}

// Linear sRGB of the K/S curve pair + share * paint, the mix of a pair's
// share and a modulator's. The same operations band by band on every
// processor, so the same values, also where wider vectors do them.
inline __attribute__((always_inline)) std::array<float, 3> linear_of_mix_body(const float* pair,
                                                                              float share,
                                                                              const float* paint) {
  alignas(32) float ks[N];
  for (int k = 0; k < N; ++k) ks[k] = pair[k] + share * paint[k];
  return linear_of_ks(ks);
}
std::array<float, 3> linear_of_mix_plain(const float* pair, float share, const float* paint) {
  return linear_of_mix_body(pair, share, paint);
}
using LinearOfMix = std::array<float, 3> (*)(const float*, float, const float*);
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) std::array<float, 3> linear_of_mix_avx2(const float* pair,
                                                                        float share,
                                                                        const float* paint) {
  return linear_of_mix_body(pair, share, paint);
}
LinearOfMix linear_of_mix_for_cpu() {
  return __builtin_cpu_supports("avx2") ? linear_of_mix_avx2 : linear_of_mix_plain;
}
#else
LinearOfMix linear_of_mix_for_cpu() { return linear_of_mix_plain; }
#endif

// Keeps, per target, the mix of the smallest distance, of equal distances
// the one of the lowest rank (its place in the order the recipes are meant
// to be tried in, so a search may visit them in any order; mixes offered
// with equal ranks keep the first). The targets are held band by band, so
// the distances of one mix to all of them are computed together.
class Best {
 public:
  explicit Best(const std::vector<Lab>& targets)
      : n_(targets.size()),
        l_(n_),
        a_(n_),
        b_(n_),
        d_(n_),
        sq_(n_),
        y_lo_(n_, -1.0f),
        y_hi_(n_, 2.0f),
        ranks_(n_, 0),
        recipes_(n_) {
    for (size_t t = 0; t < n_; ++t) {
      l_[t] = targets[t][0];
      a_[t] = targets[t][1];
      b_[t] = targets[t][2];
    }
  }

  // Whether a mix of linear sRGB lin can come closer to some target than
  // its best so far: never when its lightness alone differs by more, since
  // the distance is at least that. Lightness grows with luminance, so the
  // test is on the luminance, without a cube root.
  bool may_improve(const std::array<float, 3>& lin) const {
    const float y = 0.212671f * lin[0] + 0.715160f * lin[1] + 0.072169f * lin[2];
    const float* lo = y_lo_.data();
    const float* hi = y_hi_.data();
    for (size_t t = 0; t < n_; ++t) {
      if (y >= lo[t] && y <= hi[t]) return true;
    }
    return false;
  }

  void offer(const Lab& lab, const PartsRecipe& r, uint64_t rank = 0) {
    for (size_t t = 0; t < n_; ++t) {
      const float d0 = lab[0] - l_[t], d1 = lab[1] - a_[t], d2 = lab[2] - b_[t];
      d_[t] = d0 * d0 + d1 * d1 + d2 * d2;
    }
    for (size_t t = 0; t < n_; ++t) {
      // Mostly farther than the best: one comparison.
      if (!(d_[t] <= sq_[t]) && recipes_[t]) continue;
      if (!recipes_[t] || d_[t] < sq_[t] || rank < ranks_[t]) take(t, d_[t], r, rank);
    }
  }

  // Takes the bests of another part of the search.
  void merge(const Best& other) {
    for (size_t t = 0; t < n_; ++t) {
      if (other.recipes_[t] && (!recipes_[t] || other.sq_[t] < sq_[t] ||
                                (other.sq_[t] == sq_[t] && other.ranks_[t] < ranks_[t]))) {
        take(t, other.sq_[t], *other.recipes_[t], other.ranks_[t]);
      }
    }
  }

  std::vector<std::optional<PartsRecipe>> finish() {
    for (size_t t = 0; t < n_; ++t) {
      if (recipes_[t]) recipes_[t]->dE = std::sqrt(static_cast<double>(sq_[t]));
    }
    return std::move(recipes_);
  }

 private:
  // Luminance of a lightness in the 8-bit encoding, the inverse of
  // lightness_of; 0 below black.
  static float luminance_of(float l8) {
    const float l = l8 * 100.0f / 255.0f;
    if (l <= 0.0f) return 0.0f;
    if (l <= 903.3f * 0.008856f) return l / 903.3f;
    const float f = (l + 16.0f) / 116.0f;
    return f * f * f;
  }

  void take(size_t t, float sq, const PartsRecipe& r, uint64_t rank) {
    sq_[t] = sq;
    ranks_[t] = rank;
    recipes_[t] = r;
    // The luminances whose lightness is within the distance, widened a
    // little for the rounding of both conversions.
    const float d = std::sqrt(sq);
    y_lo_[t] = luminance_of(l_[t] - d) * (1.0f - 1e-4f) - 1e-6f;
    y_hi_[t] = luminance_of(l_[t] + d) * (1.0f + 1e-4f) + 1e-6f;
  }

  size_t n_;
  std::vector<float> l_, a_, b_, d_, sq_;
  std::vector<float> y_lo_, y_hi_;  // luminances that may still come closer
  std::vector<uint64_t> ranks_;
  std::vector<std::optional<PartsRecipe>> recipes_;
};

}  // namespace

Reflectance reflectance_of(const Rgb& rgb) {
  for (int c : rgb) {
    if (c < 0 || c > 255) throw InvalidArgument("rgb component out of range 0-255");
  }
  const Observer& o = observer();
  double target[3];
  for (int c = 0; c < 3; ++c) target[c] = std::clamp(srgb_to_linear(rgb[c]), LIMIT, 1.0 - LIMIT);
  Reflectance r;
  if (target[0] == target[1] && target[1] == target[2]) {
    r.fill(target[0]);  // a grey: the flat curve, exactly
    return r;
  }
  // Unknowns: z (N bands) and the three multipliers.
  constexpr int M = N + 3;
  std::vector<double> z(N, 0.0), lambda(3, 0.0);
  for (int iter = 0; iter < 100; ++iter) {
    double t[N], rho[N], d1[N], d2[N];
    for (int k = 0; k < N; ++k) {
      t[k] = std::tanh(z[k]);
      rho[k] = (t[k] + 1.0) / 2.0;
      d1[k] = (1.0 - t[k] * t[k]) / 2.0;  // d rho / dz
      d2[k] = -2.0 * d1[k] * t[k];        // d² rho / dz²
    }
    std::vector<double> f(M, 0.0), jac(M * M, 0.0);
    double resid = 0.0;
    for (int c = 0; c < 3; ++c) {
      double v = -target[c];
      for (int k = 0; k < N; ++k) v += o.t[c][k] * rho[k];
      f[N + c] = v;
      resid = std::max(resid, std::fabs(v));
    }
    if (resid < 1e-12 && iter > 0) break;
    for (int k = 0; k < N; ++k) {
      // Gradient of half the squared slope: (D z)_k.
      double dz = 0.0;
      if (k > 0) dz += z[k] - z[k - 1];
      if (k + 1 < N) dz += z[k] - z[k + 1];
      double tl = 0.0;
      for (int c = 0; c < 3; ++c) tl += o.t[c][k] * lambda[c];
      f[k] = dz + d1[k] * tl;
      jac[k * M + k] = (k > 0 ? 1.0 : 0.0) + (k + 1 < N ? 1.0 : 0.0) + d2[k] * tl;
      if (k > 0) jac[k * M + k - 1] = -1.0;
      if (k + 1 < N) jac[k * M + k + 1] = -1.0;
      for (int c = 0; c < 3; ++c) {
        jac[k * M + N + c] = d1[k] * o.t[c][k];
        jac[(N + c) * M + k] = d1[k] * o.t[c][k];
      }
    }
    for (double& v : f) v = -v;
    if (!solve(jac, f, M)) break;
    // Damped: a band moves at most 1 in z per step, so a colour near the
    // edge of what paint can show does not overshoot.
    double biggest = 0.0;
    for (int k = 0; k < N; ++k) biggest = std::max(biggest, std::fabs(f[k]));
    const double s = biggest > 1.0 ? 1.0 / biggest : 1.0;
    for (int k = 0; k < N; ++k) z[k] += s * f[k];
    for (int c = 0; c < 3; ++c) lambda[c] += s * f[N + c];
  }
  for (int k = 0; k < N; ++k) r[k] = std::clamp((std::tanh(z[k]) + 1.0) / 2.0, LIMIT, 1.0 - LIMIT);
  return r;
}

std::array<double, 3> reflectance_linear_rgb(const Reflectance& r) {
  const Observer& o = observer();
  std::array<double, 3> out{};
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < N; ++k) out[c] += o.t[c][k] * r[k];
  }
  return out;
}

MixedColour mixed_colour_of_linear(const std::array<double, 3>& linear) {
  MixedColour m;
  for (int c = 0; c < 3; ++c) {
    const double v = std::clamp(linear[c], 0.0, 1.0);
    m.rgb[c] = static_cast<int>(std::nearbyint(linear_to_srgb(v) * 255.0));
  }
  // Lab of the colour as mixed, also where it lies outside what a screen shows.
  m.lab = lab_of_linear(static_cast<float>(linear[0]), static_cast<float>(linear[1]),
                        static_cast<float>(linear[2]));
  return m;
}

MixedColour mix_paints(const std::vector<Rgb>& colours, const std::vector<double>& shares) {
  const double sum = std::accumulate(shares.begin(), shares.end(), 0.0,
                                     [](double a, double s) { return a + std::max(0.0, s); });
  if (colours.empty() || colours.size() != shares.size() || !(sum > 0.0)) {
    throw InvalidArgument("mix of no paint");
  }
  std::array<double, N> ks{};
  for (size_t p = 0; p < colours.size(); ++p) {
    const Reflectance r = reflectance_of(colours[p]);
    const double w = std::max(0.0, shares[p]) / sum;
    for (int k = 0; k < N; ++k) ks[k] += w * ks_of(r[k]);
  }
  Reflectance mixed;
  for (int k = 0; k < N; ++k) mixed[k] = 1.0 + ks[k] - std::sqrt(ks[k] * ks[k] + 2.0 * ks[k]);
  return mixed_colour_of_linear(reflectance_linear_rgb(mixed));
}

PigmentPalette::PigmentPalette(const Palette& palette) {
  for (const AcrylicPaint& p : palette.paints) {
    const Reflectance r = reflectance_of(p.rgb);
    Curve c;
    for (int k = 0; k < N; ++k) c.ks[k] = static_cast<float>(ks_of(r[k]));
    curves_.push_back(c);
    labs_.push_back(p.lab());
  }
  const ModulatorSplit split = palette.classify_modulators();
  chromatic_ = split.chromatic;
  modulators_ = split.modulators;
}

MixedColour PigmentPalette::mix(const std::vector<int>& paints,
                                const std::vector<int>& parts) const {
  int total = 0;
  for (int p : parts) total += std::max(0, p);
  if (paints.empty() || paints.size() != parts.size() || total == 0) {
    throw InvalidArgument("mix of no paint");
  }
  std::array<double, N> ks{};
  for (size_t p = 0; p < paints.size(); ++p) {
    const Curve& c = curves_.at(static_cast<size_t>(paints[p]));
    const double w = std::max(0, parts[p]) / static_cast<double>(total);
    for (int k = 0; k < N; ++k) ks[k] += w * c.ks[k];
  }
  Reflectance r;
  for (int k = 0; k < N; ++k) r[k] = 1.0 + ks[k] - std::sqrt(ks[k] * ks[k] + 2.0 * ks[k]);
  return mixed_colour_of_linear(reflectance_linear_rgb(r));
}

std::vector<std::optional<PartsRecipe>> PigmentPalette::best_two(const std::vector<Lab>& targets,
                                                                 const WorkControl& work) const {
  Best best(targets);
  const int n = static_cast<int>(curves_.size());
  alignas(16) float ks[N];
  for (int i = 0; i < n; ++i) {
    work.check("colour run cancelled");
    for (int j = i + 1; j < n; ++j) {
      if (labs_[i] == labs_[j]) continue;
      const float* ki = curves_[i].ks.data();
      const float* kj = curves_[j].ks.data();
      for (const Split2& s : splits2()) {
        const float wi = static_cast<float>(s.a) / (s.a + s.b);
        const float wj = static_cast<float>(s.b) / (s.a + s.b);
        for (int k = 0; k < N; ++k) ks[k] = wi * ki[k] + wj * kj[k];
        const std::array<float, 3> lin = linear_of_ks(ks);
        if (!best.may_improve(lin)) continue;
        PartsRecipe r;
        r.i = i;
        r.j = j;
        r.parts_i = s.a;
        r.parts_j = s.b;
        best.offer(lab_of_linear(lin[0], lin[1], lin[2]), r);
      }
    }
  }
  auto out = best.finish();
  for (auto& r : out) {
    if (r) r->colour = mix({r->i, r->j}, {r->parts_i, r->parts_j});
  }
  return out;
}

std::vector<std::optional<PartsRecipe>> PigmentPalette::best_three(const std::vector<Lab>& targets,
                                                                   double max_modulator_share,
                                                                   const WorkControl& work) const {
  if (chromatic_.size() < 2 || modulators_.empty()) return Best(targets).finish();
  const std::vector<Split3> splits = splits3(max_modulator_share);
  // The recipes are ranked modulator first, then the chromatic paints, then
  // the split, and the best of equal distance is the first in that order.
  // They are visited pair by pair, though: the pair's share of a split's
  // K/S is the same for every modulator, so it is formed once and each
  // modulator's share added to it (the same sums in the same order, and the
  // build keeps products and sums apart, so the same values). The
  // threads take the pairs in turn, so each gets pairs of every kind.
  const size_t nc = chromatic_.size(), ns = splits.size();
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  pairs.reserve(nc * (nc - 1) / 2);
  for (uint32_t ii = 0; ii + 1 < nc; ++ii) {
    for (uint32_t jj = ii + 1; jj < nc; ++jj) pairs.emplace_back(ii, jj);
  }
  const size_t cores = work.one_thread ? 1 : static_cast<size_t>(platform::usable_cores());
  const size_t n_blocks = std::clamp<size_t>(cores, 1, std::min<size_t>(pairs.size(), 16));
  // A block that sees the flag stops; the caller throws once all have.
  std::atomic<bool> stopped{false};
  std::vector<Best> bests(n_blocks, Best(targets));
  // Every eighth pair first: the bests they give narrow the lightnesses the
  // other pairs' mixes must have to come closer, so fewer of those are
  // compared with the targets.
  constexpr size_t SAMPLE = 8;
  std::vector<size_t> order;
  order.reserve(pairs.size());
  for (size_t p = 0; p < pairs.size(); p += SAMPLE) order.push_back(p);
  const size_t sampled = order.size();
  for (size_t p = 0; p < pairs.size(); ++p) {
    if (p % SAMPLE != 0) order.push_back(p);
  }
  const LinearOfMix linear_of_mix = linear_of_mix_for_cpu();
  auto run_block = [&](size_t block, size_t begin, size_t end) {
    Best& best = bests[block];
    alignas(16) float pair_ks[N];
    for (size_t o = begin + block; o < end; o += n_blocks) {
      const size_t p = order[o];
      if (work.cancelled() || stopped.load(std::memory_order_relaxed)) {
        stopped = true;
        return;
      }
      const size_t ii = pairs[p].first, jj = pairs[p].second;
      const int i = chromatic_[ii], j = chromatic_[jj];
      const float* ki = curves_[i].ks.data();
      const float* kj = curves_[j].ks.data();
      for (size_t si = 0; si < ns; ++si) {
        const Split3& s = splits[si];
        const float total = static_cast<float>(s.a + s.b + s.c);
        const float wi = s.a / total, wj = s.b / total, wm = s.c / total;
        for (int k = 0; k < N; ++k) pair_ks[k] = wi * ki[k] + wj * kj[k];
        for (size_t mm = 0; mm < modulators_.size(); ++mm) {
          const int m = modulators_[mm];
          const std::array<float, 3> lin = linear_of_mix(pair_ks, wm, curves_[m].ks.data());
          if (!best.may_improve(lin)) continue;
          PartsRecipe r;
          r.i = i;
          r.j = j;
          r.m = m;
          r.parts_i = s.a;
          r.parts_j = s.b;
          r.parts_m = s.c;
          best.offer(lab_of_linear(lin[0], lin[1], lin[2]), r,
                     ((mm * nc + ii) * nc + jj) * ns + si);
        }
      }
    }
  };
  auto run = [&](size_t begin, size_t end) {
    std::vector<std::thread> threads;
    for (size_t b = 1; b < n_blocks; ++b) threads.emplace_back(run_block, b, begin, end);
    run_block(0, begin, end);
    for (std::thread& t : threads) t.join();
    if (stopped) throw Cancelled("colour run cancelled");
    for (size_t b = 1; b < n_blocks; ++b) bests[0].merge(bests[b]);
  };
  run(0, sampled);
  for (size_t b = 1; b < n_blocks; ++b) bests[b] = bests[0];
  run(sampled, order.size());
  auto out = bests[0].finish();
  for (auto& r : out) {
    if (r) r->colour = mix({r->i, r->j, r->m}, {r->parts_i, r->parts_j, r->parts_m});
  }
  return out;
}

}  // namespace tessaro
