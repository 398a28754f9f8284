// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/views/tints_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "tessaro/core/export/pages.h"
#include "tessaro/gui/views/color_pictures.h"
#include "tessaro/gui/views/sidebar_layout.h"
#include "tessaro/gui/views/swatch.h"
#include "tessaro/gui/views/zoom_view.h"

namespace tessaro {

TintsTab::TintsTab(QWidget* parent) : QWidget(parent) {
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  view = new ZoomView;
  h->addWidget(view, 3);

  side = new QScrollArea;
  side->setWidgetResizable(true);
  side->setMinimumWidth(TINTS_SIDE_MIN_WIDTH_PX);
  side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  side->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* inner = new QWidget;
  auto* outer = new QVBoxLayout(inner);
  outer->setContentsMargins(4, 4, 4, 4);
  outer->setSpacing(3);
  lbl_mixing = new QLabel(mixing_note(MixingModel::paint));
  lbl_mixing->setWordWrap(true);
  lbl_mixing->setTextFormat(Qt::PlainText);
  lbl_mixing->setStyleSheet(QStringLiteral("color: #888;"));
  outer->addWidget(lbl_mixing);
  column_ = new QVBoxLayout;
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(3);
  column_->addStretch(1);
  outer->addLayout(column_, 1);
  side->setWidget(inner);
  h->addWidget(side, 2);
}

void TintsTab::remove_swatches() {
  // Every item but the final stretch.
  while (column_->count() > 1) {
    QLayoutItem* item = column_->takeAt(0);
    if (QWidget* w = item->widget()) {
      // deleteLater acts only once control is back in the event loop; hiding keeps the old swatch
      // from showing until then.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

void TintsTab::clear_results() {
  remove_swatches();
  view->set_pixmap(QPixmap());
}

void TintsTab::set_results(const QuantizeResult& qr, const MatchList& matches, QImage picture,
                           bool mixes_on) {
  remove_swatches();
  if (picture.isNull()) picture = posterized_image(qr);
  view->set_pixmap(QPixmap::fromImage(std::move(picture)));

  auto coverage = [&qr](int c) {
    return static_cast<size_t>(c) < qr.coverage.size() ? qr.coverage[static_cast<size_t>(c)] : 0.0f;
  };
  // The legend's order, so "Tint 1" here is the first one painted; the tints
  // absorbed entirely follow.
  std::vector<int> order = legend_tints(qr);
  for (int c = 0; c < qr.n_colors(); ++c) {
    if (std::find(order.begin(), order.end(), c) == order.end()) order.push_back(c);
  }
  const MatchRecord none;
  for (int c : order) {
    const MatchRecord& match =
        static_cast<size_t>(c) < matches.size() ? matches[static_cast<size_t>(c)] : none;
    auto* swatch = new Swatch(c, qr.center_rgb(c), coverage(c), match, mixes_on);
    column_->insertWidget(column_->count() - 1, swatch);
  }
}

void TintsTab::set_mixing(MixingModel model) { lbl_mixing->setText(mixing_note(model)); }

std::vector<Swatch*> TintsTab::swatches() const {
  std::vector<Swatch*> out;
  for (int i = 0; i < column_->count(); ++i) {
    if (auto* s = qobject_cast<Swatch*>(column_->itemAt(i)->widget())) out.push_back(s);
  }
  return out;
}

}  // namespace tessaro
