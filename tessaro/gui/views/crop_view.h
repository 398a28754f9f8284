// SPDX-License-Identifier: GPL-3.0-or-later
// CropView: the Source preview with a yellow crop frame whose sides and
// corners are dragged to limit the subject; everything outside is darkened.
// Scene coordinates are image pixels. GUI thread only.
#pragma once

#include <QCursor>
#include <QList>
#include <QRectF>
#include <QString>

#include "tessaro/gui/views/zoom_view.h"

class QGraphicsItem;
class QGraphicsRectItem;

namespace tessaro {

class CropView : public ZoomView {
  Q_OBJECT

 public:
  // Side of the handle squares and the hit tolerance, in screen pixels at
  // every zoom: a 5000-pixel photo fitted to the window and a 200-pixel photo
  // zoomed in get handles of the same size.
  static constexpr double HANDLE_PX = 10.0;

  explicit CropView(QWidget* parent = nullptr);

  // ZoomView's behaviour, then the crop becomes the whole picture (empty
  // without one); emits nothing.
  void set_pixmap(const QPixmap& pix) override;
  // The crop in image pixels (fractional).
  QRectF crop_rect() const { return crop_; }
  // Crop back to the whole picture and emit crop_changed; nothing without a
  // picture.
  void reset_crop();
  // Shows rect (image pixels, kept within the picture) as the crop; emits
  // nothing. Nothing without a picture or for a rect under one pixel.
  void set_crop(const QRectF& rect);

  // The part of the frame at scene point p: "l", "r", "t", "b", "tl", "tr",
  // "bl", "br", within hit_tolerance() of it; "move" inside a frame smaller
  // than the picture (dragging there moves the frame); or "" for none. Where
  // both sides are near (a crop narrower or lower than twice the tolerance),
  // the left and the top win.
  QString edge_at(const QPointF& p) const;
  // HANDLE_PX in image pixels at the current zoom.
  double hit_tolerance() const;
  // The overlay's handle squares, in the order of the corners (tl, tr, bl,
  // br) and the side middles (t, b, l, r).
  QList<QGraphicsRectItem*> handles() const { return handles_; }
  // The part being dragged, "" when idle.
  const QString& drag_edge() const { return drag_edge_; }

  // Picking a colour: the next left click on the picture emits
  // colour_point_picked instead of moving the crop, then picking ends.
  void set_picking(bool on);
  bool picking() const { return picking_; }

 signals:
  // On every pointer move during a drag.
  void crop_preview(const QRectF& rect);
  // When a drag ends and when the crop is reset.
  void crop_changed(const QRectF& rect);
  // The picture's point (image px) clicked while picking.
  void colour_point_picked(const QPointF& at);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void rebuild_overlay();
  void apply_drag(const QPointF& p);
  QRectF full_rect() const;

  QRectF crop_;
  QList<QGraphicsItem*> overlay_items_;
  QList<QGraphicsRectItem*> handles_;
  QString drag_edge_;
  QRectF crop_origin_;
  QPointF drag_start_;  // scene point where the drag began
  QCursor default_cursor_;
  bool picking_ = false;
};

}  // namespace tessaro
