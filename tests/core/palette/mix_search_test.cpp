// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "tessaro/core/colorize/match.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/palette/palette.h"

namespace tessaro {
namespace {

// A paint's index is its place in the list, which the tests rely on when they check i, j and m.
Palette palette_of(std::initializer_list<Rgb> colours) {
  Palette p;
  int k = 0;
  for (const Rgb& c : colours) p.paints.push_back({"p" + std::to_string(k++), "", "", c});
  return p;
}

Lab lerp(const Lab& a, const Lab& b, float f) {  // f of a, 1 - f of b
  return {a[0] * f + b[0] * (1 - f), a[1] * f + b[1] * (1 - f), a[2] * f + b[2] * (1 - f)};
}

// Multiples of 0.05 are not exact in double, so the quotient is compared with the nearest whole
// number within 1e-9 instead of for equality.
bool on_grid(double v) { return std::fabs(v / 0.05 - std::nearbyint(v / 0.05)) < 1e-9; }

TEST(SnapTest, RoundsHalfToEvenAndClipsInDouble) {
  struct Case {
    double x, step, lo, hi, expected;
  };
  // The value is counted in steps, rounded and multiplied back: 1/3 is 6.67 steps, so 7, so 0.35.
  // Huge inputs must still end on the right limit, though -4.0e12 is -8e13 steps and would
  // overflow a 32-bit integer. NaN gives the lower limit.
  const Case cases[] = {
      {1.0 / 3.0, 0.05, 0.1, 0.9, 0.35},   {0.25, 0.5, 0.0, 1.0, 0.0},  // half a step -> even 0
      {0.75, 0.5, 0.0, 1.0, 1.0},          {1.0, 0.05, 0.1, 0.9, 0.9},
      {-0.3, 0.05, 0.0, 0.6, 0.0},         {3.0e7, 0.05, 0.1, 0.9, 0.9},
      {-4.0e12, 0.05, 0.1, 0.9, 0.1},      {1e300, 0.05, 0.0, 0.6, 0.6},
      {std::nan(""), 0.05, 0.1, 0.9, 0.1},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(snap_fraction(c.x, c.step, c.lo, c.hi), c.expected, 1e-12) << c.x;
  }
  // Compared with == because the result is the step count times the step, which differs from the
  // literal 0.15 in its last digit.
  EXPECT_EQ(snap_fraction(0.15, 0.05, 0.0, 1.0), 3 * 0.05);  // 0.15000000000000002
}

TEST(MixSearchTest, NearestKeepsTheLowerOfEqualPaints) {
  const Palette a = builtin_maimeri_acrilico_200ml();
  const NearestPaint n = a.nearest(rgb_to_lab(Rgb{245, 245, 240}));
  EXPECT_EQ(n.index, 2);
  EXPECT_EQ(n.dE, 0.0);
  const NearestPaint m = a.nearest(rgb_to_lab(Rgb{255, 200, 0}));
  EXPECT_EQ(m.index, 25);
  try {
    Palette{}.nearest(Lab{0, 128, 128});
    ADD_FAILURE();
  } catch (const InvalidArgument& e) {
    EXPECT_STREQ(e.what(), "palette is empty");
  }
}

TEST(MixSearchTest, BestMix2) {
  // A pair needs two paints of different colour; two equal ones leave no line to mix along, so the
  // result is empty.
  EXPECT_FALSE(palette_of({{10, 20, 30}}).best_mix2(Lab{0, 128, 128}));
  EXPECT_FALSE(palette_of({{10, 20, 30}, {10, 20, 30}}).best_mix2(Lab{0, 128, 128}));
  EXPECT_FALSE(Palette{}.best_mix2(Lab{0, 128, 128}));

  const Palette two = palette_of({{200, 40, 40}, {20, 60, 180}});
  const Lab p0 = two.paints[0].lab(), p1 = two.paints[1].lab();
  const double dist = delta_e76(p0, p1);

  // Never more than 90 % of one paint.
  const auto at_paint = two.best_mix2(p0);
  ASSERT_TRUE(at_paint);
  EXPECT_EQ(at_paint->i, 0);
  EXPECT_EQ(at_paint->j, 1);
  EXPECT_DOUBLE_EQ(at_paint->f, 0.9);
  // f is the share of paint i, so at 0.9 the mix still lies a tenth of the way towards paint 1.
  EXPECT_NEAR(at_paint->dE, dist / 10, 1e-4);

  // A third of the way from paint 1 to paint 0: 6.67 steps round to 7.
  const auto third = two.best_mix2(lerp(p0, p1, 1.0f / 3.0f));
  ASSERT_TRUE(third);
  EXPECT_NEAR(third->f, 0.35, 1e-12);
  // The wanted share is 1/3 and the snapped one 0.35, so the error is 1/60 of the distance between
  // the paints.
  EXPECT_NEAR(third->dE, dist * (0.35 - 1.0 / 3.0), 1e-4);

  // Equal pairs: the first in (i, j) order is kept.
  const Palette dup = palette_of({{250, 250, 250}, {10, 10, 10}, {250, 250, 250}});
  // Pairs (0, 1) and (1, 2) reach this midpoint equally well, while (0, 2) joins two equal
  // colours.
  const auto mid = dup.best_mix2(lerp(dup.paints[0].lab(), dup.paints[1].lab(), 0.5f));
  ASSERT_TRUE(mid);
  EXPECT_EQ(mid->i, 0);
  EXPECT_EQ(mid->j, 1);
  EXPECT_NEAR(mid->f, 0.5, 1e-12);
}

TEST(MixSearchTest, MarginsAreDecidedExactly) {
  struct Case {
    ExactDistance a;
    double margin;
    ExactDistance b;
    bool beats;
  };
  const Case cases[] = {
      {{170.0 * 170.0, 20}, 0.5, {81.0, 1}, false},               // 8.5 + 0.5 = 9
      {{170.0 * 170.0 - 1.0, 20}, 0.5, {81.0, 1}, true},          // just under 8.5
      {{3040.0 * 3040.0, 400}, 0.7, {166.0 * 166.0, 20}, false},  // 7.6 + 0.7 = 8.3
      {{3040.0 * 3040.0 - 1.0, 400}, 0.7, {166.0 * 166.0, 20}, true},
      {{3480.0 * 3480.0, 400}, 0.7, {81.0, 1}, false},  // 8.7 + 0.7 > 9
      {{0.0, 20}, 0.5, {0.0, 1}, false},
      {{2.25, 1}, 0.5, {4.0001, 1}, true},  // fractional: floating point
  };
  for (const Case& c : cases) {
    EXPECT_EQ(beats_by_margin(c.a, c.margin, c.b), c.beats) << c.a.sq << " " << c.b.sq;
  }
  // These two paints do form a pair, so the throw comes from the second argument; a missing pair
  // would only give an empty result.
  EXPECT_THROW(palette_of({{0, 0, 0}, {255, 255, 255}}).best_mix2(Lab{9, 128, 128}, 0.03),
               InvalidArgument);
}

TEST(MixSearchTest, ModulatorsOfTheBuiltins) {
  struct Case {
    Palette (*make)();
    std::vector<int> modulators;
  };
  const Case cases[] = {
      {builtin_maimeri_polycolor, {0, 1, 24}},
      {builtin_generic, {0, 1, 29}},
      {builtin_maimeri_acrilico_200ml, {0, 2, 3, 4, 5, 92, 93, 94, 96, 97}},
  };
  for (const Case& c : cases) {
    const Palette p = c.make();
    const ModulatorSplit s = p.classify_modulators();
    EXPECT_EQ(s.modulators, c.modulators) << p.name;
    // The two lists together account for the whole palette, and both hold ascending indices into
    // paints.
    EXPECT_EQ(s.chromatic.size() + s.modulators.size(), p.paints.size());
    EXPECT_TRUE(std::is_sorted(s.chromatic.begin(), s.chromatic.end()));
  }
  const ModulatorSplit grey = palette_of({{77, 77, 77}}).classify_modulators();
  EXPECT_EQ(grey.modulators, std::vector<int>{0});
  EXPECT_TRUE(Palette{}.classify_modulators().modulators.empty());
}

TEST(MixSearchTest, BestMix3) {
  const Lab target = rgb_to_lab(Rgb{120, 90, 60});
  // Each palette lacks one part: the first has no chromatic paint, the second no modulator, the
  // third only one chromatic paint.
  EXPECT_FALSE(palette_of({{255, 255, 255}, {0, 0, 0}, {128, 128, 128}}).best_mix3(target));
  EXPECT_FALSE(palette_of({{200, 40, 40}, {20, 60, 180}, {40, 160, 40}}).best_mix3(target));
  EXPECT_FALSE(palette_of({{200, 40, 40}, {255, 255, 255}}).best_mix3(target));

  // A target made of 30 % + 30 % of two chromatic paints and 40 % white is found exactly.
  const Palette p = palette_of({{200, 40, 40}, {255, 255, 255}, {20, 60, 180}, {0, 0, 0}});
  const Lab a = p.paints[0].lab(), w = p.paints[1].lab(), b = p.paints[2].lab();
  Lab mixed;
  for (int c = 0; c < 3; ++c) mixed[c] = 0.3f * a[c] + 0.3f * b[c] + 0.4f * w[c];
  const auto m = p.best_mix3(mixed);
  ASSERT_TRUE(m);
  // White sits between the chromatic paints, so j = 2 and m = 1 show that the indices refer to the
  // palette, not to the split lists. g is the modulator's share and t is paint i's share of the
  // rest: 0.3 / 0.6 = 0.5.
  EXPECT_EQ(m->i, 0);
  EXPECT_EQ(m->j, 2);
  EXPECT_EQ(m->m, 1);
  EXPECT_NEAR(m->t, 0.5, 1e-12);
  EXPECT_NEAR(m->g, 0.4, 1e-12);
  EXPECT_LT(m->dE, 1e-3);

  // Every result of the big palette lies on the grid and sums to 1.
  const Palette big = builtin_maimeri_acrilico_200ml();
  for (const Rgb& rgb : {Rgb{120, 90, 60}, Rgb{30, 200, 220}, Rgb{250, 240, 250}, Rgb{5, 5, 40},
                         Rgb{128, 128, 128}}) {
    const auto r = big.best_mix3(rgb_to_lab(rgb));
    ASSERT_TRUE(r);
    EXPECT_LT(r->i, r->j);
    EXPECT_TRUE(on_grid(r->t) && r->t >= 0.1 - 1e-12 && r->t <= 0.9 + 1e-12) << r->t;
    EXPECT_TRUE(on_grid(r->g) && r->g >= 0.0 && r->g <= 0.6 + 1e-12) << r->g;
    const double fi = (1 - r->g) * r->t, fj = (1 - r->g) * (1 - r->t);
    EXPECT_NEAR(fi + fj + r->g, 1.0, 1e-12);
  }
}

// Fractions and the 2×2 system in double: near-collinear triples (two shades of
// one hue plus white or black) have products above 2^24, where float rounds a
// small determinant to zero and a raw fraction off its exact half.
TEST(MixPrecisionTest, NearCollinearTriplesAndExactHalves) {
  const Palette violets = palette_of({{145, 100, 156}, {102, 43, 119}, {255, 255, 255}});
  const auto v = violets.best_mix3(Lab{116, 163, 57});
  ASSERT_TRUE(v);
  EXPECT_EQ(v->i, 0);
  EXPECT_EQ(v->j, 1);
  EXPECT_EQ(v->m, 2);
  // Both fractions end on a limit. With g at 0 the modulator has no share, yet m still names it.
  EXPECT_DOUBLE_EQ(v->t, 0.9);
  EXPECT_DOUBLE_EQ(v->g, 0.0);
  EXPECT_NEAR(v->dE, 47.63, 0.005);

  const Palette greens = palette_of({{195, 218, 137}, {206, 231, 145}, {14, 14, 14}});
  const auto g = greens.best_mix3(rgb_to_lab(Rgb{147, 163, 103}));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->i, 0);
  EXPECT_EQ(g->j, 1);
  EXPECT_EQ(g->m, 2);
  EXPECT_DOUBLE_EQ(g->t, 0.9);
  EXPECT_DOUBLE_EQ(g->g, 0.25);
  EXPECT_NEAR(g->dE, 1.619, 0.0005);
  // ... and the tint is matched with it: 1.619 + 0.7 beats the best single or pair.
  cv::Mat tint(1, 3, CV_8U);
  tint.at<uint8_t>(0, 0) = 147, tint.at<uint8_t>(0, 1) = 163, tint.at<uint8_t>(0, 2) = 103;
  // Each row of the matrix is one cluster colour, so this single row must give one match.
  const MatchList matches = match_clusters(tint, greens, true, true);
  ASSERT_EQ(matches.size(), 1u);
  ASSERT_TRUE(matches[0].mix3);
  EXPECT_EQ(matches[0].mix3->m, 2);
  EXPECT_DOUBLE_EQ(matches[0].mix3->frac_m, 0.25);

  // Raw fractions of exactly 0.425 and 0.775 round half to even: 0.40, 0.80.
  const Palette greys = palette_of({{39, 39, 39}, {0, 0, 0}});
  struct Case {
    uint8_t grey;
    double frac;
  };
  // 0.425 is 8.5 steps and goes to 8, while 0.775 is 15.5 steps and goes to 16. Rounding halves up
  // would turn the first into 0.45.
  for (const Case& c : {Case{21, 0.40}, Case{32, 0.80}}) {
    const auto m = greys.best_mix2(rgb_to_lab(Rgb{c.grey, c.grey, c.grey}));
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->f, c.frac, 1e-12) << int(c.grey);
  }
}

}  // namespace
}  // namespace tessaro
