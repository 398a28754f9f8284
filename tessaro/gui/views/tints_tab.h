// SPDX-License-Identifier: GPL-3.0-or-later
// The Tints tab: the posterised subject on the left, and on the right one
// swatch per tint in the painting order the legend numbers them (darkest
// first), with its colour, nearest paint and mix.
// Rebuilt whole from every finished colour result. GUI thread only.
#pragma once

#include <QImage>
#include <QWidget>
#include <vector>

#include "tessaro/core/colorize/match.h"
#include "tessaro/core/colorize/quantize.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tessaro {

class Swatch;
class ZoomView;

class TintsTab : public QWidget {
  Q_OBJECT

 public:
  explicit TintsTab(QWidget* parent = nullptr);

  // Shows a result: picture is its posterised subject (posterized_image, made
  // off the GUI thread; a null picture is made here from qr), the swatches
  // come from qr's colours and coverage and the match record of each tint.
  // Tints absorbed entirely still get a swatch, at the end. mixes_on: the
  // run was asked for mixes (a poor match then says to use one).
  void set_results(const QuantizeResult& qr, const MatchList& matches, QImage picture = QImage(),
                   bool mixes_on = true);
  // Empties the tab: no picture (the drop hint shows again), no swatches.
  void clear_results();

  // The swatches in the order shown.
  std::vector<Swatch*> swatches() const;

  // Says above the swatches how the mixes were worked out (mixing_note).
  void set_mixing(MixingModel model);

  ZoomView* view = nullptr;
  QScrollArea* side = nullptr;
  QLabel* lbl_mixing = nullptr;  // above the swatches: how mixes are worked out

 private:
  void remove_swatches();

  QVBoxLayout* column_ = nullptr;  // swatches, then a final stretch
};

}  // namespace tessaro
