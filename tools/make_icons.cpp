// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the scalable icon into the fixed sizes of the desktop's icon theme:
//   make_icons ICON.svg OUT_DIR  ->  OUT_DIR/NxN/apps/tessaro-studio.png
// for N = 16, 32, 48, 64, 128 and 256 (run by hand when the icon changes).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 3) return 2;
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) return 1;
  const QString out = QString::fromLocal8Bit(argv[2]);
  for (const int n : {16, 32, 48, 64, 128, 256}) {
    QImage icon(n, n, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    {
      QPainter p(&icon);
      p.setRenderHint(QPainter::Antialiasing);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      svg.render(&p, QRectF(0, 0, n, n));
    }
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(n);
    if (!QDir().mkpath(dir) || !icon.save(dir + QStringLiteral("/tessaro-studio.png"))) return 1;
  }
  return 0;
}
