// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "core/export/pdf_read.h"
#include "core/test_util.h"
#include "tessaro/core/percentages.h"

namespace tessaro {
namespace {

// Each share is rounded down to a whole percent and the points still missing from 100 go to the
// largest remainders. Three thirds give 33 + 33 + 33 = 99, so one point is left and the first
// entry becomes 34. Rounding each share on its own would print a sum of 99.
TEST(PercentagesTest, LargestRemainders) {
  struct Case {
    std::vector<double> shares;
    std::vector<int> pct;
  };
  const Case cases[] = {
      {{1.0 / 3, 1.0 / 3, 1.0 / 3}, {34, 33, 33}},
      {{0.5, 0.3, 0.2}, {50, 30, 20}},
      {{0.35, 0.65}, {35, 65}},
      {{0.14, 0.26, 0.6}, {14, 26, 60}},
      {{0.125, 0.125, 0.75}, {13, 12, 75}},  // equal remainders: list order
      {{}, {}},
      {{0.0, 1.0}, {0, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(largest_remainder_percentages(c.shares), c.pct);
}

// Every three-paint mix of the default grid (t and g in twentieths, g up to
// 0.6), its shares made in doubles as the match makes them, is split as the
// rule splits the exact shares, worked out here in whole four-hundredths.
TEST(PercentagesTest, ThreePaintMixesSplitAsInExactArithmetic) {
  constexpr int N = 20;
  int checked = 0;
  for (int a = 1; a < N; ++a) {
    for (int b = 0; b <= 12; ++b) {
      const double t = a / double(N), g = b / double(N);
      const std::vector<double> shares = {(1.0 - g) * t, (1.0 - g) * (1.0 - t), g};
      // Exact shares in four-hundredths: percentages are a quarter of them.
      const long long parts[3] = {(N - b) * a, (N - b) * (N - a), b * N};
      std::vector<int> expected(3);
      long long rem[3];
      int sum = 0;
      for (int k = 0; k < 3; ++k) {
        expected[k] = int(parts[k] / 4);
        rem[k] = parts[k] % 4;
        sum += expected[k];
      }
      for (int left = 100 - sum; left > 0; --left) {
        int best = -1;
        for (int k = 0; k < 3; ++k) {
          if (rem[k] >= 0 && (best < 0 || rem[k] > rem[best])) best = k;
        }
        ++expected[best];
        rem[best] = -1;
      }
      EXPECT_EQ(largest_remainder_percentages(shares), expected) << "t " << t << " g " << g;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 19 * 13);
  EXPECT_EQ(largest_remainder_percentages({0.9 * 0.35, 0.9 * 0.65, 0.1}),
            (std::vector<int>{32, 58, 10}));
}

// The box keeps the picture's proportions inside margins of 12 mm at the sides, 22 mm at the top
// and 18 mm at the bottom. It is centred across the page but hangs from the top margin, with box_y
// measured up from the page's bottom edge. For 1275 x 1700 the width limits: 210 - 24 = 186,
// height 186 × 4/3 = 248, and box_y = 297 - 22 - 248 = 27.
TEST(PreviewPageTest, BoxGeometry) {
  struct Case {
    double w_mm, h_mm;
    double page_w, box_x, box_y, box_w, box_h;
  };
  const Case cases[] = {
      {1275, 1700, 210, 12, 27, 186, 248},            // portrait, width-limited
      {1000, 1000, 210, 12, 89, 186, 186},            // square stays portrait
      {2000, 1000, 297, 12, 51.5, 273, 136.5},        // 2:1 landscape
      {500, 1500, 210, 62.1667, 18, 85.6667, 257},    // 1:3, height-limited
      {1700, 1275, 297, 35.1667, 18, 226.6667, 170},  // landscape, height-limited
  };
  for (const Case& c : cases) {
    const PreviewGeometry g = preview_geometry(c.w_mm, c.h_mm);
    EXPECT_DOUBLE_EQ(g.page_w, c.page_w) << c.w_mm << "x" << c.h_mm;
    EXPECT_NEAR(g.box_x, c.box_x, 1e-3) << c.w_mm << "x" << c.h_mm;
    EXPECT_NEAR(g.box_y, c.box_y, 1e-3) << c.w_mm << "x" << c.h_mm;
    EXPECT_NEAR(g.box_w, c.box_w, 1e-3) << c.w_mm << "x" << c.h_mm;
    EXPECT_NEAR(g.box_h, c.box_h, 1e-3) << c.w_mm << "x" << c.h_mm;
  }
}

TEST(PdfTextTest, StandInsForCharactersTheFontsLack) {
  EXPECT_EQ(printable_text("Bianco di Titanio · 003 — ×2 … café"),
            "Bianco di Titanio · 003 — ×2 … café");
  EXPECT_EQ(printable_text("darkest → lightest (area ∝ amount)"),
            "darkest → lightest (area ∝ amount)");
  // Names in other scripts print as written, in the Unicode fonts; what no
  // font has still gets a stand-in.
  EXPECT_EQ(printable_text("Żółty Łódź ﬁne"), "Żółty Łódź ﬁne");
  EXPECT_EQ(printable_text("藍 \xff\xfe blue\ttab"), "藍 ?? blue tab");
  EXPECT_EQ(printable_text("Кадмий \U0001F3A8"), "Кадмий ?");
  // Widths come from the fonts' metrics: Helvetica "A" is 667/1000 em.
  EXPECT_NEAR(text_width_pt("A", PdfFontFace::Helvetica, 10), 6.67, 1e-9);
  EXPECT_NEAR(text_width_pt("→", PdfFontFace::Helvetica, 10), 9.87, 1e-9);
  EXPECT_GT(text_width_pt("Wide", PdfFontFace::HelveticaBold, 9),
            text_width_pt("Wide", PdfFontFace::Helvetica, 9));
}

// Consecutive ids collapse into a range, even when there are just two, and separate groups are
// joined by commas: 4, 7, 8, 9, 12 gives three groups.
TEST(LegendFitTest, RegionRangesAndLongLines) {
  struct Case {
    std::vector<int> ids;
    const char* line;
  };
  std::vector<int> thousand(1000);
  for (int i = 0; i < 1000; ++i) thousand[i] = 1187 + i;
  const Case cases[] = {
      {{7}, "Regions: 7"},
      {{7, 8}, "Regions: 7–8"},
      {thousand, "Regions: 1187–2186"},
      {{4, 7, 8, 9, 12}, "Regions: 4, 7–9, 12"},
  };
  for (const Case& c : cases) EXPECT_EQ(regions_line(c.ids), c.line);

  const std::string mix =
      "Mix: 34% Maimeri Acrilico 200ml 120 · Cadmium Red Deep Hue  +  33% Maimeri Acrilico "
      "200ml 401 · Ultramarine Blue Deep  +  33% Maimeri Acrilico 200ml 018 · Titanium White   (dE "
      "3.4)";
  // The line starts at 9 pt and has 131 mm. It is still too long at 6 pt, the smallest size, so
  // its end is cut and replaced by an ellipsis.
  const FittedText f = fit_text(mix, PdfFontFace::Helvetica, 9, 131);
  EXPECT_EQ(f.size_pt, 6.0);
  // The ellipsis takes three bytes in UTF-8, hence the last three chars.
  EXPECT_EQ(f.text.substr(f.text.size() - 3), "…");
  EXPECT_LE(text_width_pt(f.text, PdfFontFace::Helvetica, 6) / PT_PER_MM, 131);
  const FittedText short_line =
      fit_text("Closest tube: Ocra Gialla   (dE 2.0)", PdfFontFace::Helvetica, 9, 131);
  EXPECT_EQ(short_line.size_pt, 9.0);
  EXPECT_EQ(short_line.text, "Closest tube: Ocra Gialla   (dE 2.0)");
}

// A colour result of n tints, tint k of lightness 10 × k with a share of
// coverage[k], and its matches.
struct Result {
  QuantizeResult qr;
  // One record per tint, at the same index as the tint's row in the centres.
  std::vector<MatchRecord> matches;
  // Empty unless a test fills it, which is why the header can read "0 numbered regions".
  std::vector<Region> regions;
};

Result tints_result(const std::vector<float>& coverage) {
  Result r;
  const int n = static_cast<int>(coverage.size());
  r.qr.labels = cv::Mat(4, 4, CV_32S, cv::Scalar(0));
  r.qr.centers_rgb = cv::Mat(n, 3, CV_8U);
  // All three columns start at 128; the loop then overwrites the first with the lightness.
  // Lightness rises with k, so the darkest-first order of the legend is also the index order.
  r.qr.centers_lab = cv::Mat(n, 3, CV_32F, cv::Scalar(128));
  for (int k = 0; k < n; ++k) {
    // Red has to fit in a byte, so 10 × k allows at most 26 tints. It also tells the rows apart:
    // tint index 3 prints as RGB 30,100,100.
    r.qr.centers_rgb.at<uint8_t>(k, 0) = static_cast<uint8_t>(10 * k);
    r.qr.centers_rgb.at<uint8_t>(k, 1) = r.qr.centers_rgb.at<uint8_t>(k, 2) = 100;
    r.qr.centers_lab.at<float>(k, 0) = static_cast<float>(10 * k);
  }
  r.qr.coverage = coverage;
  // Default records hold no tube and no mix, which is what makes a row say that no tube matched.
  r.matches.resize(n);
  return r;
}

std::string legend_pdf(const Result& r, const test::TempDir& dir, const Paper& paper = A4_PAPER,
                       const LegendAmounts* amounts = nullptr) {
  const std::string pdf = (dir.path() / "legend.pdf").string();
  PdfCanvas c(pdf);
  draw_legend_pages(c, r.qr, r.matches, r.regions, paper, amounts);
  c.commit();
  return pdf;
}

TEST(LegendPagesTest, TenRowsAPageUnderTheSameHeader) {
  test::TempDir dir;
  Result r = tints_result(std::vector<float>(16, 1.0f / 16));
  r.qr.coverage[3] = 0.000001f;  // a speck of a few pixels still has its row
  const std::string pdf = legend_pdf(r, dir);
  ASSERT_EQ(test::page_count(pdf), 2);
  const std::string p1 = test::squeezed(test::page_text(pdf, 1)),
                    p2 = test::squeezed(test::page_text(pdf, 2));
  for (const std::string& p : {p1, p2}) {
    EXPECT_NE(p.find("Tessaro Studio — Tints & acrylics legend"), std::string::npos);
    EXPECT_NE(p.find("16 tints used · 0 numbered regions · darkest → lightest"), std::string::npos)
        << p;
    EXPECT_NE(p.find("(area ∝ amount)"), std::string::npos);
  }
  EXPECT_NE(p1.find("Step 10 · Tint 10"), std::string::npos);
  EXPECT_EQ(p1.find("Step 11 "), std::string::npos);
  EXPECT_NE(p2.find("Step 11 · Tint 11"), std::string::npos);
  EXPECT_NE(p2.find("Step 16 · Tint 16"), std::string::npos);
  // Never "0.0%" for a tint that is listed.
  EXPECT_NE(p1.find("Step 4 · Tint 4 (< 0.1% area) RGB 30,100,100"), std::string::npos) << p1;
  EXPECT_NE(p1.find("No tube matched (empty palette)"), std::string::npos);
  // The arrow and the proportionality sign come from the Symbol font.
  EXPECT_NE(test::command_output("pdffonts " + test::quoted(pdf)).find("Symbol"),
            std::string::npos);
}

TEST(LegendPagesTest, EveryRegionOfAThousandIsListed) {
  test::TempDir dir;
  Result r = tints_result({0.4f, 0.3f, 0.2f, 0.1f});
  // Painting order: tint 0 (darkest) first, 400, 300, 200 and 100 regions.
  const int counts[] = {400, 300, 200, 100};
  // id is not reset between tints, so the blocks are 1–400, 401–700, 701–900 and 901–1000. Each
  // tint's ids are consecutive and fit in a single printed range.
  for (int k = 0, id = 1; k < 4; ++k) {
    for (int i = 0; i < counts[k]; ++i, ++id) r.regions.push_back({id, k, {0, 0}, 10});
  }
  const std::string text = test::squeezed(test::page_text(legend_pdf(r, dir), 1));
  // Index 0 is unused, so that an id is its own index.
  std::vector<bool> listed(1001, false);
  // The iterators refer to both the text and the regex, so both must be named objects that outlive
  // the loop.
  const std::regex range(R"(Regions: (\d+)–(\d+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), range);
       it != std::sregex_iterator(); ++it) {
    // The limit of 1000 keeps a wrongly printed larger id from writing past the end of the vector.
    for (int id = std::stoi((*it)[1]); id <= std::stoi((*it)[2]) && id <= 1000; ++id) {
      listed[id] = true;
    }
  }
  EXPECT_EQ(std::count(listed.begin() + 1, listed.end(), true), 1000) << text;
  EXPECT_NE(text.find("Regions: 1–400"), std::string::npos);
  EXPECT_NE(text.find("Regions: 901–1000"), std::string::npos);
}

TEST(LegendPagesTest, EmptyResultAndUnlistedTints) {
  test::TempDir dir;
  const std::string empty = legend_pdf(tints_result({0.0f, 0.0f}), dir);
  EXPECT_EQ(test::page_count(empty), 1);
  EXPECT_NE(test::page_text(empty, 1).find("0 tints used"), std::string::npos);

  // Tint 2 lost its pixels: the others keep their numbers.
  const std::string gap = legend_pdf(tints_result({0.5f, 0.0f, 0.5f}), dir);
  const std::string text = test::squeezed(test::page_text(gap, 1));
  EXPECT_NE(text.find("Step 1 · Tint 1"), std::string::npos);
  EXPECT_NE(text.find("Step 2 · Tint 3"), std::string::npos);
  EXPECT_EQ(text.find("Tint 2"), std::string::npos);

  // With numbers, a tint without a region is painted nowhere: not listed, and
  // the header says what became of it.
  Result unpainted = tints_result({0.5f, 0.25f, 0.25f});
  unpainted.regions = {{1, 0, {0, 0}, 10}, {2, 2, {0, 0}, 10}};
  const std::string said = (dir.path() / "said.pdf").string();
  {
    PdfCanvas c(said);
    draw_legend_pages(c, unpainted.qr, unpainted.matches, unpainted.regions, A4_PAPER, nullptr,
                      "3 tints asked, 2 painted: one had no area large enough at 60 cm");
    c.commit();
  }
  const std::string listed = test::squeezed(test::page_text(said, 1));
  EXPECT_NE(listed.find("3 tints asked, 2 painted: one had no area large enough at 60 cm · 2 "
                        "numbered regions"),
            std::string::npos)
      << listed;
  EXPECT_NE(listed.find("Step 2 · Tint 3"), std::string::npos);
  EXPECT_EQ(listed.find("Tint 2"), std::string::npos);
}

TEST(LegendPagesTest, LongRowStaysClearOfTheBlobs) {
  test::TempDir dir;
  Result r = tints_result({0.5f, 0.5f});
  r.regions.push_back({1, 0, {0, 0}, 10});
  for (int i = 0; i < 45; ++i) r.regions.push_back({100 + i, 1, {0, 0}, 10});
  Mix3Match m3;
  m3.frac_i = m3.frac_j = m3.frac_m = 1.0 / 3;
  m3.name_i = "Maimeri Acrilico 200ml 120 · Cadmium Red Deep Hue";
  m3.name_j = "Maimeri Acrilico 200ml 401 · Ultramarine Blue Deep";
  m3.name_m = "Maimeri Acrilico 200ml 018 · Titanium White";
  m3.rgb_i = {160, 30, 30};
  m3.rgb_j = {20, 30, 120};
  m3.rgb_m = {250, 250, 250};
  m3.dE = 3.44;
  r.matches[1].single = SingleMatch{3, "Żółty kadmowy 中", 7.0};
  r.matches[1].mix3 = m3;
  MixMatch m2;
  m2.frac_i = 0.5;
  m2.name_i = "Ocra Gialla";
  m2.name_j = "Bianco";
  m2.rgb_i = {200, 150, 40};
  m2.rgb_j = {255, 255, 255};
  r.matches[0].mix = m2;
  const std::string pdf = legend_pdf(r, dir);
  const std::vector<test::Word> words = test::page_words(pdf, 1);
  ASSERT_FALSE(words.empty());
  // Blob cell of a three-paint mix: from 195 − 28 = 167 mm.
  const double cell_left_pt = 167 * PT_PER_MM;
  std::vector<std::string> captions;
  for (const test::Word& w : words) {
    EXPECT_LE(w.x_max, 195 * PT_PER_MM + 0.5) << w.text;
    if (w.y_min < 36 * PT_PER_MM) continue;  // the header spans the page
    if (w.x_min >= cell_left_pt) {
      captions.push_back(w.text);
    } else {
      EXPECT_LT(w.x_max, cell_left_pt) << w.text;
    }
  }
  // 34/33/33 under the three dabs; 50/50 under the two of the other row.
  EXPECT_EQ(std::count(captions.begin(), captions.end(), "34%"), 1);
  EXPECT_EQ(std::count(captions.begin(), captions.end(), "33%"), 2);
  EXPECT_EQ(std::count(captions.begin(), captions.end(), "50%"), 2);
  const std::string text = test::squeezed(test::page_text(pdf, 1));
  EXPECT_NE(text.find("Mix: 34% Maimeri"), std::string::npos);
  EXPECT_NE(text.find("…"), std::string::npos);
  EXPECT_NE(text.find("Regions: 100–144"), std::string::npos) << text;
  EXPECT_NE(text.find("Closest tube: Żółty kadmowy 中 (dE 7.0)"), std::string::npos) << text;
  EXPECT_NE(text.find("Mix: 50% Ocra Gialla + 50% Bianco"), std::string::npos) << text;
}

// A recipe in parts on a 30 x 30 cm canvas at 0.1 ml per 10 cm²: the row
// gives the parts, the tint's area and paint and each dab's ml; the first
// page ends with the totals and the painter's notes, below the rows.
TEST(LegendPagesTest, RecipesInPartsWithPaintAmounts) {
  test::TempDir dir;
  Result r = tints_result({0.75f, 0.25f});
  MixMatch green;
  green.i = 1;
  green.j = 2;
  green.name_i = "Studio Acrylic 401 · Ultramarine Blue";
  green.name_j = "Studio Acrylic 102 · Cadmium Yellow";
  green.rgb_i = {30, 40, 150};
  green.rgb_j = {255, 214, 0};
  green.parts_i = 1;
  green.parts_j = 2;
  green.frac_i = 1.0 / 3;
  green.dE = 2.24;
  green.rgb_mix = {69, 140, 59};
  r.matches[0].single = SingleMatch{2, green.name_j, 30.0, green.rgb_j};
  r.matches[0].mix = green;
  r.matches[1].single = SingleMatch{1, green.name_i, 1.5, green.rgb_i};
  const LegendAmounts amounts{30.0 * 30.0, 0.1};
  const std::string pdf = legend_pdf(r, dir, A4_PAPER, &amounts);
  ASSERT_EQ(test::page_count(pdf), 1);
  const std::string text = test::squeezed(test::page_text(pdf, 1));
  EXPECT_NE(text.find("Mix of Studio Acrylic: 2 parts 102 · Cadmium Yellow + 1 part 401 · "
                      "Ultramarine Blue"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("675 cm² · 6.8 ml"), std::string::npos) << text;  // 9 ml × 3/4
  EXPECT_NE(text.find("225 cm² · 2.2 ml"), std::string::npos) << text;  // 2.25 to even
  EXPECT_NE(text.find("dE 2.2"), std::string::npos) << text;            // under the mixed colour
  EXPECT_NE(text.find("Paint to have at hand of Studio Acrylic, at 0.10 ml per 10 cm²"),
            std::string::npos)
      << text;
  // The yellow is 2/3 of the green; the blue 1/3 of it and all of the other tint.
  EXPECT_NE(text.find("102 · Cadmium Yellow: 4.5 ml"), std::string::npos) << text;
  EXPECT_NE(text.find("401 · Ultramarine Blue: 4.5 ml"), std::string::npos) << text;
  EXPECT_NE(text.find("may need two coats"), std::string::npos) << text;
  EXPECT_NE(text.find("mix a shade lighter"), std::string::npos) << text;
  std::vector<std::string> ml_captions;
  for (const test::Word& w : test::page_words(pdf, 1)) {
    EXPECT_LE(w.x_max, 195 * PT_PER_MM + 0.5) << w.text;
    EXPECT_GE(w.y_min, 0.0) << w.text;
    if (w.text == "ml") ml_captions.push_back(w.text);
  }
  // Per row one total and a caption per dab (2 + 1), the foot's heading and
  // its two totals.
  EXPECT_EQ(ml_captions.size(), 2u + 3u + 1u + 2u);

  // Sixteen tints: the first page keeps room for its foot, ten rows on A4
  // still; on A3 fifteen instead of sixteen.
  Result many = tints_result(std::vector<float>(16, 1.0f / 16));
  for (MatchRecord& m : many.matches) m = r.matches[0];
  const std::string a4 = legend_pdf(many, dir, A4_PAPER, &amounts);
  EXPECT_EQ(test::page_count(a4), 2);
  EXPECT_NE(test::squeezed(test::page_text(a4, 1)).find("Step 10 "), std::string::npos);
  const std::string a3 = legend_pdf(many, dir, *find_paper("a3"), &amounts);
  ASSERT_EQ(test::page_count(a3), 2);
  EXPECT_NE(test::squeezed(test::page_text(a3, 1)).find("Step 15 "), std::string::npos);
  EXPECT_NE(test::squeezed(test::page_text(a3, 2)).find("Step 16 "), std::string::npos);
  EXPECT_EQ(test::squeezed(test::page_text(a3, 2)).find("Paint to have at hand"),
            std::string::npos);
}

// Paint names in any script print as written, in embedded font subsets.
TEST(LegendPagesTest, NamesInEveryScriptPrintAsWritten) {
  test::TempDir dir;
  Result r = tints_result({0.3f, 0.3f, 0.4f});
  r.matches[0].single = SingleMatch{0, "Żółcień kadmowa jasna", 2.0};
  r.matches[1].single = SingleMatch{1, "Кадмий жёлтый светлый", 3.0};
  r.matches[2].single = SingleMatch{2, "カドミウムイエロー ライト", 4.0};
  const std::string pdf = legend_pdf(r, dir);
  const std::string text = test::squeezed(test::page_text(pdf, 1));
  for (const char* name :
       {"Żółcień kadmowa jasna", "Кадмий жёлтый светлый", "カドミウムイエロー ライト"}) {
    EXPECT_NE(text.find(std::string("Closest tube: ") + name), std::string::npos) << name << "\n"
                                                                                  << text;
  }
  const std::string fonts = test::command_output("pdffonts " + test::quoted(pdf));
  EXPECT_NE(fonts.find("+DejaVuSans "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("+DroidSansFallback"), std::string::npos) << fonts;
  for (const char* face : {"DejaVuSans ", "DroidSansFallback"}) {
    const size_t at = fonts.find(std::string("+") + face);
    ASSERT_NE(at, std::string::npos) << face;
    const std::string line = fonts.substr(at, fonts.find('\n', at) - at);
    EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;  // embedded, subset, mapped
  }
}

// The margins are those of A4. Letter at 1275 x 1700 is limited by height: 279.4 - 40 = 239.4,
// width 239.4 × 3/4 = 179.55, and box_x = (215.9 - 179.55) / 2 = 18.175.
TEST(PreviewPageTest, BoxGeometryOnOtherPapers) {
  struct Case {
    const char* paper;
    double w_mm, h_mm;
    double page_w, page_h, box_x, box_y, box_w, box_h;
  };
  const Case cases[] = {
      {"letter", 1275, 1700, 215.9, 279.4, 18.175, 18, 179.55, 239.4},  // height-limited
      {"letter", 1000, 1000, 215.9, 279.4, 12, 65.5, 191.9, 191.9},
      {"letter", 2000, 1000, 279.4, 215.9, 12, 66.2, 255.4, 127.7},  // landscape
      {"a3", 1000, 1000, 297, 420, 12, 125, 273, 273},
      {"a3", 2000, 1000, 420, 297, 12, 77, 396, 198},
  };
  for (const Case& c : cases) {
    // The result of find_paper is dereferenced at once, so the table may use only names it knows.
    const PreviewGeometry g = preview_geometry(c.w_mm, c.h_mm, *find_paper(c.paper));
    const std::string what = std::string(c.paper) + " " + std::to_string(c.w_mm);
    EXPECT_DOUBLE_EQ(g.page_w, c.page_w) << what;
    EXPECT_DOUBLE_EQ(g.page_h, c.page_h) << what;
    EXPECT_NEAR(g.box_x, c.box_x, 1e-3) << what;
    EXPECT_NEAR(g.box_y, c.box_y, 1e-3) << what;
    EXPECT_NEAR(g.box_w, c.box_w, 1e-3) << what;
    EXPECT_NEAR(g.box_h, c.box_h, 1e-3) << what;
  }
}

TEST(LegendPagesTest, RowsPerPageFollowThePaper) {
  // 16 tints: nine rows fit a Letter page under the header, sixteen an A3 one.
  test::TempDir dir;
  const Result r = tints_result(std::vector<float>(16, 1.0f / 16));
  const std::string letter = legend_pdf(r, dir, *find_paper("letter"));
  ASSERT_EQ(test::page_count(letter), 2);
  for (int p = 1; p <= 2; ++p) {
    const auto [w, h] = test::page_size_pt(letter, p);
    // Letter is 8.5 x 11 inches; at 72 points an inch that is 612 x 792.
    EXPECT_NEAR(w, 612.0, 0.01);
    EXPECT_NEAR(h, 792.0, 0.01);
  }
  const std::string p1 = test::squeezed(test::page_text(letter, 1));
  EXPECT_NE(p1.find("Step 9 · Tint 9"), std::string::npos) << p1;
  // The trailing space makes the search match the whole number 10 and nothing longer.
  EXPECT_EQ(p1.find("Step 10 "), std::string::npos) << p1;
  EXPECT_NE(test::squeezed(test::page_text(letter, 2)).find("Step 10 · Tint 10"),
            std::string::npos);
  // Everything keeps the page's 15 mm margins (words' boxes from the top).
  for (const test::Word& word : test::page_words(letter, 1)) {
    // The half point allows for word boxes slightly larger than the glyphs' advance; y grows
    // downwards here, so y_max is a word's lower edge.
    EXPECT_LE(word.x_max, (215.9 - 15) * PT_PER_MM + 0.5) << word.text;
    EXPECT_GE(word.y_min, 15 * PT_PER_MM - 0.5) << word.text;
    EXPECT_LE(word.y_max, 792.0 - 15 * PT_PER_MM) << word.text;
  }

  const std::string a3 = legend_pdf(r, dir, *find_paper("a3"));
  ASSERT_EQ(test::page_count(a3), 1);
  const auto [w, h] = test::page_size_pt(a3, 1);
  EXPECT_NEAR(w, 297 * PT_PER_MM, 0.01);
  EXPECT_NEAR(h, 420 * PT_PER_MM, 0.01);
  EXPECT_NE(test::squeezed(test::page_text(a3, 1)).find("Step 16 · Tint 16"), std::string::npos);
}

}  // namespace
}  // namespace tessaro
