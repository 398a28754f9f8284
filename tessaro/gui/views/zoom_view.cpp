// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/views/zoom_view.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace tessaro {

namespace {

const QColor DROP_YELLOW(255, 210, 0);

}  // namespace

std::optional<QString> first_dropped_image(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return std::nullopt;
  for (const QUrl& url : mime->urls()) {
    // Empty for a web address, which is passed over so that a later local file can still match.
    const QString path = url.toLocalFile();
    if (path.isEmpty()) continue;
    // Lower case serves the comparison only: "Photo.JPG" matches ".jpg" and is returned as
    // written.
    const QString lower = path.toLower();
    for (const QString& ext : DROP_EXTS) {
      if (lower.endsWith(ext)) return path;
    }
  }
  return std::nullopt;
}

std::optional<QString> first_dropped_file(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return std::nullopt;
  for (const QUrl& url : mime->urls()) {
    const QString path = url.toLocalFile();
    if (!path.isEmpty()) return path;
  }
  return std::nullopt;
}

QString accepted_image_kinds() {
  return QStringLiteral("PNG, JPEG, BMP, TIFF, WebP, HEIC and AVIF");
}

ZoomView::ZoomView(QWidget* parent)
    : QGraphicsView(parent), scene_(new QGraphicsScene(this)), item_(new QGraphicsPixmapItem) {
  // The item has no owner until the scene takes it here.
  scene_->addItem(item_);
  setScene(scene_);
  setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
  item_->setTransformationMode(Qt::SmoothTransformation);
  setDragMode(QGraphicsView::ScrollHandDrag);
  // Keeps the image point under the cursor in place while the wheel zooms.
  setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
  setResizeAnchor(QGraphicsView::AnchorUnderMouse);
  setAcceptDrops(true);
}

void ZoomView::set_pixmap(const QPixmap& pix) {
  if (pix.isNull()) {
    item_->setPixmap(QPixmap());
    viewport()->update();
    return;
  }
  item_->setPixmap(pix);
  // Without this, a smaller picture would keep the scroll range of a larger one shown before it.
  scene_->setSceneRect(QRectF(pix.rect()));
  fit();
}

void ZoomView::replace_pixmap(const QPixmap& pix) {
  // Zoom and scroll carry over only between pictures of equal size; in the other cases, a null
  // pixmap included, set_pixmap starts afresh.
  if (pix.isNull() || !has_pixmap() || pix.size() != item_->pixmap().size()) {
    set_pixmap(pix);
    return;
  }
  item_->setPixmap(pix);
}

void ZoomView::fit() {
  if (!has_pixmap()) return;
  fitInView(item_, Qt::KeepAspectRatio);
  // A hidden tab has no settled size yet; fit again once it is shown.
  fit_pending_ = !isVisible();
}

QPixmap ZoomView::pixmap() const { return item_->pixmap(); }

bool ZoomView::has_pixmap() const { return !item_->pixmap().isNull(); }

void ZoomView::set_placeholder(const QString& text) {
  placeholder_ = text;
  viewport()->update();
}

void ZoomView::set_drop_active(bool on) {
  drop_active_ = on;
  viewport()->update();
}

void ZoomView::wheelEvent(QWheelEvent* event) {
  // Trackpads send events with a vertical delta of 0 at the start and end of
  // each gesture, and horizontal scrolling sends nothing else: those must not
  // zoom.
  const int dy = event->angleDelta().y();
  if (dy > 0) {
    zoom_by(1);
  } else if (dy < 0) {
    zoom_by(-1);
  }
  event->accept();
}

double ZoomView::zoom() const { return std::abs(transform().m11()); }

double ZoomView::fit_zoom() const {
  if (!has_pixmap()) return 1.0;
  const QRectF r = item_->boundingRect();
  // As fitInView measures it: 2 pixels in from each side.
  const QRect v = viewport()->rect().adjusted(2, 2, -2, -2);
  if (r.width() <= 0 || r.height() <= 0 || v.width() <= 0 || v.height() <= 0) return 1.0;
  return std::min(v.width() / r.width(), v.height() / r.height());
}

void ZoomView::zoom_by(int steps) {
  if (steps == 0) return;
  const double now = zoom();
  if (now <= 0) return;
  const double lo = std::min(fit_zoom() * MIN_ZOOM_OF_FIT, 1.0);
  const double by = steps > 0 ? std::pow(ZOOM_STEP, steps) : 1.0 / std::pow(ZOOM_STEP, -steps);
  const double target = std::clamp(now * by, std::min(lo, now), std::max(MAX_ZOOM, now));
  // Already at a limit and asked to go further: nothing moves.
  if (std::abs(target - now) <= 1e-9 * now) return;
  const double factor = target == now * by ? by : target / now;
  const ViewportAnchor anchor = transformationAnchor();
  if (!viewport()->underMouse()) setTransformationAnchor(AnchorViewCenter);
  scale(factor, factor);
  setTransformationAnchor(anchor);
}

// A drag of local files that holds no acceptable photo is still taken, without
// the highlight, so that its drop can be answered with the kinds that work.
void ZoomView::dragEnterEvent(QDragEnterEvent* event) {
  if (first_dropped_image(event->mimeData())) {
    set_drop_active(true);
    event->acceptProposedAction();
  } else if (first_dropped_file(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

// The base class would offer the move to the scene's items and not to this view, so the drag is
// answered here. The test is the wider one of the two, which keeps refused files droppable too.
void ZoomView::dragMoveEvent(QDragMoveEvent* event) {
  if (first_dropped_file(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void ZoomView::dragLeaveEvent(QDragLeaveEvent* event) {
  set_drop_active(false);
  event->accept();
}

void ZoomView::dropEvent(QDropEvent* event) {
  // Cleared first, since a drop is not followed by a leave event.
  set_drop_active(false);
  const std::optional<QString> path = first_dropped_image(event->mimeData());
  if (!path) {
    // Refused: the source keeps its file (the drop is not taken as a copy).
    event->ignore();
    if (const std::optional<QString> other = first_dropped_file(event->mimeData())) {
      emit file_refused(*other);
    }
    return;
  }
  event->acceptProposedAction();
  emit file_dropped(*path);
}

void ZoomView::paintEvent(QPaintEvent* event) {
  QGraphicsView::paintEvent(event);
  const bool empty = !has_pixmap();
  // With a picture and no drag there is nothing to add to the scene.
  if (!(empty || drop_active_)) return;
  if (placeholder_.isEmpty() && !drop_active_) return;

  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const QRect area = viewport()->rect();
  if (drop_active_) {
    QPen pen(DROP_YELLOW, 2, Qt::DashLine);
    p.setPen(pen);
    QColor fill = DROP_YELLOW;
    fill.setAlpha(25);
    p.setBrush(fill);
    // The inset leaves room for the 2 px pen, which would be cut off at the viewport's edge.
    p.drawRoundedRect(QRectF(area.adjusted(6, 6, -6, -6)), 10, 10);
  }
  // During a drag over an empty view both are drawn, the hint on top of the fill.
  if (empty && !placeholder_.isEmpty()) {
    QFont font = p.font();
    font.setPointSize(13);
    p.setFont(font);
    p.setPen(QColor(150, 150, 150));
    p.drawText(area, Qt::AlignCenter, placeholder_);
  }
}

void ZoomView::showEvent(QShowEvent* event) {
  QGraphicsView::showEvent(event);
  // The view counts as visible by now, so this fit also clears fit_pending_.
  if (fit_pending_) fit();
}

void ZoomView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  // Once the flag is cleared, later resizes leave the user's zoom alone.
  if (fit_pending_ && isVisible()) fit();
}

}  // namespace tessaro
