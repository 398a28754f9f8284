// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/views/grid_overlay_view.h"

#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPen>
#include <QTimer>

namespace tessaro {

namespace {

QPen cosmetic_pen(const QColor& colour, Qt::PenStyle style) {
  QPen pen(colour, 0, style);
  pen.setCosmetic(true);
  return pen;
}

}  // namespace

GridOverlayView::GridOverlayView(QWidget* parent)
    : ZoomView(parent), rebuild_timer_(new QTimer(this)) {
  // Thousands of overlay items are replaced at once; an index would only slow that down.
  scene_->setItemIndexMethod(QGraphicsScene::NoIndex);
  rebuild_timer_->setSingleShot(true);
  connect(rebuild_timer_, &QTimer::timeout, this, &GridOverlayView::redraw_overlay);
}

void GridOverlayView::set_base(const QPixmap& pixmap, bool keep_view) {
  keep_view ? replace_pixmap(pixmap) : set_pixmap(pixmap);
  redraw_overlay();
}

void GridOverlayView::set_layout(const std::optional<PanelLayout>& layout) {
  layout_ = layout;
  // Starting the timer again would postpone the rebuild for as long as layouts keep arriving.
  if (rebuild_timer_->isActive()) return;  // the pending rebuild takes the latest layout
  const qint64 since =
      since_rebuild_.isValid() ? since_rebuild_.elapsed() : MIN_REBUILD_INTERVAL_MS;
  if (since >= MIN_REBUILD_INTERVAL_MS) {
    redraw_overlay();
  } else {
    // Only the rest of the interval is waited for: 5 ms after a rebuild, the timer runs 11 ms.
    rebuild_timer_->start(static_cast<int>(MIN_REBUILD_INTERVAL_MS - since));
  }
}

bool GridOverlayView::rebuild_pending() const { return rebuild_timer_->isActive(); }

void GridOverlayView::redraw_overlay() {
  rebuild_timer_->stop();
  since_rebuild_.start();
  for (QGraphicsItem* item : overlay_items_) {
    scene_->removeItem(item);
    delete item;
  }
  overlay_items_.clear();
  if (!has_pixmap() || !layout_) return;
  const PanelLayout& l = *layout_;
  if (!(l.target_w_mm > 0.0) || !(l.target_h_mm > 0.0)) return;

  const QPixmap pix = pixmap();
  const double sx = pix.width() / l.target_w_mm;
  const double sy = pix.height() / l.target_h_mm;
  // Blue, as on the PDF's sheet map: the reference grid is red at first.
  const QPen sheet_pen = cosmetic_pen(QColor(30, 70, 200, 220), Qt::SolidLine);
  const QPen overlap_pen = cosmetic_pen(QColor(0, 150, 255, 200), Qt::DashLine);
  const bool overlap = l.overlap_mm > 0.0;
  overlay_items_.reserve(3 * l.n_sheets());
  for (int row = 0; row < l.rows; ++row) {
    for (int col = 0; col < l.cols; ++col) {
      const RectMm t = l.tile_rect_mm(col, row);
      QGraphicsRectItem* rect =
          scene_->addRect(t.x * sx, t.y * sy, t.w * sx, t.h * sy, sheet_pen, Qt::NoBrush);
      rect->setZValue(10);
      overlay_items_.append(rect);
      if (overlap && col < l.cols - 1) {
        const double x = (t.x + t.w - l.overlap_mm) * sx;
        QGraphicsLineItem* line = scene_->addLine(x, t.y * sy, x, (t.y + t.h) * sy, overlap_pen);
        line->setZValue(11);
        overlay_items_.append(line);
      }
      if (overlap && row < l.rows - 1) {
        const double y = (t.y + t.h - l.overlap_mm) * sy;
        QGraphicsLineItem* line = scene_->addLine(t.x * sx, y, (t.x + t.w) * sx, y, overlap_pen);
        line->setZValue(11);
        overlay_items_.append(line);
      }
    }
  }
}

}  // namespace tessaro
