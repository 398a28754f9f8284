// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/views/crop_view.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace tessaro {

namespace {

const QColor FRAME_YELLOW(255, 210, 0);

QPointF scene_point(const QGraphicsView* view, const QMouseEvent* event) {
  // viewportTransform maps scene to viewport, so its inverse is needed here. Mapping the QPointF
  // keeps fractions of a pixel that a whole-pixel position would lose.
  return view->viewportTransform().inverted().map(event->position());
}

Qt::CursorShape cursor_for_edge(const QString& edge) {
  if (edge == "l" || edge == "r") return Qt::SizeHorCursor;
  if (edge == "t" || edge == "b") return Qt::SizeVerCursor;
  if (edge == "tl" || edge == "br") return Qt::SizeFDiagCursor;
  if (edge == "move") return Qt::SizeAllCursor;
  return Qt::SizeBDiagCursor;  // "tr", "bl"
}

}  // namespace

// The cursor is saved before hovering can replace it, so that it can be put back when the pointer
// leaves the frame.
CropView::CropView(QWidget* parent) : ZoomView(parent) { default_cursor_ = viewport()->cursor(); }

QRectF CropView::full_rect() const { return QRectF(item_->pixmap().rect()); }

void CropView::set_pixmap(const QPixmap& pix) {
  ZoomView::set_pixmap(pix);
  // The base class must have taken the new picture first, since full_rect reads it from item_.
  crop_ = has_pixmap() ? full_rect() : QRectF();
  rebuild_overlay();
}

void CropView::reset_crop() {
  if (!has_pixmap()) return;
  crop_ = full_rect();
  rebuild_overlay();
  emit crop_changed(crop_);
}

void CropView::set_crop(const QRectF& rect) {
  if (!has_pixmap()) return;
  const QRectF c = rect.intersected(full_rect());
  if (c.width() < 1 || c.height() < 1) return;
  crop_ = c;
  rebuild_overlay();
}

void CropView::rebuild_overlay() {
  for (QGraphicsItem* item : overlay_items_) {
    // removeItem hands ownership back from the scene, so the item is deleted here.
    scene_->removeItem(item);
    delete item;
  }
  overlay_items_.clear();
  // The handles are also in overlay_items_ and are already deleted; this list only drops its
  // dangling pointers.
  handles_.clear();
  if (!has_pixmap()) return;

  const QRectF full = full_rect();
  const QRectF& c = crop_;
  // The top and bottom bands span the full width, the side bands only the crop's height, so no
  // spot is darkened twice. A 100 x 80 picture with a crop from (10, 20) to (60, 70) gets bands of
  // 100 x 20, 100 x 10, 10 x 50 and 40 x 50.
  const QRectF bands[] = {
      {full.left(), full.top(), full.width(), c.top() - full.top()},
      {full.left(), c.bottom(), full.width(), full.bottom() - c.bottom()},
      {full.left(), c.top(), c.left() - full.left(), c.height()},
      {c.right(), c.top(), full.right() - c.right(), c.height()},
  };
  for (const QRectF& band : bands) {
    // A crop side lying on the picture's border leaves no band there.
    if (band.width() <= 0 || band.height() <= 0) continue;
    QGraphicsRectItem* item = scene_->addRect(band, Qt::NoPen, QColor(0, 0, 0, 120));
    item->setZValue(10);
    overlay_items_.append(item);
  }

  QPen pen(FRAME_YELLOW);
  pen.setCosmetic(true);
  pen.setWidth(1);
  QGraphicsRectItem* frame = scene_->addRect(c, pen, Qt::NoBrush);
  frame->setZValue(11);
  overlay_items_.append(frame);

  // Each handle is drawn in device pixels around its centre (the item ignores
  // the view's zoom), so it keeps HANDLE_PX on screen without a rebuild on
  // every wheel step.
  const double h = HANDLE_PX;
  const QPointF centres[] = {
      c.topLeft(),
      c.topRight(),
      c.bottomLeft(),
      c.bottomRight(),
      {c.center().x(), c.top()},
      {c.center().x(), c.bottom()},
      {c.left(), c.center().y()},
      {c.right(), c.center().y()},
  };
  for (const QPointF& centre : centres) {
    // The rectangle is centred on the item's own origin, so setPos puts its middle on the frame
    // point whatever the zoom.
    QGraphicsRectItem* handle = scene_->addRect(QRectF(-h / 2, -h / 2, h, h), pen, FRAME_YELLOW);
    handle->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    handle->setPos(centre);
    handle->setZValue(12);
    overlay_items_.append(handle);
    handles_.append(handle);
  }
}

double CropView::hit_tolerance() const {
  // The view only ever scales, by the same factor in x and y.
  const double scale = std::abs(transform().m11());
  // At scale 0.25 the tolerance is 40 image pixels, at scale 4 it is 2.5. A zero scale would
  // divide by zero and falls back to HANDLE_PX.
  return scale > 0 ? HANDLE_PX / scale : HANDLE_PX;
}

QString CropView::edge_at(const QPointF& p) const {
  const QRectF& c = crop_;
  const double h = hit_tolerance();
  const double x = p.x(), y = p.y();
  const bool near_left = std::abs(x - c.left()) <= h;
  const bool near_right = std::abs(x - c.right()) <= h;
  const bool near_top = std::abs(y - c.top()) <= h;
  const bool near_bottom = std::abs(y - c.bottom()) <= h;
  const bool in_v_span = c.top() - h <= y && y <= c.bottom() + h;
  const bool in_h_span = c.left() - h <= x && x <= c.right() + h;

  if (near_left && near_top) return QStringLiteral("tl");
  if (near_right && near_top) return QStringLiteral("tr");
  if (near_left && near_bottom) return QStringLiteral("bl");
  if (near_right && near_bottom) return QStringLiteral("br");
  if (near_left && in_v_span) return QStringLiteral("l");
  if (near_right && in_v_span) return QStringLiteral("r");
  if (near_top && in_h_span) return QStringLiteral("t");
  if (near_bottom && in_h_span) return QStringLiteral("b");
  // Inside a frame smaller than the picture the frame moves; inside the whole
  // picture dragging pans as elsewhere.
  if (c.contains(p) && c != full_rect()) return QStringLiteral("move");
  return QString();
}

void CropView::apply_drag(const QPointF& p) {
  if (!has_pixmap()) return;
  const QRectF full = full_rect();
  QRectF c = crop_origin_;
  const double x = std::clamp(p.x(), full.left(), full.right());
  const double y = std::clamp(p.y(), full.top(), full.bottom());
  const QString& e = drag_edge_;
  if (e == "move") {
    const QPointF by = p - drag_start_;
    const double dx = std::clamp(by.x(), full.left() - c.left(), full.right() - c.right());
    const double dy = std::clamp(by.y(), full.top() - c.top(), full.bottom() - c.bottom());
    crop_ = c.translated(dx, dy);
    return;
  }
  if (e == "l" || e == "tl" || e == "bl") c.setLeft(std::min(x, c.right() - 1));
  if (e == "r" || e == "tr" || e == "br") c.setRight(std::max(x, c.left() + 1));
  if (e == "t" || e == "tl" || e == "tr") c.setTop(std::min(y, c.bottom() - 1));
  if (e == "b" || e == "bl" || e == "br") c.setBottom(std::max(y, c.top() + 1));
  crop_ = c;
}

void CropView::set_picking(bool on) {
  picking_ = on && has_pixmap();
  viewport()->setCursor(picking_ ? QCursor(Qt::CrossCursor) : default_cursor_);
}

void CropView::mousePressEvent(QMouseEvent* event) {
  if (picking_ && event->button() == Qt::LeftButton) {
    const QPointF at = scene_point(this, event);
    set_picking(false);
    event->accept();
    emit colour_point_picked(at);
    return;
  }
  if (has_pixmap() && event->button() == Qt::LeftButton) {
    const QString edge = edge_at(scene_point(this, event));
    if (!edge.isEmpty()) {
      drag_edge_ = edge;
      crop_origin_ = crop_;
      drag_start_ = scene_point(this, event);
      viewport()->setCursor(cursor_for_edge(edge));
      event->accept();
      return;
    }
  }
  ZoomView::mousePressEvent(event);
}

void CropView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = scene_point(this, event);
  // Without a drag, the move only updates the cursor for the edge under the pointer, and the base
  // class still gets the event.
  if (drag_edge_.isEmpty()) {
    const QString edge = has_pixmap() ? edge_at(p) : QString();
    if (edge.isEmpty()) {
      viewport()->setCursor(default_cursor_);
    } else {
      viewport()->setCursor(cursor_for_edge(edge));
    }
    ZoomView::mouseMoveEvent(event);
    return;
  }
  apply_drag(p);
  // The overlay is rebuilt before the signal, so a receiver finds the crop, the handles and the
  // picture in agreement.
  rebuild_overlay();
  emit crop_preview(crop_rect());
  event->accept();
}

void CropView::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_edge_.isEmpty()) {
    ZoomView::mouseReleaseEvent(event);
    return;
  }
  // Cleared before crop_changed is emitted, so a receiver that asks drag_edge() sees an idle view.
  drag_edge_.clear();
  viewport()->setCursor(default_cursor_);
  emit crop_changed(crop_rect());
  event->accept();
}

}  // namespace tessaro
