// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/palette/pigment_mix.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <numeric>

#include "tessaro/core/colorize/match.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/palette/palette.h"

namespace tessaro {
namespace {

const Rgb WHITE{255, 255, 255}, ULTRAMARINE{30, 40, 150}, CADMIUM_YELLOW{255, 214, 0},
    CARBON_BLACK{30, 30, 30};

double hue_deg(const Lab& l) {
  const double h = std::atan2(l[2] - 128.0, l[1] - 128.0) * 180.0 / M_PI;
  return h < 0 ? h + 360.0 : h;
}
double chroma(const Lab& l) { return std::hypot(l[1] - 128.0, l[2] - 128.0); }
double hue_turn(double a, double b) {
  const double d = std::fabs(a - b);
  return std::min(d, 360.0 - d);
}
double distance(const Lab& a, const Lab& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

Palette four_tubes() {
  Palette p;
  p.paints = {{"Titanium White", "", "", WHITE},
              {"Ultramarine Blue", "", "", ULTRAMARINE},
              {"Cadmium Yellow", "", "", CADMIUM_YELLOW},
              {"Carbon Black", "", "", CARBON_BLACK}};
  return p;
}

// Every colour, from black to white and the screen's primaries, has a curve
// inside (0, 1) that gives the colour back.
TEST(PigmentMixTest, CurvesGiveTheirColourBack) {
  const Rgb colours[] = {{0, 0, 0},     {255, 255, 255}, {128, 128, 128}, {255, 0, 0},
                         {0, 255, 0},   {0, 0, 255},     {255, 255, 0},   {0, 255, 255},
                         {255, 0, 255}, ULTRAMARINE,     CADMIUM_YELLOW,  {69, 140, 59},
                         {1, 2, 254},   {120, 60, 20}};
  for (const Rgb& c : colours) {
    const Reflectance r = reflectance_of(c);
    for (double band : r) {
      EXPECT_GT(band, 0.0) << c[0] << "," << c[1] << "," << c[2];
      EXPECT_LT(band, 1.0) << c[0] << "," << c[1] << "," << c[2];
    }
    const MixedColour back = mixed_colour_of_linear(reflectance_linear_rgb(r));
    EXPECT_EQ(back.rgb, c);
    EXPECT_LT(distance(back.lab, rgb_to_lab(c)), 1.0) << c[0] << "," << c[1] << "," << c[2];
  }
  EXPECT_THROW(reflectance_of({0, 256, 0}), InvalidArgument);
  EXPECT_THROW(mix_paints({}, {}), InvalidArgument);
  EXPECT_THROW(mix_paints({WHITE}, {0.0}), InvalidArgument);
}

// Facts of pigment mixing that hold for any sound model of it.
TEST(PigmentMixTest, KubelkaMunkFacts) {
  // A paint mixed with itself is itself.
  for (const Rgb& c : {ULTRAMARINE, CADMIUM_YELLOW, CARBON_BLACK, Rgb{200, 30, 30}}) {
    EXPECT_EQ(mix_paints({c, c}, {1, 3}).rgb, c);
  }
  // White lightens a colour without turning its hue by more than a few degrees.
  for (const Rgb& c : {Rgb{200, 30, 30}, CADMIUM_YELLOW, Rgb{40, 140, 60}, ULTRAMARINE,
                       Rgb{120, 60, 20}, Rgb{150, 40, 120}}) {
    const Lab own = rgb_to_lab(c);
    const MixedColour tint = mix_paints({c, WHITE}, {1, 1});
    EXPECT_GT(tint.lab[0], own[0] + 5) << c[0] << "," << c[1] << "," << c[2];
    EXPECT_LT(hue_turn(hue_deg(tint.lab), hue_deg(own)), 5.0) << c[0] << "," << c[1] << "," << c[2];
  }
  // Blue and yellow make a green, where their screen average is a dull grey
  // that never turns green at any share.
  const MixedColour green = mix_paints({ULTRAMARINE, CADMIUM_YELLOW}, {1, 9});
  EXPECT_GE(hue_deg(green.lab), 100.0);
  EXPECT_LE(hue_deg(green.lab), 160.0);
  EXPECT_GT(chroma(green.lab), 25.0);
  const Lab b = rgb_to_lab(ULTRAMARINE), y = rgb_to_lab(CADMIUM_YELLOW);
  for (int k = 1; k < 20; ++k) {
    const float f = k / 20.0f;
    const Lab s{f * b[0] + (1 - f) * y[0], f * b[1] + (1 - f) * y[1], f * b[2] + (1 - f) * y[2]};
    EXPECT_FALSE(hue_deg(s) >= 100.0 && hue_deg(s) <= 160.0) << k;
  }
  EXPECT_LT(chroma(Lab{(b[0] + y[0]) / 2, (b[1] + y[1]) / 2, (b[2] + y[2]) / 2}), 25.0);
  // A little black turns yellow into an olive: darker, greener, still coloured
  // (the screen average keeps yellow's hue exactly).
  const MixedColour olive = mix_paints({CARBON_BLACK, CADMIUM_YELLOW}, {1, 9});
  EXPECT_LT(olive.lab[0], y[0] - 60);
  EXPECT_GT(hue_deg(olive.lab), hue_deg(y) + 10);
  EXPECT_LT(hue_deg(olive.lab), 135.0);
  EXPECT_GT(chroma(olive.lab), 15.0);
}

// As the parts go from one paint to the other, the mix moves steadily away
// from the first and toward the second.
TEST(PigmentMixTest, MixesMoveMonotonicallyAlongTheParts) {
  const PigmentPalette pigments(four_tubes());
  for (const auto& [i, j] : {std::pair{1, 2}, std::pair{0, 1}, std::pair{2, 3}, std::pair{0, 3}}) {
    const Lab a = pigments.mix({i}, {1}).lab, b = pigments.mix({j}, {1}).lab;
    double last_a = 0.0, last_b = distance(a, b) + 1.0;
    for (int parts_j = 1; parts_j <= 9; ++parts_j) {
      const Lab m = pigments.mix({i, j}, {10 - parts_j, parts_j}).lab;
      EXPECT_GT(distance(m, a), last_a) << i << "+" << j << " " << parts_j;
      EXPECT_LT(distance(m, b), last_b) << i << "+" << j << " " << parts_j;
      last_a = distance(m, a);
      last_b = distance(m, b);
    }
  }
}

// Recipes are whole parts in lowest terms, at most ten in all, each paint at
// least one; the modulator takes at most 60 %.
TEST(PigmentMixTest, RecipesAreWholePartsUpToTen) {
  const Palette palette = builtin_generic();
  const PigmentPalette pigments(palette);
  std::vector<Lab> targets;
  for (int k = 0; k < 12; ++k) targets.push_back(rgb_to_lab(Rgb{20 * k, 240 - 15 * k, 90 + 7 * k}));
  const auto two = pigments.best_two(targets);
  const auto three = pigments.best_three(targets);
  ASSERT_EQ(two.size(), targets.size());
  ASSERT_EQ(three.size(), targets.size());
  for (size_t t = 0; t < targets.size(); ++t) {
    ASSERT_TRUE(two[t] && three[t]);
    const PartsRecipe& r2 = *two[t];
    EXPECT_LT(r2.i, r2.j);
    EXPECT_GE(r2.parts_i, 1);
    EXPECT_GE(r2.parts_j, 1);
    EXPECT_LE(r2.parts_i + r2.parts_j, MAX_RECIPE_PARTS);
    EXPECT_EQ(std::gcd(r2.parts_i, r2.parts_j), 1);
    EXPECT_NEAR(r2.dE, distance(r2.colour.lab, targets[t]), 0.01);
    const PartsRecipe& r3 = *three[t];
    EXPECT_GE(std::min({r3.parts_i, r3.parts_j, r3.parts_m}), 1);
    const int total = r3.parts_i + r3.parts_j + r3.parts_m;
    EXPECT_LE(total, MAX_RECIPE_PARTS);
    EXPECT_LE(r3.parts_m, 0.6 * total);
    EXPECT_EQ(std::gcd(std::gcd(r3.parts_i, r3.parts_j), r3.parts_m), 1);
    EXPECT_LE(r3.dE, r2.dE + 40.0);
  }
  // Nothing to mix: one paint, or only whites and blacks for three.
  Palette one;
  one.paints = {{"White", "", "", WHITE}};
  EXPECT_FALSE(PigmentPalette(one).best_two(targets)[0]);
  Palette greys = one;
  greys.paints.push_back({"Black", "", "", CARBON_BLACK});
  EXPECT_TRUE(PigmentPalette(greys).best_two(targets)[0]);
  EXPECT_FALSE(PigmentPalette(greys).best_three(targets)[0]);
}

// The three-paint search gives the recipes it gave before it was made faster
// (paints, parts and distance), at two modulator limits; the table was
// printed by the search as it was.
TEST(PigmentMixTest, ThreePaintRecipesKeepTheirPaintsAndParts) {
  const PigmentPalette pigments(builtin_maimeri_acrilico_200ml());
  const std::vector<Rgb> tints{{69, 140, 59}, {200, 60, 40},   {30, 40, 150},  {240, 220, 180},
                               {90, 70, 50},  {120, 120, 120}, {180, 90, 160}, {20, 90, 100}};
  struct Expected {
    int i, j, m, parts_i, parts_j, parts_m;
    double dE;
  };
  const std::vector<Expected> at_most_60{
      {18, 73, 93, 5, 2, 1, 1.9132}, {32, 62, 93, 2, 6, 1, 0.1204}, {50, 76, 5, 1, 8, 1, 5.9939},
      {6, 22, 3, 7, 2, 1, 1.4352},   {72, 90, 0, 2, 3, 4, 0.4319},  {46, 84, 94, 3, 1, 2, 0.0703},
      {50, 86, 0, 5, 1, 4, 0.5361},  {25, 85, 93, 3, 4, 2, 0.4569}};
  const std::vector<Expected> at_most_30{
      {18, 73, 93, 5, 2, 1, 1.9132}, {32, 62, 93, 2, 6, 1, 0.1204}, {50, 76, 5, 1, 8, 1, 5.9939},
      {6, 22, 3, 7, 2, 1, 1.4352},   {90, 91, 5, 1, 7, 1, 0.4392},  {51, 84, 93, 1, 6, 3, 1.0966},
      {50, 80, 3, 6, 1, 1, 0.7531},  {25, 85, 93, 3, 4, 2, 0.4569}};
  std::vector<Lab> targets;
  for (const Rgb& c : tints) targets.push_back(rgb_to_lab(c));
  for (const auto& [share, expected] : {std::pair{0.6, at_most_60}, std::pair{0.3, at_most_30}}) {
    const auto found = pigments.best_three(targets, share);
    ASSERT_EQ(found.size(), expected.size());
    for (size_t t = 0; t < expected.size(); ++t) {
      SCOPED_TRACE(testing::Message() << "share " << share << ", tint " << t);
      ASSERT_TRUE(found[t]);
      const PartsRecipe& r = *found[t];
      const Expected& e = expected[t];
      EXPECT_EQ((std::array{r.i, r.j, r.m, r.parts_i, r.parts_j, r.parts_m}),
                (std::array{e.i, e.j, e.m, e.parts_i, e.parts_j, e.parts_m}));
      EXPECT_NEAR(r.dE, e.dE, 1e-4);
    }
  }
}

// A set cancel flag stops both searches (and a colour run in them) at once.
TEST(PigmentMixTest, SearchesStopWhenCancelled) {
  const PigmentPalette pigments(builtin_maimeri_acrilico_200ml());
  const std::vector<Lab> targets{rgb_to_lab(Rgb{69, 140, 59})};
  std::atomic<bool> stop{true};
  WorkControl work;
  work.cancel = &stop;
  EXPECT_THROW(pigments.best_two(targets, work), Cancelled);
  EXPECT_THROW(pigments.best_three(targets, 0.6, work), Cancelled);
  work.one_thread = true;
  EXPECT_THROW(pigments.best_three(targets, 0.6, work), Cancelled);
  stop = false;
  work.one_thread = true;
  const auto one = pigments.best_three(targets, 0.6, work);
  const auto all = pigments.best_three(targets);
  ASSERT_TRUE(one[0] && all[0]);
  EXPECT_EQ(one[0]->parts_i, all[0]->parts_i);  // the same recipe on one thread or many
  EXPECT_EQ(one[0]->i, all[0]->i);
  EXPECT_EQ(one[0]->j, all[0]->j);
  EXPECT_EQ(one[0]->m, all[0]->m);
  EXPECT_EQ(one[0]->dE, all[0]->dE);
}

// The green a painter mixes from ultramarine and cadmium yellow: the screen
// average sends them to yellow and black instead.
TEST(PigmentMixTest, GreenTintNamesUltramarineAndCadmiumYellow) {
  cv::Mat tint(1, 3, CV_8U);
  tint.at<uint8_t>(0, 0) = 69;
  tint.at<uint8_t>(0, 1) = 140;
  tint.at<uint8_t>(0, 2) = 59;
  const MatchList paint = match_clusters(tint, four_tubes(), true, true, MixingModel::paint);
  ASSERT_TRUE(paint[0].mix);
  EXPECT_EQ(paint[0].mix->name_i, "Ultramarine Blue");
  EXPECT_EQ(paint[0].mix->name_j, "Cadmium Yellow");
  EXPECT_EQ(paint[0].mix->parts_i, 1);
  EXPECT_EQ(paint[0].mix->parts_j, 9);
  EXPECT_DOUBLE_EQ(paint[0].mix->frac_i, 0.1);
  EXPECT_LT(paint[0].mix->dE, 20.0);
  EXPECT_GT(paint[0].mix->rgb_mix[1], paint[0].mix->rgb_mix[0] + 30);  // green
  const MatchList screen = match_clusters(tint, four_tubes(), true, false, MixingModel::screen);
  ASSERT_TRUE(screen[0].mix);
  EXPECT_EQ(screen[0].mix->name_i, "Cadmium Yellow");
  EXPECT_EQ(screen[0].mix->name_j, "Carbon Black");
  EXPECT_NEAR(screen[0].mix->dE, 40.1, 0.05);
  EXPECT_EQ(screen[0].mix->parts_i, 0);
}

}  // namespace
}  // namespace tessaro
