// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the application icon and splash banner with Qt's painter:
//   make_artwork OUT_DIR  ->  OUT_DIR/icon.png, OUT_DIR/banner.jpg
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// A canvas on an easel-like tilt: four A4 tiles with a brush stroke outline.
void draw_mark(QPainter& p, const QRectF& box) {
  p.save();
  // Moves first and scales second, so the drawing below can use a fixed 256-unit square whatever
  // the box. A 240-pixel box gives a scale of 0.9375.
  p.translate(box.topLeft());
  p.scale(box.width() / 256.0, box.height() / 256.0);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(74, 144, 226));
  p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
  const QColor tiles[4] = {QColor(250, 246, 236), QColor(242, 236, 222), QColor(242, 236, 222),
                           QColor(250, 246, 236)};
  for (int i = 0; i < 4; ++i) {
    p.setBrush(tiles[i]);
    // i % 2 picks the column and i / 2 the row. The step of 86 against a size of 82 leaves a gap
    // of 4; tile 3 starts at (130, 130).
    p.drawRect(QRectF(44 + (i % 2) * 86, 44 + (i / 2) * 86, 82, 82));
  }
  QPainterPath stroke;
  stroke.moveTo(62, 180);
  stroke.cubicTo(90, 70, 150, 60, 196, 92);
  // Returns to the starting point, closing the outline so that it can be filled.
  stroke.cubicTo(170, 130, 120, 190, 62, 180);
  p.setBrush(QColor(230, 120, 60));
  p.setPen(QPen(QColor(40, 40, 40), 6));
  p.drawPath(stroke);
  p.setPen(QPen(QColor(40, 40, 40), 3, Qt::DashLine));
  // 128 is the middle of the gap between tiles, which runs from 126 to 130.
  p.drawLine(QPointF(128, 40), QPointF(128, 216));
  p.drawLine(QPointF(40, 128), QPointF(216, 128));
  p.restore();
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // Exit code 2 means a missing argument, 1 an image that could not be saved.
  if (argc < 2) return 2;
  const QString dir = QString::fromLocal8Bit(argv[1]);

  QImage icon(256, 256, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, and the corners outside the rounded square are never
  // painted.
  icon.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is saved.
    QPainter p(&icon);
    draw_mark(p, QRectF(0, 0, 256, 256));
  }
  if (!icon.save(dir + "/icon.png")) return 1;

  QImage banner(900, 360, QImage::Format_RGB32);
  {
    QPainter p(&banner);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 900, 360);
    g.setColorAt(0, QColor(32, 46, 66));
    g.setColorAt(1, QColor(58, 96, 140));
    p.fillRect(banner.rect(), g);
    // Centred vertically: 60 above, 240 of mark, 60 below.
    draw_mark(p, QRectF(60, 60, 240, 240));
    p.setPen(Qt::white);
    QFont title("Helvetica", 40, QFont::Bold);
    p.setFont(title);
    p.drawText(QRectF(340, 110, 540, 70), Qt::AlignLeft | Qt::AlignVCenter, "Tessaro Studio");
    QFont tag("Helvetica", 18);
    p.setFont(tag);
    p.setPen(QColor(220, 230, 245));
    p.drawText(QRectF(340, 185, 540, 40), Qt::AlignLeft | Qt::AlignVCenter,
               "Turn your Photos into Painting Guide");
  }
  return banner.save(dir + "/banner.jpg", "JPG", 90) ? 0 : 1;
}
