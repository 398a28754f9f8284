// SPDX-License-Identifier: GPL-3.0-or-later
// A tint's recipe as a painter reads it, and the paint a canvas takes: the
// paints of a match record with their parts or shares, the recipe's text
// ("2 parts Ultramarine Blue + 1 part Cadmium Yellow"), and the millilitres
// of each paint for a tint's area at a given coverage. Pure functions; any
// thread.
#pragma once

#include <string>
#include <vector>

#include "tessaro/core/colorize/match.h"

namespace tessaro {

// One paint of a recipe: parts is 0 when the recipe is in shares (the screen
// model); share is the paint's part of the whole, the shares summing to 1.
struct RecipePaint {
  int index = -1;  // in the palette
  std::string name;
  Rgb rgb{};
  int parts = 0;
  double share = 0.0;
};

// The paints a tint is painted with: the three-paint mix when there is one,
// else the two-paint mix, else the single paint (1 part), else none. Recipes
// in parts list the paint of most parts first (equal parts: palette order);
// shares keep the order of the match record.
std::vector<RecipePaint> recipe_paints(const MatchRecord& m);

// Whether the record's recipe is in whole parts (the paint model).
bool recipe_in_parts(const MatchRecord& m);

// "2 parts Ultramarine Blue + 1 part Cadmium Yellow": the paints of a recipe
// in parts, joined by " + ". Empty for a recipe in shares or no recipe.
std::string parts_text(const std::vector<RecipePaint>& paints);

// "{n} ml" to one decimal below 10 ml, whole above ("0.4 ml", "14 ml").
std::string millilitres_text(double ml);

// What a tint takes on the canvas: its area and the paint at the coverage,
// split over the recipe's paints by their shares (by_paint in the order of
// recipe_paints).
struct TintAmount {
  double area_cm2 = 0.0;
  double ml = 0.0;
  std::vector<double> by_paint;
};
// coverage: the tint's share of the subject (0..1); canvas_cm2: the
// subject's area on the canvas; ml_per_10cm2: paint per 10 cm². Negative or
// non-finite inputs count as 0.
TintAmount tint_amount(const MatchRecord& m, double coverage, double canvas_cm2,
                       double ml_per_10cm2);

// Every paint's total over the given tints, in the order the paints first
// appear (tints in the order given, each recipe's paints in its order).
struct PaintTotal {
  int index = -1;
  std::string name;
  double ml = 0.0;
};
std::vector<PaintTotal> paint_totals(const std::vector<const MatchRecord*>& records,
                                     const std::vector<TintAmount>& amounts);

}  // namespace tessaro
