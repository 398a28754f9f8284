/*
 * Converts the tint colours to Lab in one batch, then tries single paint, pair and triple for each
 * tint in turn; a mix is recorded only if it beats the simpler match already held by a set margin.
 */
#include "tessaro/core/colorize/match.h"

namespace tessaro {

MatchList match_clusters(const cv::Mat& centers_rgb, const Palette& palette, bool allow_mix,
                         bool allow_modulator) {
  const int k = centers_rgb.rows;
  MatchList out(static_cast<size_t>(k));
  // The k records returned here have no match set, and the reshapes below never see zero rows.
  if (palette.paints.empty() || k == 0) return out;
  cv::Mat rgb8;
  centers_rgb.convertTo(rgb8, CV_8U);
  // Three channels per row let the conversion treat each tint as one pixel; the second reshape
  // restores K x 3 floats.
  const cv::Mat targets = rgb_to_lab(rgb8.reshape(3, k)).reshape(1, k);
  const auto& paints = palette.paints;
  for (int c = 0; c < k; ++c) {
    const float* p = targets.ptr<float>(c);
    const Lab target{p[0], p[1], p[2]};
    MatchRecord& rec = out[static_cast<size_t>(c)];
    const NearestPaint near = palette.nearest(target);
    rec.single = SingleMatch{near.index, paints[near.index].label(), near.dE};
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
                         paints[m2->j].rgb};
    }
    if (!allow_modulator) continue;
    if (const auto m3 = palette.best_mix3(target)) {
      // A pair that missed its margin is no yardstick: with single 5.0 and rejected pair 4.6, a
      // triple at 4.1 is measured against 5.0 and passes.
      const ExactDistance& reference = rec.mix ? m2_dist : near.dist;
      if (beats_by_margin(m3->dist, MIX3_MARGIN, reference)) {
        Mix3Match mm;
        mm.i = m3->i;
        mm.j = m3->j;
        mm.m = m3->m;
        // t splits what the modulator leaves: g = 0.2, t = 0.25 give 0.2, 0.6 and 0.2.
        mm.frac_i = (1.0 - m3->g) * m3->t;
        mm.frac_j = (1.0 - m3->g) * (1.0 - m3->t);
        mm.frac_m = m3->g;
        mm.dE = m3->dE;
        mm.name_i = paints[m3->i].label();
        mm.name_j = paints[m3->j].label();
        mm.name_m = paints[m3->m].label();
        mm.rgb_i = paints[m3->i].rgb;
        mm.rgb_j = paints[m3->j].rgb;
        mm.rgb_m = paints[m3->m].rgb;
        rec.mix3 = mm;
      }
    }
  }
  return out;
}

}  // namespace tessaro
