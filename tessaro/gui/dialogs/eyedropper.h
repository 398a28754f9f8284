// SPDX-License-Identifier: GPL-3.0-or-later
// The screen eyedropper: a full-screen window over a frozen capture of the
// primary screen, with a magnifying loupe and the colour under the cursor. A
// left click picks that colour; a right click or Escape cancels. Used where
// the system's own colour sampler is not available. GUI thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class QPainter;
class QScreen;

namespace tessaro {

// A frozen screen: the picture, the same as an image for reading pixels, its
// device pixels per logical pixel, and the screen's geometry in logical
// pixels (empty: the picture's logical size at the origin).
struct ScreenCapture {
  QPixmap pixmap;
  QImage image;
  double ratio = 1.0;
  QRect geometry;
};

// Captures the whole of screen (grabWindow(0)); a ratio the capture does not
// report counts as 1.0. A withheld capture comes back blank, not as an error.
ScreenCapture grab_screen(QScreen* screen);

class ScreenEyedropper : public QWidget {
  Q_OBJECT

 public:
  static constexpr int LOUPE_PX = 160;
  static constexpr int ZOOM = 10;
  static constexpr int SOURCE_PX = LOUPE_PX / ZOOM;  // 16 logical pixels magnified
  static constexpr int MARGIN_PX = 20;
  static constexpr int CAPTION_H_PX = 22;
  static constexpr int CAPTION_PAD_PX = 6;  // each side of a caption wider than the loupe

  // A frameless, always-on-top tool window covering capture.geometry, with
  // a cross cursor, mouse tracking and keyboard focus; the cursor starts at
  // its centre. It deletes itself when closed. Started from a modal dialog
  // (the palette editor), parent must be that dialog: a window of its own
  // would be blocked by it and get no mouse move, click or key.
  explicit ScreenEyedropper(ScreenCapture capture, QWidget* parent = nullptr);

  // The captured pixel under a logical position: device coordinates are
  // truncate(logical × ratio), clamped to the capture.
  QColor color_at(QPoint pos) const;
  // The captured device pixels the loupe magnifies around cursor.
  QRect source_rect(QPoint cursor) const;
  // Top-left of the loupe for cursor: right of and below it, flipped to the
  // left near the right edge and above near the bottom edge.
  QPoint loupe_origin(QPoint cursor) const;
  // "RGB {r}, {g}, {b}   #RRGGBB" of the colour under cursor.
  QString caption(QPoint cursor) const;
  // The caption's font (bold, 9 pt) and the box it is centred in: below the
  // loupe, as wide as the loupe or, for a wider text, as the text plus a
  // small margin, centred under the loupe and kept on the widget.
  QFont caption_font() const;
  QRect caption_rect(QPoint cursor) const;

  QPoint cursor_pos() const { return cursor_; }
  double ratio() const { return capture_.ratio; }

 signals:
  // Exactly one of the two is sent, once.
  void picked(const QColor& color);
  void canceled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Closed without an answer (by the window manager, say): counts as a
  // cancel, so the editor that waits for it comes back.
  void closeEvent(QCloseEvent* event) override;

 private:
  void paint_loupe(QPainter& painter);
  void answer_picked(const QColor& color);
  void answer_canceled();

  ScreenCapture capture_;
  QPoint cursor_;
  bool answered_ = false;
};

}  // namespace tessaro
