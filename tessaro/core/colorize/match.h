// SPDX-License-Identifier: GPL-3.0-or-later
// Cluster-to-paint matching: for every tint the nearest paint of a palette and,
// when clearly closer, a mix of two paints or of two paints and a white, black
// or grey. Reads its inputs only; any thread.
#pragma once

#include <opencv2/core.hpp>

#include <optional>
#include <string>
#include <vector>

#include "tessaro/core/palette/palette.h"
#include "tessaro/core/work_control.h"

namespace tessaro {

struct SingleMatch {
  int index = -1;    // paint index in the palette
  std::string name;  // the paint's label()
  double dE = 0.0;
  Rgb rgb{};  // the paint's colour
};

// How the colour of a mix is found. paint: the paints mix as pigments
// (pigment_mix.h) and recipes are whole parts; screen: the Lab triples are
// averaged with the shares as weights, as coloured light mixes, on a 5 % grid.
enum class MixingModel { paint, screen };

// Screen model: frac_i a multiple of 0.05 in [0.1, 0.9]. Paint model: the
// recipe parts_i : parts_j in lowest terms, at most MAX_RECIPE_PARTS in all,
// and frac_i = parts_i / (parts_i + parts_j).
struct MixMatch {
  int i = -1, j = -1;   // i < j
  double frac_i = 0.0;  // paint j takes 1 - frac_i
  double dE = 0.0;
  std::string name_i, name_j;
  Rgb rgb_i{}, rgb_j{};
  int parts_i = 0, parts_j = 0;  // 0 in the screen model
  Rgb rgb_mix{};                 // the mixed colour
};

// Screen model: frac_m a multiple of 0.05 in [0, 0.6]. Paint model: whole
// parts, each at least 1, at most MAX_RECIPE_PARTS in all, the modulator at
// most 60 % of them; the fractions are the parts over their sum.
struct Mix3Match {
  int i = -1, j = -1, m = -1;  // chromatic i < j, modulator m
  double frac_i = 0.0, frac_j = 0.0;
  double frac_m = 0.0;  // the three sum to 1
  double dE = 0.0;
  std::string name_i, name_j, name_m;
  Rgb rgb_i{}, rgb_j{}, rgb_m{};
  int parts_i = 0, parts_j = 0, parts_m = 0;  // 0 in the screen model
  Rgb rgb_mix{};                              // the mixed colour
};

// One per tint. With an empty palette all three are absent; otherwise single
// is present, mix only when it beats single by more than MIX2_MARGIN, mix3
// only when it beats the better of the two by more than MIX3_MARGIN.
struct MatchRecord {
  std::optional<SingleMatch> single;
  std::optional<MixMatch> mix;
  std::optional<Mix3Match> mix3;
};
using MatchList = std::vector<MatchRecord>;

inline constexpr double MIX2_MARGIN = 0.5;
inline constexpr double MIX3_MARGIN = 0.7;

// centers_rgb: K x 3 CV_8U tint colours (QuantizeResult::centers_rgb); the
// targets are their Lab values. Returns K records in tint order.
// allow_modulator counts only together with allow_mix. The single paint is
// the same in both models (a paint alone keeps its colour); the margins too.
// The paint model's searches look at work's cancel flag (Cancelled("colour
// run cancelled")) and keep to one thread with work.one_thread.
MatchList match_clusters(const cv::Mat& centers_rgb, const Palette& palette, bool allow_mix = true,
                         bool allow_modulator = false, MixingModel model = MixingModel::screen,
                         const WorkControl& work = {});

// The mixing model's name in the settings file: "paint" or "screen".
const char* mixing_model_name(MixingModel model);

}  // namespace tessaro
