// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colorize/recipe.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessaro {
namespace {

MatchRecord two_parts(int parts_i, int parts_j) {
  MatchRecord m;
  m.single = SingleMatch{2, "Cadmium Yellow", 9.0, {255, 214, 0}};
  MixMatch x;
  x.i = 1;
  x.j = 2;
  x.name_i = "Ultramarine Blue";
  x.name_j = "Cadmium Yellow";
  x.rgb_i = {30, 40, 150};
  x.rgb_j = {255, 214, 0};
  x.parts_i = parts_i;
  x.parts_j = parts_j;
  x.frac_i = static_cast<double>(parts_i) / (parts_i + parts_j);
  m.mix = x;
  return m;
}

// A 30 x 30 cm canvas in one tint takes 9 ml at 0.1 ml per 10 cm², split by
// the recipe's parts; the paint of more parts is named first.
TEST(RecipeTest, OneTintCanvasSplitByParts) {
  const MatchRecord m = two_parts(1, 2);
  const std::vector<RecipePaint> paints = recipe_paints(m);
  ASSERT_EQ(paints.size(), 2u);
  EXPECT_EQ(paints[0].name, "Cadmium Yellow");
  EXPECT_EQ(parts_text(paints), "2 parts Cadmium Yellow + 1 part Ultramarine Blue");
  const TintAmount a = tint_amount(m, 1.0, 30.0 * 30.0, 0.1);
  EXPECT_DOUBLE_EQ(a.area_cm2, 900.0);
  EXPECT_NEAR(a.ml, 9.0, 1e-12);
  ASSERT_EQ(a.by_paint.size(), 2u);
  EXPECT_NEAR(a.by_paint[0], 6.0, 1e-12);
  EXPECT_NEAR(a.by_paint[1], 3.0, 1e-12);
  EXPECT_EQ(millilitres_text(a.ml), "9.0 ml");
  EXPECT_EQ(millilitres_text(14.4), "14 ml");
  EXPECT_EQ(millilitres_text(0.04), "0.0 ml");
}

// Totals add a paint's share over every tint; the single paint and the
// screen model's shares count too, and nonsense inputs count as nothing.
TEST(RecipeTest, TotalsPerPaint) {
  const MatchRecord green = two_parts(1, 9);
  MatchRecord yellow;
  yellow.single = SingleMatch{2, "Cadmium Yellow", 1.0, {255, 214, 0}};
  MatchRecord screen = two_parts(0, 0);
  screen.mix->frac_i = 0.35;
  EXPECT_FALSE(recipe_in_parts(screen));
  EXPECT_EQ(parts_text(recipe_paints(screen)), "");
  EXPECT_EQ(recipe_paints(screen)[0].name, "Ultramarine Blue");  // shares keep their order

  const std::vector<const MatchRecord*> records{&green, &yellow, &screen};
  const std::vector<TintAmount> amounts{tint_amount(green, 0.5, 1000.0, 0.2),
                                        tint_amount(yellow, 0.3, 1000.0, 0.2),
                                        tint_amount(screen, 0.2, 1000.0, 0.2)};
  EXPECT_NEAR(amounts[2].by_paint[0], 4.0 * 0.35, 1e-12);
  const std::vector<PaintTotal> totals = paint_totals(records, amounts);
  ASSERT_EQ(totals.size(), 2u);
  EXPECT_EQ(totals[0].name, "Cadmium Yellow");
  EXPECT_NEAR(totals[0].ml, 10.0 * 0.9 + 6.0 + 4.0 * 0.65, 1e-9);
  EXPECT_EQ(totals[1].name, "Ultramarine Blue");
  EXPECT_NEAR(totals[1].ml, 10.0 * 0.1 + 4.0 * 0.35, 1e-9);

  const TintAmount none = tint_amount(green, -1.0, std::numeric_limits<double>::quiet_NaN(), 0.1);
  EXPECT_EQ(none.ml, 0.0);
  EXPECT_TRUE(recipe_paints(MatchRecord{}).empty());
}

}  // namespace
}  // namespace tessaro
