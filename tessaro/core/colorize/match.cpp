// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colorize/match.h"

#include <cmath>

#include "tessaro/core/palette/pigment_mix.h"

namespace tessaro {

namespace {

// The names and colours of a mix's paints, from their indices.
template <class Mix>
void name_two_paints(Mix& mm, const std::vector<AcrylicPaint>& paints) {
  mm.name_i = paints[mm.i].label();
  mm.name_j = paints[mm.j].label();
  mm.rgb_i = paints[mm.i].rgb;
  mm.rgb_j = paints[mm.j].rgb;
}

void name_three_paints(Mix3Match& mm, const std::vector<AcrylicPaint>& paints) {
  name_two_paints(mm, paints);
  mm.name_m = paints[mm.m].label();
  mm.rgb_m = paints[mm.m].rgb;
}

Rgb screen_mix_rgb(const std::vector<AcrylicPaint>& paints, const std::vector<int>& idx,
                   const std::vector<double>& fracs) {
  Lab lab{0.0f, 0.0f, 0.0f};
  for (size_t p = 0; p < idx.size(); ++p) {
    const Lab l = paints[idx[p]].lab();
    for (int c = 0; c < 3; ++c) lab[c] += static_cast<float>(fracs[p]) * l[c];
  }
  for (float& v : lab) v = std::nearbyint(v);
  return lab_to_rgb(lab);
}

// The paint model's recipes for every target, with the same margins as the
// screen model's: a recipe of more paints must come clearly closer.
void match_paint(const std::vector<Lab>& targets, const Palette& palette, bool allow_modulator,
                 const WorkControl& work, MatchList& out) {
  const PigmentPalette pigments(palette);
  const auto& paints = palette.paints;
  const auto two = pigments.best_two(targets, work);
  const auto three = allow_modulator ? pigments.best_three(targets, 0.6, work)
                                     : std::vector<std::optional<PartsRecipe>>(targets.size());
  for (size_t c = 0; c < targets.size(); ++c) {
    MatchRecord& rec = out[c];
    if (const auto& r = two[c]; r && r->dE + MIX2_MARGIN < rec.single->dE) {
      MixMatch mm;
      mm.i = r->i;
      mm.j = r->j;
      mm.parts_i = r->parts_i;
      mm.parts_j = r->parts_j;
      mm.frac_i = static_cast<double>(r->parts_i) / (r->parts_i + r->parts_j);
      mm.dE = r->dE;
      name_two_paints(mm, paints);
      mm.rgb_mix = r->colour.rgb;
      rec.mix = mm;
    }
    const double reference = rec.mix ? rec.mix->dE : rec.single->dE;
    if (const auto& r = three[c]; r && r->dE + MIX3_MARGIN < reference) {
      const double total = r->parts_i + r->parts_j + r->parts_m;
      Mix3Match mm;
      mm.i = r->i;
      mm.j = r->j;
      mm.m = r->m;
      mm.parts_i = r->parts_i;
      mm.parts_j = r->parts_j;
      mm.parts_m = r->parts_m;
      mm.frac_i = r->parts_i / total;
      mm.frac_j = r->parts_j / total;
      mm.frac_m = r->parts_m / total;
      mm.dE = r->dE;
      name_three_paints(mm, paints);
      mm.rgb_mix = r->colour.rgb;
      rec.mix3 = mm;
    }
  }
}

}  // namespace

const char* mixing_model_name(MixingModel model) {
  return model == MixingModel::paint ? "paint" : "screen";
}

MatchList match_clusters(const cv::Mat& centers_rgb, const Palette& palette, bool allow_mix,
                         bool allow_modulator, MixingModel model, const WorkControl& work) {
  const int k = centers_rgb.rows;
  MatchList out(static_cast<size_t>(k));
  if (palette.paints.empty() || k == 0) return out;
  cv::Mat rgb8;
  centers_rgb.convertTo(rgb8, CV_8U);
  const cv::Mat targets = rgb_to_lab(rgb8.reshape(3, k)).reshape(1, k);
  const auto& paints = palette.paints;
  if (model == MixingModel::paint) {
    std::vector<Lab> lab_targets;
    for (int c = 0; c < k; ++c) {
      const float* p = targets.ptr<float>(c);
      const Lab target{p[0], p[1], p[2]};
      lab_targets.push_back(target);
      const NearestPaint near = palette.nearest(target);
      out[c].single =
          SingleMatch{near.index, paints[near.index].label(), near.dE, paints[near.index].rgb};
    }
    if (allow_mix) match_paint(lab_targets, palette, allow_modulator, work, out);
    return out;
  }
  for (int c = 0; c < k; ++c) {
    const float* p = targets.ptr<float>(c);
    const Lab target{p[0], p[1], p[2]};
    MatchRecord& rec = out[static_cast<size_t>(c)];
    const NearestPaint near = palette.nearest(target);
    rec.single =
        SingleMatch{near.index, paints[near.index].label(), near.dE, paints[near.index].rgb};
    if (!allow_mix) continue;
    const auto m2 = palette.best_mix2(target);
    const ExactDistance m2_dist = m2 ? m2->dist : ExactDistance{};
    if (m2 && beats_by_margin(m2->dist, MIX2_MARGIN, near.dist)) {
      rec.mix = MixMatch{m2->i,
                         m2->j,
                         m2->f,
                         m2->dE,
                         paints[m2->i].label(),
                         paints[m2->j].label(),
                         paints[m2->i].rgb,
                         paints[m2->j].rgb,
                         0,
                         0,
                         screen_mix_rgb(paints, {m2->i, m2->j}, {m2->f, 1.0 - m2->f})};
    }
    if (!allow_modulator) continue;
    if (const auto m3 = palette.best_mix3(target)) {
      const ExactDistance& reference = rec.mix ? m2_dist : near.dist;
      if (beats_by_margin(m3->dist, MIX3_MARGIN, reference)) {
        Mix3Match mm;
        mm.i = m3->i;
        mm.j = m3->j;
        mm.m = m3->m;
        mm.frac_i = (1.0 - m3->g) * m3->t;
        mm.frac_j = (1.0 - m3->g) * (1.0 - m3->t);
        mm.frac_m = m3->g;
        mm.dE = m3->dE;
        name_three_paints(mm, paints);
        mm.rgb_mix = screen_mix_rgb(paints, {mm.i, mm.j, mm.m}, {mm.frac_i, mm.frac_j, mm.frac_m});
        rec.mix3 = mm;
      }
    }
  }
  return out;
}

}  // namespace tessaro
