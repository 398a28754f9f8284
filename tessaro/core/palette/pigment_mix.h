// SPDX-License-Identifier: GPL-3.0-or-later
// Paints mixed as pigments mix, not as light: every paint's sRGB colour
// becomes a smooth reflectance curve over the visible range (380-730 nm in
// 10 nm bands), the curve of least slope that stays within (0, 1) and gives
// back the colour under D65; paints then mix by single-constant
// Kubelka-Munk theory, the shares being the pigment concentrations, and the
// mixed curve goes back to sRGB and Lab under D65. Blue and yellow make a
// green, yellow and black an olive, as on the palette. Plain values and pure
// functions; any thread.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "tessaro/core/palette/color_space.h"
#include "tessaro/core/work_control.h"

namespace tessaro {

struct Palette;

inline constexpr int SPECTRAL_BANDS = 36;  // 380, 390, ... 730 nm
using Reflectance = std::array<double, SPECTRAL_BANDS>;

// The least-slope reflectance curve of an sRGB colour: each band in (0, 1),
// and reflectance_rgb of it gives the colour back (within 1e-9 in linear
// sRGB; black and white are taken as 0.01 % above black and below white,
// since no paint absorbs or reflects all light). Throws
// InvalidArgument("rgb component out of range 0-255").
Reflectance reflectance_of(const Rgb& rgb);

// Linear sRGB (0..1, not clipped) of a reflectance curve lit by D65.
std::array<double, 3> reflectance_linear_rgb(const Reflectance& r);

// A mixed colour: its Lab in the 8-bit encoding of color_space.h, as a
// fractional triple, and its sRGB, rounded and clipped to 0..255.
struct MixedColour {
  Lab lab{};
  Rgb rgb{};
};

// The colour of linear sRGB values: Lab as they are, sRGB clipped to 0..255.
MixedColour mixed_colour_of_linear(const std::array<double, 3>& linear);

// The colour of paints of the given colours mixed in the given shares (any
// non-negative numbers; they are normalised). Throws InvalidArgument("mix of
// no paint") when the lists are empty, differ in length or the shares sum
// to 0, and the errors of reflectance_of.
MixedColour mix_paints(const std::vector<Rgb>& colours, const std::vector<double>& shares);

// The most parts a recipe may have in all.
inline constexpr int MAX_RECIPE_PARTS = 10;

// A recipe in whole parts, in lowest terms (never 2 : 2): paints i < j and,
// for three paints, the modulator m (a white, black or grey; -1 and 0 parts
// when absent). Every paint has at least one part and the parts sum to at
// most MAX_RECIPE_PARTS.
struct PartsRecipe {
  int i = -1, j = -1, m = -1;
  int parts_i = 0, parts_j = 0, parts_m = 0;
  double dE = 0.0;  // to the target, in the units of color_space.h
  MixedColour colour;
};

// The paints of a palette as pigments, ready for the recipe searches: their
// curves are computed once here. Searches take every target at once, since
// the mixes do not depend on the target: each mix is computed once and
// compared with all targets. Results are per target, in target order; ties
// keep the lower paint indices (pairs by i, then j; modulator first for
// three paints), then the recipe with fewer parts in all. Both look at
// work's cancel flag for every first paint and throw
// Cancelled("colour run cancelled") once it is set; best_three works on
// every usable core unless work.one_thread.
class PigmentPalette {
 public:
  explicit PigmentPalette(const Palette& palette);

  // Best two-paint recipe: every pair of paints of distinct colours, parts
  // a : b with a + b <= MAX_RECIPE_PARTS. Nothing with fewer than two
  // distinct colours.
  std::vector<std::optional<PartsRecipe>> best_two(const std::vector<Lab>& targets,
                                                   const WorkControl& work = {}) const;

  // Best recipe of two chromatic paints and one modulator
  // (Palette::classify_modulators), the modulator taking at most
  // max_modulator_share of the whole. Nothing with fewer than two chromatic
  // paints or no modulator.
  std::vector<std::optional<PartsRecipe>> best_three(const std::vector<Lab>& targets,
                                                     double max_modulator_share = 0.6,
                                                     const WorkControl& work = {}) const;

  // The colour of paints (palette indices) mixed in the given whole parts.
  MixedColour mix(const std::vector<int>& paints, const std::vector<int>& parts) const;

 private:
  struct Curve {
    std::array<float, SPECTRAL_BANDS> ks;  // K/S per band
  };
  std::vector<Curve> curves_;
  std::vector<Lab> labs_;
  std::vector<int> chromatic_, modulators_;
};

}  // namespace tessaro
