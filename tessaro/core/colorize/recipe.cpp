// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colorize/recipe.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tessaro {

namespace {

double non_negative(double v) { return std::isfinite(v) && v > 0.0 ? v : 0.0; }

}  // namespace

bool recipe_in_parts(const MatchRecord& m) {
  if (m.mix3) return m.mix3->parts_i > 0;
  if (m.mix) return m.mix->parts_i > 0;
  return false;
}

std::vector<RecipePaint> recipe_paints(const MatchRecord& m) {
  std::vector<RecipePaint> out;
  if (m.mix3) {
    const Mix3Match& x = *m.mix3;
    out = {{x.i, x.name_i, x.rgb_i, x.parts_i, x.frac_i},
           {x.j, x.name_j, x.rgb_j, x.parts_j, x.frac_j},
           {x.m, x.name_m, x.rgb_m, x.parts_m, x.frac_m}};
  } else if (m.mix) {
    const MixMatch& x = *m.mix;
    out = {{x.i, x.name_i, x.rgb_i, x.parts_i, x.frac_i},
           {x.j, x.name_j, x.rgb_j, x.parts_j, 1.0 - x.frac_i}};
  } else if (m.single) {
    out = {{m.single->index, m.single->name, m.single->rgb, 1, 1.0}};
    return out;
  }
  if (recipe_in_parts(m)) {
    std::stable_sort(out.begin(), out.end(),
                     [](const RecipePaint& a, const RecipePaint& b) { return a.parts > b.parts; });
  }
  return out;
}

std::string parts_text(const std::vector<RecipePaint>& paints) {
  std::string s;
  for (const RecipePaint& p : paints) {
    if (p.parts <= 0) return "";
    if (!s.empty()) s += " + ";
    s += std::to_string(p.parts) + (p.parts == 1 ? " part " : " parts ") + p.name;
  }
  return s;
}

std::string millilitres_text(double ml) {
  char buf[64];
  const double v = non_negative(ml);
  const auto res =
      std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, v < 10 ? 1 : 0);
  return std::string(buf, res.ptr) + " ml";
}

TintAmount tint_amount(const MatchRecord& m, double coverage, double canvas_cm2,
                       double ml_per_10cm2) {
  TintAmount a;
  a.area_cm2 = non_negative(coverage) * non_negative(canvas_cm2);
  a.ml = a.area_cm2 / 10.0 * non_negative(ml_per_10cm2);
  for (const RecipePaint& p : recipe_paints(m)) a.by_paint.push_back(a.ml * p.share);
  return a;
}

std::vector<PaintTotal> paint_totals(const std::vector<const MatchRecord*>& records,
                                     const std::vector<TintAmount>& amounts) {
  std::vector<PaintTotal> out;
  for (size_t t = 0; t < records.size() && t < amounts.size(); ++t) {
    const std::vector<RecipePaint> paints = recipe_paints(*records[t]);
    for (size_t p = 0; p < paints.size() && p < amounts[t].by_paint.size(); ++p) {
      auto it = std::find_if(out.begin(), out.end(),
                             [&](const PaintTotal& x) { return x.index == paints[p].index; });
      if (it == out.end()) it = out.insert(out.end(), {paints[p].index, paints[p].name, 0.0});
      it->ml += amounts[t].by_paint[p];
    }
  }
  return out;
}

}  // namespace tessaro
