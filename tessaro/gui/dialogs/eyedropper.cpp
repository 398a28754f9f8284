// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/dialogs/eyedropper.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace tessaro {

namespace {

// The cast drops the fraction: 7 logical pixels at ratio 1.5 give 10.5, so 10.
int device(double logical, double ratio) { return static_cast<int>(logical * ratio); }

}  // namespace

ScreenCapture grab_screen(QScreen* screen) {
  ScreenCapture cap;
  // Without a screen the capture stays empty with ratio 1.0; color_at then answers black.
  if (screen == nullptr) return cap;
  cap.pixmap = screen->grabWindow(0);
  cap.image = cap.pixmap.toImage();
  const double ratio = cap.pixmap.devicePixelRatio();
  cap.ratio = ratio > 0.0 ? ratio : 1.0;
  cap.geometry = screen->geometry();
  return cap;
}

ScreenEyedropper::ScreenEyedropper(ScreenCapture capture, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      capture_(std::move(capture)) {
  // Written as a negation so that a NaN ratio is replaced too. The divisions below rely on a ratio
  // above zero.
  if (!(capture_.ratio > 0.0)) capture_.ratio = 1.0;
  setAttribute(Qt::WA_DeleteOnClose);
  // Without tracking, Qt reports mouse moves only while a button is held, and the loupe would not
  // follow the cursor.
  setMouseTracking(true);
  setCursor(Qt::CrossCursor);
  setFocusPolicy(Qt::StrongFocus);
  QRect geometry = capture_.geometry;
  // A picture of 3000 x 2000 device pixels at ratio 2 gives a widget of 1500 x 1000.
  if (geometry.isEmpty()) {
    geometry = QRect(0, 0, static_cast<int>(capture_.image.width() / capture_.ratio),
                     static_cast<int>(capture_.image.height() / capture_.ratio));
  }
  setGeometry(geometry);
  // Relative to the widget, so the screen's own offset is left out.
  cursor_ = QPoint(geometry.width() / 2, geometry.height() / 2);
}

QColor ScreenEyedropper::color_at(QPoint pos) const {
  const QImage& img = capture_.image;
  // An empty image has no valid index, and the clamps below would get an upper bound of -1.
  if (img.isNull()) return QColor(0, 0, 0);
  const int x = std::clamp(device(pos.x(), capture_.ratio), 0, img.width() - 1);
  const int y = std::clamp(device(pos.y(), capture_.ratio), 0, img.height() - 1);
  const QColor c = img.pixelColor(x, y);
  // Rebuilt from the three channels to drop any alpha of the capture.
  return QColor(c.red(), c.green(), c.blue());
}

QRect ScreenEyedropper::source_rect(QPoint cursor) const {
  const int half = SOURCE_PX / 2;
  // With ratio 2 and the cursor at x = 100, the left edge is (100 - 8) x 2 = 184 and the width 32.
  // The result is not clamped, so near a screen edge part of it lies outside the capture.
  return QRect(device(cursor.x() - half, capture_.ratio), device(cursor.y() - half, capture_.ratio),
               device(SOURCE_PX, capture_.ratio), device(SOURCE_PX, capture_.ratio));
}

QPoint ScreenEyedropper::loupe_origin(QPoint cursor) const {
  int dx = cursor.x() + MARGIN_PX;
  int dy = cursor.y() + MARGIN_PX;
  // On a widget 1000 wide with the cursor at 900, 920 + 160 passes the edge, so the loupe starts
  // at 900 - 20 - 160 = 720.
  if (dx + LOUPE_PX > width()) dx = cursor.x() - MARGIN_PX - LOUPE_PX;
  // The caption hangs below the loupe, so its height counts in the test and in the flip.
  if (dy + LOUPE_PX + CAPTION_H_PX > height())
    dy = cursor.y() - MARGIN_PX - LOUPE_PX - CAPTION_H_PX;
  return QPoint(dx, dy);
}

QString ScreenEyedropper::caption(QPoint cursor) const {
  const QColor c = color_at(cursor);
  return QStringLiteral("RGB %1, %2, %3   %4")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.name(QColor::HexRgb).toUpper());
}

QFont ScreenEyedropper::caption_font() const {
  QFont f = font();
  f.setPointSize(9);
  f.setBold(true);
  return f;
}

QRect ScreenEyedropper::caption_rect(QPoint cursor) const {
  const QPoint o = loupe_origin(cursor);
  const int text_w = QFontMetrics(caption_font()).horizontalAdvance(caption(cursor));
  const int w = std::max(LOUPE_PX, text_w + 2 * CAPTION_PAD_PX);
  int x = o.x() + (LOUPE_PX - w) / 2;
  // The inner max keeps the clamp's range valid when the caption is wider than the widget. x then
  // becomes 0.
  x = std::clamp(x, 0, std::max(0, width() - w));
  return QRect(x, o.y() + LOUPE_PX, w, CAPTION_H_PX);
}

void ScreenEyedropper::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(rect(), capture_.pixmap);
  paint_loupe(painter);
}

void ScreenEyedropper::paint_loupe(QPainter& painter) {
  const QPoint o = loupe_origin(cursor_);
  const int dx = o.x(), dy = o.y();
  const QRect caption_box = caption_rect(cursor_);
  painter.save();
  // Smoothing would blend neighbouring pixels; without it each one is enlarged as a sharp block.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(QColor(20, 20, 20, 230));
  painter.drawRect(dx - 1, dy - 1, LOUPE_PX + 2, LOUPE_PX + 2);
  painter.drawRect(caption_box.adjusted(-1, 0, 1, 1));

  painter.drawImage(QRect(dx, dy, LOUPE_PX, LOUPE_PX), capture_.image, source_rect(cursor_));

  const QPoint c(dx + LOUPE_PX / 2, dy + LOUPE_PX / 2);
  const int arm = 8;
  // The wide black lines come first and the thin white ones over them, so the cross stands out on
  // light and dark pixels alike.
  for (const QPen& pen : {QPen(Qt::black, 3), QPen(Qt::white, 1)}) {
    painter.setPen(pen);
    painter.drawLine(c.x() - arm, c.y(), c.x() + arm, c.y());
    painter.drawLine(c.x(), c.y() - arm, c.x(), c.y() + arm);
  }

  painter.setFont(caption_font());
  painter.setPen(QColor(240, 240, 240));
  painter.drawText(caption_box, Qt::AlignCenter, caption(cursor_));
  painter.restore();
}

void ScreenEyedropper::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Escape reaches the picker wherever the desktop left the focus.
  grabKeyboard();
}

void ScreenEyedropper::mouseMoveEvent(QMouseEvent* event) {
  cursor_ = event->position().toPoint();
  update();
}

void ScreenEyedropper::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    answer_picked(color_at(event->position().toPoint()));
  } else if (event->button() == Qt::RightButton) {
    answer_canceled();
  }
}

void ScreenEyedropper::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) answer_canceled();
}

void ScreenEyedropper::closeEvent(QCloseEvent* event) {
  // Skipped when the close comes from answer_picked or answer_canceled, which set the flag before
  // calling close().
  if (!answered_) {
    answered_ = true;
    emit canceled();
  }
  QWidget::closeEvent(event);
}

void ScreenEyedropper::answer_picked(const QColor& color) {
  if (answered_) return;
  // Set before the signal and the close, so neither a slot that closes the picker nor closeEvent
  // can send a second answer.
  answered_ = true;
  emit picked(color);
  close();
}

void ScreenEyedropper::answer_canceled() {
  if (answered_) return;
  answered_ = true;
  emit canceled();
  close();
}

}  // namespace tessaro
