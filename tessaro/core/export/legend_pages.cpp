// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cmath>
#include <numeric>

#include "tessaro/core/colorize/recipe.h"
#include "tessaro/core/export/pages.h"
#include "tessaro/core/percentages.h"

namespace tessaro {

namespace {

constexpr double MARGIN = 15.0, ROW_H = 22.0, HEADER_H = 18.0;
constexpr double TEXT_X = MARGIN + 18.0;  // text column, right of the swatch
constexpr double TEXT_GAP = 2.0;          // kept free before the blob cell
constexpr double MIN_FONT_PT = 6.0;

double width_mm(const std::string& text, PdfFontFace face, double size_pt) {
  return text_width_pt(text, face, size_pt) / PT_PER_MM;
}

// Drops whole UTF-8 characters from the end of text until text + "…" fits.
std::string cut_with_ellipsis(std::string text, PdfFontFace face, double size_pt, double max_w_mm) {
  const std::string ellipsis = "…";
  while (!text.empty() && width_mm(text + ellipsis, face, size_pt) > max_w_mm) {
    // Steps back over continuation bytes (10xxxxxx) to the character's lead byte, so the erase
    // never leaves half a character. If nothing fits, the ellipsis is returned alone, even when it
    // is wider than the limit.
    size_t n = text.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.erase(n);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + ellipsis;
}

void set_rgb_fill(PdfCanvas& c, const Rgb& rgb) {
  c.set_fill_rgb(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
}

// The first column of the Lab centres. A missing row or another matrix type gives 0, as at<float>
// would otherwise read outside the data or misread it.
double lightness(const QuantizeResult& qr, int k) {
  return k < qr.centers_lab.rows && qr.centers_lab.type() == CV_32FC1
             ? qr.centers_lab.at<float>(k, 0)
             : 0.0;
}

double coverage(const QuantizeResult& qr, int k) {
  return k < static_cast<int>(qr.coverage.size()) ? qr.coverage[k] : 0.0;
}

void header(PdfCanvas& c, double page_w, double& y, size_t n_tints, size_t n_regions,
            const std::string& tints_note) {
  c.set_fill_grey(0.0);
  c.set_font(PdfFontFace::HelveticaBold, 14);
  c.text(MARGIN, y - 6, "Tessaro Studio — Tints & acrylics legend");
  const FittedText sub =
      fit_text((tints_note.empty() ? std::to_string(n_tints) + " tints used" : tints_note) + " · " +
                   std::to_string(n_regions) +
                   " numbered regions · darkest → lightest · blobs on the right show the mix ratio "
                   "(area ∝ amount)",
               PdfFontFace::Helvetica, 9, page_w - 2 * MARGIN);
  c.set_font(PdfFontFace::Helvetica, sub.size_pt);
  c.set_fill_grey(0.4);
  c.text(MARGIN, y - 11, sub.text);
  c.set_fill_grey(0.0);
  y -= HEADER_H;
}

// A tint's share of the area with one decimal; a share that rounds to 0.0
// but is painted shows as "< 0.1".
std::string share_text(double coverage) {
  const std::string s = format_fixed(coverage * 100.0, 1);
  return s == "0.0" ? "< 0.1" : s;
}

// Draws text at (x, y), shrunk or cut to end within max_w_mm.
void fitted(PdfCanvas& c, double x, double y, const std::string& text, PdfFontFace face,
            double size_pt, double max_w_mm) {
  const FittedText f = fit_text(text, face, size_pt, max_w_mm);
  c.set_font(face, f.size_pt);
  c.text(x, y, f.text);
}

// The head that every name shares up to a blank, when each goes on after
// it: the range of paints of one maker ("Maimeri Polycolor ").
std::string common_range(const std::vector<std::string>& names) {
  std::string head = names.empty() ? "" : names[0];
  for (const std::string& name : names) {
    size_t n = 0;
    while (n < head.size() && n < name.size() && head[n] == name[n]) ++n;
    head.resize(n);
  }
  const size_t blank = head.rfind(' ');
  head.resize(blank == std::string::npos ? 0 : blank + 1);
  for (const std::string& name : names) {
    if (name.size() <= head.size()) return "";
  }
  return names.size() < 2 ? "" : head;
}

// "Mix: 2 parts … + 1 part …"; paints of one range are named once, so a
// recipe of three long labels still fits its line:
// "Mix of Maimeri Polycolor: 5 parts 161 · Terra di Siena Bruciata + …".
std::string parts_line(std::vector<RecipePaint> paints) {
  std::vector<std::string> names;
  for (const RecipePaint& p : paints) names.push_back(p.name);
  std::string head = common_range(names);
  if (head.empty()) return "Mix: " + parts_text(paints);
  for (RecipePaint& p : paints) p.name.erase(0, head.size());
  head.pop_back();
  return "Mix of " + head + ": " + parts_text(paints);
}

constexpr double MIXED_W = 9.0;    // the mixed colour's square
constexpr double MIXED_GAP = 2.0;  // between it and the dabs
constexpr double FOOT_TOP = 44.0;  // the first page's totals and notes: below ten A4 rows

// The first page's foot: the paint every tube must give, and what a painter
// should know before mixing. Fits the space below a full page of rows.
void draw_totals_and_notes(PdfCanvas& c, double page_w, std::vector<PaintTotal> totals,
                           double ml_per_10cm2) {
  const double width = page_w - 2 * MARGIN;
  double y = FOOT_TOP - 3.5;
  std::vector<std::string> names;
  for (const PaintTotal& t : totals) names.push_back(t.name);
  std::string range = common_range(names);
  for (PaintTotal& t : totals) t.name.erase(0, range.size());
  if (!range.empty()) range = " of " + range.substr(0, range.size() - 1);
  c.set_fill_grey(0.0);
  fitted(c, MARGIN, y,
         "Paint to have at hand" + range + ", at " + format_fixed(ml_per_10cm2, 2) +
             " ml per 10 cm² (about two coats):",
         PdfFontFace::HelveticaBold, 8, width);
  constexpr int ROWS = 6, MAX_COLS = 5;
  constexpr double STEP = 3.0, SIZE = 7;
  const int n = static_cast<int>(totals.size());
  const int cols = std::clamp((n + ROWS - 1) / ROWS, 3, MAX_COLS);
  const int shown = std::min(n, ROWS * cols);
  const double col_w = width / cols;
  for (int p = 0; p < shown; ++p) {
    const double x = MARGIN + (p / ROWS) * col_w, ty = y - 3.5 - (p % ROWS) * STEP;
    if (p == shown - 1 && shown < n) {
      fitted(c, x, ty, "+ " + std::to_string(n - p) + " more paints", PdfFontFace::Helvetica, SIZE,
             col_w - 2);
      break;
    }
    // The amount is never cut: a long name gives way.
    const std::string amount = ": " + millilitres_text(totals[p].ml);
    const double name_w = col_w - 2 - width_mm(amount, PdfFontFace::Helvetica, SIZE);
    const FittedText name = fit_text(totals[p].name, PdfFontFace::Helvetica, SIZE, name_w);
    c.set_font(PdfFontFace::Helvetica, name.size_pt);
    c.text(x, ty, name.text);
    c.set_font(PdfFontFace::Helvetica, SIZE);
    c.text(x + width_mm(name.text, PdfFontFace::Helvetica, name.size_pt), ty, amount);
  }
  c.set_fill_grey(0.35);
  fitted(c, MARGIN, y - 3.5 - ROWS * STEP - 0.5,
         "Light tints painted over a printed line may need two coats to cover it.  Acrylic dries "
         "a little darker than it is wet: mix a shade lighter than the swatch.",
         PdfFontFace::HelveticaOblique, 7.5, width);
  c.set_fill_grey(0.0);
}

}  // namespace

std::vector<int> legend_tints(const QuantizeResult& qr) {
  std::vector<int> tints;
  for (int k = 0; k < qr.n_colors(); ++k) {
    // Every tint that has a pixel: those are the tints whose regions carry
    // numbers, however small their share.
    if (coverage(qr, k) > 0.0) tints.push_back(k);
  }
  // Darkest first; equal lightness puts the larger area first, and a full tie keeps index order.
  std::stable_sort(tints.begin(), tints.end(), [&](int a, int b) {
    if (lightness(qr, a) != lightness(qr, b)) return lightness(qr, a) < lightness(qr, b);
    return coverage(qr, a) > coverage(qr, b);
  });
  return tints;
}

// Joins runs of consecutive ids: 1, 2, 3, 5 becomes "Regions: 1–3, 5". Only neighbours in the list
// are compared, so the ids must ascend for runs to be found.
std::string regions_line(const std::vector<int>& ids) {
  std::string s = "Regions: ";
  for (size_t i = 0; i < ids.size();) {
    size_t j = i;
    while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
    if (i > 0) s += ", ";
    s += std::to_string(ids[i]);
    if (j > i) s += "–" + std::to_string(ids[j]);
    i = j + 1;
  }
  return s;
}

FittedText fit_text(const std::string& text, PdfFontFace face, double size_pt, double max_w_mm) {
  // Half-point steps are exact in binary, so the loop does try MIN_FONT_PT itself: from 9 pt it
  // tests 9, 8.5 and so on down to 6.
  for (double s = size_pt; s >= MIN_FONT_PT; s -= 0.5) {
    if (width_mm(text, face, s) <= max_w_mm) return {text, s};
  }
  // A size that was below the minimum from the start is kept, not enlarged.
  const double s = std::min(size_pt, MIN_FONT_PT);
  return {cut_with_ellipsis(text, face, s, max_w_mm), s};
}

void draw_mix_blobs(PdfCanvas& c, double x_mm, double y_mm, double w_mm, double h_mm,
                    const std::vector<Blob>& blobs) {
  if (blobs.empty()) return;
  std::vector<double> shares;
  for (const Blob& b : blobs) shares.push_back(std::max(0.0, b.share));
  const double sum = std::accumulate(shares.begin(), shares.end(), 0.0);
  for (double& s : shares) s /= sum > 0 ? sum : 1.0;
  const double cw = w_mm / blobs.size();
  const double big = std::min(cw * 0.9, h_mm - 3 - 1);
  if (big <= 0) return;
  const double base = y_mm + 3;
  c.set_line_width(0.3);
  c.set_stroke_grey(0.2);
  for (size_t i = 0; i < blobs.size(); ++i) {
    const double d = big * std::sqrt(shares[i]);
    if (d >= 0.3) {
      set_rgb_fill(c, blobs[i].rgb);
      c.circle(x_mm + i * cw + cw / 2, base + d / 2, d / 2, true, true);
    }
  }
  const std::vector<int> pct = largest_remainder_percentages(shares);
  c.set_fill_grey(0.3);
  c.set_font(PdfFontFace::Helvetica, 7);
  for (size_t i = 0; i < blobs.size(); ++i) {
    c.text_centred(x_mm + i * cw + cw / 2, y_mm + 0.4,
                   blobs[i].caption.empty() ? std::to_string(pct[i]) + "%" : blobs[i].caption);
  }
  c.set_fill_grey(0.0);
}

void draw_legend_pages(PdfCanvas& c, const QuantizeResult& qr,
                       const std::vector<MatchRecord>& matches, const std::vector<Region>& regions,
                       const Paper& paper, const LegendAmounts* amounts,
                       const std::string& tints_note) {
  const double page_w = paper.short_mm, page_h = paper.long_mm;
  std::vector<int> tints = legend_tints(qr);
  std::vector<std::vector<int>> ids(qr.n_colors());
  for (const Region& r : regions) {
    if (r.cluster >= 0 && r.cluster < qr.n_colors()) ids[r.cluster].push_back(r.region_id);
  }
  // With numbered regions, a tint without any is painted nowhere: not listed.
  if (!regions.empty()) {
    tints.erase(std::remove_if(tints.begin(), tints.end(), [&](int k) { return ids[k].empty(); }),
                tints.end());
  }
  const MatchRecord none;
  auto match_of = [&](int k) -> const MatchRecord& {
    return k < static_cast<int>(matches.size()) ? matches[k] : none;
  };
  std::vector<const MatchRecord*> listed;
  std::vector<TintAmount> tint_amounts;
  for (int k : tints) {
    listed.push_back(&match_of(k));
    if (amounts) {
      tint_amounts.push_back(
          tint_amount(match_of(k), coverage(qr, k), amounts->canvas_cm2, amounts->ml_per_10cm2));
    }
  }

  // The totals and notes end the first page.
  bool foot_pending = amounts != nullptr;
  auto draw_foot = [&] {
    if (foot_pending) {
      draw_totals_and_notes(c, page_w, paint_totals(listed, tint_amounts), amounts->ml_per_10cm2);
    }
    foot_pending = false;
  };
  c.begin_page(page_w, page_h);
  double y = page_h - MARGIN;
  header(c, page_w, y, tints.size(), regions.size(), tints_note);
  for (size_t step = 1; step <= tints.size(); ++step) {
    const int k = tints[step - 1];
    // The first page keeps room for its foot below the rows.
    if (y - ROW_H < (foot_pending ? FOOT_TOP : MARGIN + MARGIN)) {
      draw_foot();
      c.end_page();
      c.begin_page(page_w, page_h);
      y = page_h - MARGIN;
      header(c, page_w, y, tints.size(), regions.size(), tints_note);
    }
    const Rgb rgb = qr.center_rgb(k);
    const MatchRecord& m = match_of(k);
    const bool in_parts = recipe_in_parts(m);
    const std::vector<RecipePaint> paints = recipe_paints(m);
    const TintAmount* amount = amounts ? &tint_amounts[step - 1] : nullptr;

    // The blob cell decides where the text must end.
    std::vector<Blob> blobs;
    double cell_w = 0;
    if (m.mix3 || m.mix || (amount && !paints.empty())) {
      for (size_t p = 0; p < paints.size(); ++p) {
        std::string caption;
        if (amount) {
          caption = millilitres_text(amount->by_paint[p]);
        } else if (in_parts) {
          caption = std::to_string(paints[p].parts) + (paints[p].parts == 1 ? " part" : " parts");
        }
        blobs.push_back({paints[p].rgb, paints[p].share, caption});
      }
      cell_w = paints.size() == 3 ? 28 : paints.size() == 2 ? 24 : 12;
    }
    const double cell_x = page_w - MARGIN - cell_w;
    // The mixed colour beside the dabs, for a recipe in parts or with amounts.
    // (A single tube's dab is its colour already.)
    const bool show_mixed = paints.size() > 1 && (in_parts || amount);
    const double mixed_x = cell_x - MIXED_GAP - MIXED_W;
    const double text_end =
        blobs.empty() ? page_w - MARGIN : (show_mixed ? mixed_x : cell_x) - TEXT_GAP;
    const double text_w = text_end - TEXT_X;

    set_rgb_fill(c, rgb);
    c.set_stroke_grey(0.2);
    c.set_line_width(0.4);
    c.rect(MARGIN, y - 18, 15, 15, true, true);
    c.set_fill_grey(0.0);

    fitted(c, TEXT_X, y - 3,
           "Step " + std::to_string(step) + " · Tint " + std::to_string(k + 1) + "    (" +
               share_text(coverage(qr, k)) + "% area)    RGB " + std::to_string(rgb[0]) + "," +
               std::to_string(rgb[1]) + "," + std::to_string(rgb[2]),
           PdfFontFace::HelveticaBold, 10, text_w);
    fitted(c, TEXT_X, y - 8,
           m.single
               ? "Closest tube: " + m.single->name + "   (dE " + format_fixed(m.single->dE, 1) + ")"
               : std::string("No tube matched (empty palette)"),
           PdfFontFace::Helvetica, 9, text_w);

    std::string mix_line;
    double mixed_dE = m.single ? m.single->dE : 0.0;
    Rgb mixed_rgb = m.single ? m.single->rgb : Rgb{};
    if (m.mix3) {
      mixed_dE = m.mix3->dE;
      mixed_rgb = m.mix3->rgb_mix;
      if (in_parts) {
        mix_line = parts_line(paints);  // its dE is under the mixed colour
      } else {
        const std::vector<int> p =
            largest_remainder_percentages({m.mix3->frac_i, m.mix3->frac_j, m.mix3->frac_m});
        mix_line = "Mix: " + std::to_string(p[0]) + "% " + m.mix3->name_i + "  +  " +
                   std::to_string(p[1]) + "% " + m.mix3->name_j + "  +  " + std::to_string(p[2]) +
                   "% " + m.mix3->name_m + "   (dE " + format_fixed(m.mix3->dE, 1) + ")";
      }
    } else if (m.mix) {
      mixed_dE = m.mix->dE;
      mixed_rgb = m.mix->rgb_mix;
      if (in_parts) {
        mix_line = parts_line(paints);
      } else {
        const int p = static_cast<int>(std::nearbyint(m.mix->frac_i * 100.0));
        mix_line = "Mix: " + std::to_string(p) + "% " + m.mix->name_i + "  +  " +
                   std::to_string(100 - p) + "% " + m.mix->name_j + "   (dE " +
                   format_fixed(m.mix->dE, 1) + ")";
      }
    }
    if (!mix_line.empty()) {
      c.set_fill_rgb(0.2, 0.2, 0.6);
      fitted(c, TEXT_X, y - 13, mix_line, PdfFontFace::Helvetica, 9, text_w);
      c.set_fill_grey(0.0);
    }
    if (!ids[k].empty()) {
      c.set_fill_grey(0.45);
      fitted(c, TEXT_X, y - 18, regions_line(ids[k]), PdfFontFace::HelveticaOblique, 8, text_w);
      c.set_fill_grey(0.0);
    }
    if (show_mixed) {
      // The colour the recipe gives, to hold beside the tint's swatch.
      set_rgb_fill(c, mixed_rgb);
      c.set_stroke_grey(0.2);
      c.set_line_width(0.4);
      c.rect(mixed_x, y - 15, MIXED_W, MIXED_W, true, true);
      c.set_fill_grey(0.3);
      c.set_font(PdfFontFace::Helvetica, 6.5);
      c.text_centred(mixed_x + MIXED_W / 2, y - 5, "mixed");
      c.text_centred(mixed_x + MIXED_W / 2, y - 19.6, "dE " + format_fixed(mixed_dE, 1));
      c.set_fill_grey(0.0);
    }
    if (amount) {
      c.set_fill_grey(0.3);
      c.set_font(PdfFontFace::Helvetica, 7);
      const std::string text =
          format_fixed(amount->area_cm2, 0) + " cm² · " + millilitres_text(amount->ml);
      const double half = width_mm(text, PdfFontFace::Helvetica, 7) / 2;
      c.text_centred(std::min(cell_x + cell_w / 2, page_w - MARGIN - half), y - 5, text);
      c.set_fill_grey(0.0);
    }
    draw_mix_blobs(c, cell_x, y - 20, cell_w, 18, blobs);
    c.set_stroke_grey(0.85);
    c.set_line_width(0.2);
    c.line(MARGIN, y - ROW_H, page_w - MARGIN, y - ROW_H);
    y -= ROW_H;
  }
  draw_foot();
  c.end_page();
}

}  // namespace tessaro
