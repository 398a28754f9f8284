// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colorize/match.h"

#include <gtest/gtest.h>

#include <optional>

#include "tessaro/core/palette/builtin_palettes.h"

namespace tessaro {
namespace {

cv::Mat tints(std::initializer_list<Rgb> colours) {
  cv::Mat m(static_cast<int>(colours.size()), 3, CV_8U);
  int r = 0;
  for (const Rgb& c : colours) {
    for (int k = 0; k < 3; ++k) m.at<uint8_t>(r, k) = static_cast<uint8_t>(c[k]);
    ++r;
  }
  return m;
}

// An RGB colour whose Lab is exactly lab, looked for around lab_to_rgb(lab).
std::optional<Rgb> rgb_with_lab(const Lab& lab) {
  const Rgb c = lab_to_rgb(lab);
  constexpr int R = 6, SIDE = 2 * R + 1;
  cv::Mat cube(SIDE * SIDE * SIDE, 1, CV_8UC3);
  int n = 0;
  for (int dr = -R; dr <= R; ++dr)
    for (int dg = -R; dg <= R; ++dg)
      for (int db = -R; db <= R; ++db)
        cube.at<cv::Vec3b>(n++) =
            cv::Vec3b(cv::saturate_cast<uint8_t>(c[0] + dr), cv::saturate_cast<uint8_t>(c[1] + dg),
                      cv::saturate_cast<uint8_t>(c[2] + db));
  const cv::Mat labs = rgb_to_lab(cube);
  for (int k = 0; k < n; ++k) {
    const cv::Vec3f v = labs.at<cv::Vec3f>(k);
    if (v[0] == lab[0] && v[1] == lab[1] && v[2] == lab[2]) {
      const cv::Vec3b p = cube.at<cv::Vec3b>(k);
      return Rgb{p[0], p[1], p[2]};
    }
  }
  return std::nullopt;
}

// A tint and a palette whose paints sit at the given Lab offsets from it.
bool build_around(const std::vector<std::array<float, 3>>& offsets, Rgb& tint, Palette& pal) {
  for (int r = 96; r <= 160; r += 8) {
    const Lab t = rgb_to_lab(Rgb{r, 110, 100});
    pal = Palette{};
    bool ok = true;
    for (const auto& o : offsets) {
      const auto rgb = rgb_with_lab(Lab{t[0] + o[0], t[1] + o[1], t[2] + o[2]});
      if (!rgb) {
        ok = false;
        break;
      }
      pal.paints.push_back({"p" + std::to_string(pal.paints.size()), "", "", *rgb});
    }
    if (ok) {
      tint = {r, 110, 100};
      return true;
    }
  }
  return false;
}

TEST(MatchTest, EmptyPaletteGivesEmptyRecords) {
  const MatchList m =
      match_clusters(tints({{1, 2, 3}, {200, 0, 0}, {9, 9, 9}}), Palette{}, true, true);
  ASSERT_EQ(m.size(), 3u);
  for (const MatchRecord& r : m) {
    EXPECT_FALSE(r.single);
    EXPECT_FALSE(r.mix);
    EXPECT_FALSE(r.mix3);
  }
}

TEST(MatchTest, SinglePaintNamesAndExactColours) {
  const MatchList g = match_clusters(tints({{244, 244, 238}}), builtin_generic(), true, true);
  ASSERT_EQ(g.size(), 1u);
  ASSERT_TRUE(g[0].single);
  EXPECT_EQ(g[0].single->index, 0);
  EXPECT_EQ(g[0].single->name, "Titanium White");
  EXPECT_EQ(g[0].single->dE, 0.0);
  EXPECT_FALSE(g[0].mix);
  EXPECT_FALSE(g[0].mix3);
  const MatchList a =
      match_clusters(tints({{192, 192, 192}}), builtin_maimeri_acrilico_200ml(), true, true);
  EXPECT_EQ(a[0].single->name, "Maimeri Acrilico 003 \u00B7 Argento");
}

TEST(MatchTest, MixMargins) {
  // Paint 0 is 1 away; paints 1 and 2 mix half and half to 0.5 away: exactly
  // 0.5 better, not proposed.
  Rgb tint;
  Palette pal;
  ASSERT_TRUE(build_around({{1, 0, 0}, {0, 3, 0}, {1, -3, 0}}, tint, pal));
  MatchList m = match_clusters(tints({tint}), pal);
  ASSERT_TRUE(m[0].single);
  EXPECT_EQ(m[0].single->dE, 1.0);
  const auto best = pal.best_mix2(rgb_to_lab(tint));
  ASSERT_TRUE(best);
  EXPECT_EQ(best->dE, 0.5);
  EXPECT_FALSE(m[0].mix);

  // 40 % and 60 % of paints 1 and 2 come to 0.4899 away: 0.51 better, proposed.
  ASSERT_TRUE(build_around({{1, 0, 0}, {-4, -4, -1}, {3, 3, 0}}, tint, pal));
  m = match_clusters(tints({tint}), pal);
  ASSERT_TRUE(m[0].mix);
  EXPECT_NEAR(m[0].single->dE - m[0].mix->dE, 0.51, 0.001);
  EXPECT_EQ(m[0].mix->i, 1);
  EXPECT_EQ(m[0].mix->j, 2);
  EXPECT_NEAR(m[0].mix->frac_i, 0.4, 1e-12);
  EXPECT_EQ(m[0].mix->name_j, "p2");
  EXPECT_EQ(m[0].mix->rgb_i, pal.paints[1].rgb);
  EXPECT_FALSE(m[0].mix3);

  EXPECT_FALSE(match_clusters(tints({tint}), pal, false, true)[0].mix);
}

// Mixes are weighed in whole numbers, so equal candidates tie exactly and a
// margin met exactly is not exceeded.
TEST(MatchTest, TiesAndMarginsAreExact) {
  // Paints 53 and 56 of the 98-paint palette have the same colour: the lower
  // index is named.
  const Palette big = builtin_maimeri_acrilico_200ml();
  ASSERT_EQ(big.paints[53].rgb, big.paints[56].rgb);
  const MatchList m = match_clusters(tints({{144, 38, 37}}), big);
  ASSERT_TRUE(m[0].mix);
  EXPECT_TRUE(m[0].mix->i == 53 || m[0].mix->j == 53) << m[0].mix->i << " " << m[0].mix->j;
  EXPECT_NE(m[0].mix->i, 56);
  EXPECT_NE(m[0].mix->j, 56);

  // 10 % of the dark grey and 90 % of the light one come to exactly 8.5 from
  // the tint, the light grey alone to 9: exactly 0.5 better, not proposed.
  Palette greys;
  greys.paints = {{"dark", "", "", {42, 42, 42}}, {"light", "", "", {213, 213, 213}}};
  const MatchList g = match_clusters(tints({{204, 204, 204}}), greys);
  ASSERT_TRUE(g[0].single);
  EXPECT_EQ(g[0].single->dE, 9.0);
  const auto pair = greys.best_mix2(rgb_to_lab(Rgb{204, 204, 204}));
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->dE, 8.5);
  EXPECT_FALSE(g[0].mix);
}

TEST(MatchTest, ThreePaintMixes) {
  const Palette poly = builtin_maimeri_polycolor();
  const cv::Mat t = tints({{24, 40, 72}, {200, 120, 160}, {70, 160, 90}});
  const MatchList m = match_clusters(t, poly, true, true);
  ASSERT_EQ(m.size(), 3u);
  // Without a two-paint mix the three-paint one is weighed against the single paint.
  EXPECT_FALSE(m[0].mix);
  ASSERT_TRUE(m[0].mix3);
  EXPECT_LT(m[0].mix3->dE + MIX3_MARGIN, m[0].single->dE);
  for (const MatchRecord& r : m) {
    if (r.mix3) {
      const double reference = r.mix ? r.mix->dE : r.single->dE;
      EXPECT_LT(r.mix3->dE + MIX3_MARGIN, reference);
      EXPECT_NEAR(r.mix3->frac_i + r.mix3->frac_j + r.mix3->frac_m, 1.0, 1e-12);
      EXPECT_LT(r.mix3->i, r.mix3->j);
      EXPECT_EQ(r.mix3->name_m, poly.paints[r.mix3->m].label());
      EXPECT_EQ(r.mix3->rgb_m, poly.paints[r.mix3->m].rgb);
    }
  }
  for (const MatchRecord& r : match_clusters(t, poly, false, true)) {
    EXPECT_FALSE(r.mix);
    EXPECT_FALSE(r.mix3);
  }
  for (const MatchRecord& r : match_clusters(t, poly, true, false)) EXPECT_FALSE(r.mix3);
  // No white, black or grey: never a three-paint mix.
  Palette chromatic = poly;
  chromatic.paints.erase(chromatic.paints.begin() + 24);
  chromatic.paints.erase(chromatic.paints.begin(), chromatic.paints.begin() + 2);
  for (const MatchRecord& r : match_clusters(t, chromatic, true, true)) EXPECT_FALSE(r.mix3);
}

}  // namespace
}  // namespace tessaro
