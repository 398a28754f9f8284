// SPDX-License-Identifier: GPL-3.0-or-later
// GridOverlayView: the "A4 grid" tab. The outline preview of the whole subject
// with the sheets of a PanelLayout drawn over it: one rectangle per sheet's
// printable window and a dashed line where the next sheet's window begins.
// Lines are cosmetic (one device pixel at every zoom). GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <optional>

#include "tessaro/core/paneling.h"
#include "tessaro/gui/views/zoom_view.h"

class QGraphicsItem;
class QTimer;

namespace tessaro {

class GridOverlayView : public ZoomView {
  Q_OBJECT

 public:
  // Layouts arriving faster than this (a crop being dragged) are drawn at
  // most once per interval: the latest one, at the end of the interval.
  static constexpr int MIN_REBUILD_INTERVAL_MS = 16;

  explicit GridOverlayView(QWidget* parent = nullptr);

  // Shows a new picture (none clears it), fitted, and rebuilds the overlay.
  // keep_view: the same picture in another tone or with another grid, so
  // zoom and scroll stay when the size is the same (ZoomView::replace_pixmap).
  void set_base(const QPixmap& pixmap, bool keep_view = false);
  // Stores the layout (none: no overlay) and rebuilds the overlay, at once
  // unless the last rebuild was less than MIN_REBUILD_INTERVAL_MS ago.
  void set_layout(const std::optional<PanelLayout>& layout);

  const std::optional<PanelLayout>& layout() const { return layout_; }
  // The sheet rectangles and overlap lines now in the scene.
  const QList<QGraphicsItem*>& overlay_items() const { return overlay_items_; }
  // True while a layout waits for its rebuild.
  bool rebuild_pending() const;

 private:
  void redraw_overlay();

  std::optional<PanelLayout> layout_;
  QList<QGraphicsItem*> overlay_items_;
  QTimer* rebuild_timer_;
  QElapsedTimer since_rebuild_;
};

}  // namespace tessaro
