// SPDX-License-Identifier: GPL-3.0-or-later
// One tint of the Tints tab: its colour, coverage, nearest paint and proposed
// mix (Swatch), and the small picture of paint dabs whose areas show a mix's
// proportions (MixBlobsView). Built once from a finished colour result and
// never updated. Paint names come from users' palette files: every text
// builder below escapes them, so a name is always shown as text.
// GUI thread only (the text builders are pure and may run anywhere).
#pragma once

#include <QFrame>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <vector>

#include "tessaro/core/colorize/match.h"
#include "tessaro/core/palette/color_space.h"

class QLabel;

namespace tessaro {

// Below this colour difference a single paint is shown as a good match.
inline constexpr double GOOD_MATCH_DE = 4.0;

// One paint of a mix as a dab: its colour, its share (0..1) and, for a
// recipe in whole parts, its parts (0 otherwise).
struct Dab {
  Rgb rgb{};
  double fraction = 0.0;
  int parts = 0;
};

// The dabs of the mix a swatch shows: the three-paint mix when present, else
// the two-paint mix, else none. A recipe in parts lists its paints as
// recipe_paints does (most parts first).
std::vector<Dab> mix_dabs(const MatchRecord& match);

// One line on how mixes are worked out, for the Tints tab and the palette
// editor: "Mixes are worked out as paint mixes: ..." or "... as screen
// colours mix: ...".
QString mixing_note(MixingModel model);

// Rich texts of a swatch (names escaped):
// "<b>Tint {k+1}</b> · coverage {coverage × 100, 1 decimal}%<br>
//  <span style='color:#888; font-size:10px;'>RGB {r},{g},{b}</span>"
QString swatch_title_html(int idx, Rgb rgb, double coverage);
// The nearest-paint line: "no palette loaded" without a single match, bold
// under GOOD_MATCH_DE (the unrounded value), dimmed with "(poor — use mix)"
// from it on; with mixes turned off, where no mix can be proposed, with
// "(poor — turn on mixes)" instead.
QString single_line_html(const MatchRecord& match, bool mixes_on = true);
// The mix line, or "" when the tint has no mix. Three-paint shares by the
// largest-remainder rule (they add up to 100); two-paint shares as
// frac_i × 100 rounded half to even and its complement to 100. A recipe in
// parts reads "mix: <b>2 parts</b> {name}<br>    <b>1 part</b> {name} ΔE {dE}".
QString mix_line_html(const MatchRecord& match);
// Plain tooltip of the dab picture, or "" without a mix: every share rounded
// on its own (a three-paint mix need not add up to 100), "  +  " between.
QString mix_tooltip(const MatchRecord& match);

// A plain text made safe for places Qt may read as rich text (tooltips):
// unchanged unless Qt would take it for markup, then escaped with its spaces
// kept.
QString plain_tooltip(const QString& text);

class MixBlobsView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int GAP_PX = 6;
  static constexpr int CAPTION_H_PX = 11;

  // Negative shares count as 0; the shares are divided by their sum (by 1
  // when it is 0). Fixed size: size·n + 6·(n − 1) + 4 px by size + 11 px.
  explicit MixBlobsView(std::vector<Dab> dabs, int size = 34, QWidget* parent = nullptr);

  // Where dab i goes: its circle (diameter size·√share, standing on the
  // baseline y = size), whether it is drawn (diameter at least 1 px), and the
  // caption "{percent}%" ("{n} parts" for a recipe in parts) in the cell
  // below it.
  struct Shape {
    QRectF circle;
    bool drawn = false;
    QRectF caption_rect;
    QString caption;
  };
  std::vector<Shape> shapes() const;
  const std::vector<Dab>& dabs() const { return dabs_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<Dab> dabs_;  // normalised
  int size_;
};

class Swatch : public QFrame {
  Q_OBJECT

 public:
  Swatch(int idx, Rgb rgb, double coverage, const MatchRecord& match, bool mixes_on = true,
         QWidget* parent = nullptr);

  int index() const { return idx_; }

  QLabel* lbl_color = nullptr;    // the tint's colour square
  QLabel* lbl_mixed = nullptr;    // beside it, the colour a recipe in parts gives; else null
  MixBlobsView* blobs = nullptr;  // null without a mix
  QLabel* lbl_title = nullptr;    // "Tint {n} · coverage ..."
  QLabel* lbl_single = nullptr;   // nearest paint
  QLabel* lbl_mix = nullptr;      // null without a mix

 private:
  int idx_;
};

}  // namespace tessaro
