// SPDX-License-Identifier: GPL-3.0-or-later
// ZoomView: the zoomable, pannable preview that every tab is built on. It shows
// one picture (scene units = image pixels, origin at the top-left pixel),
// zooms with the wheel, pans by dragging, and takes image files dropped on it.
// GUI thread only.
#pragma once

#include <QGraphicsView>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <optional>

class QGraphicsPixmapItem;
class QGraphicsScene;
class QMimeData;

namespace tessaro {

// File name endings accepted for dropping, lower case.
inline const QStringList DROP_EXTS = {".png",  ".jpg",  ".jpeg", ".bmp", ".tif", ".tiff",
                                      ".webp", ".heic", ".heif", ".hif", ".avif"};

// The first URL of the drag data that is a local file whose name ends in one
// of DROP_EXTS (any letter case); absent when there is none. Only the name is
// tested, neither existence nor content.
std::optional<QString> first_dropped_image(const QMimeData* mime);
// The first local file of the drag data whatever its name; absent when the
// data carries none (only web addresses, or text).
std::optional<QString> first_dropped_file(const QMimeData* mime);
// The kinds of photo a drop or "Open image…" accepts, for messages:
// "PNG, JPEG, BMP, TIFF, WebP, HEIC and AVIF".
QString accepted_image_kinds();

class ZoomView : public QGraphicsView {
  Q_OBJECT

 public:
  // Wheel zoom factor per step.
  static constexpr double ZOOM_STEP = 1.2;

  explicit ZoomView(QWidget* parent = nullptr);

  // Shows pix and fits it into the view (every new picture resets the zoom).
  // A null pixmap clears the view; the scene rectangle then stays as it was.
  virtual void set_pixmap(const QPixmap& pix);
  // Shows pix in place of the picture shown, keeping zoom and scroll when
  // both have the same size (the same picture in another tone); otherwise as
  // set_pixmap.
  void replace_pixmap(const QPixmap& pix);
  // Fits the whole picture into the view, keeping its aspect ratio; nothing
  // without a picture. While the view is hidden the fit waits until it shows.
  virtual void fit();
  // Zooms by ZOOM_STEP to the power steps (positive: in), held between a
  // quarter of the fitted scale (the picture never shrinks to a speck) and
  // MAX_ZOOM screen pixels per picture pixel; anchored under the mouse when
  // it is over the view, else at the centre.
  void zoom_by(int steps);
  // Screen pixels per picture pixel now.
  double zoom() const;
  // The zoom at which the whole picture fits; 1 without a picture.
  double fit_zoom() const;
  static constexpr double MAX_ZOOM = 32.0;
  static constexpr double MIN_ZOOM_OF_FIT = 0.25;

  QPixmap pixmap() const;
  bool has_pixmap() const;

  // Hint painted while the view has no picture; "" turns it off.
  void set_placeholder(const QString& text);
  QString placeholder() const { return placeholder_; }

  // True while an acceptable drag hovers over the view.
  bool drop_active() const { return drop_active_; }

 signals:
  void file_dropped(const QString& path);
  // A local file whose kind is not accepted was dropped (no highlight is
  // shown for it, but the drop is taken so the window can say why).
  void file_refused(const QString& path);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  QGraphicsScene* scene_;      // owned by the view
  QGraphicsPixmapItem* item_;  // always in scene_; overlays are added beside it

 private:
  void set_drop_active(bool on);

  QString placeholder_ = QStringLiteral("Drag & drop an image here");
  bool drop_active_ = false;
  bool fit_pending_ = false;
};

}  // namespace tessaro
