// SPDX-License-Identifier: GPL-3.0-or-later
// The "A4 grid" tab: sheet rectangles and dashed overlap lines over the
// outline preview, rebuilt whole for every picture and layout.
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPixmap>
#include <QTest>

#include "gui/gui_test_util.h"
#include "tessaro/core/paneling.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/views/grid_overlay_view.h"

using namespace tessaro;

namespace {

struct Counts {
  int rects = 0, vertical = 0, horizontal = 0;
};

void count_into(const GridOverlayView& v, Counts& c) {
  c = Counts{};
  for (QGraphicsItem* item : v.overlay_items()) {
    if (auto* r = qgraphicsitem_cast<QGraphicsRectItem*>(item)) {
      ++c.rects;
      QVERIFY2(r->pen().isCosmetic() && r->pen().style() == Qt::SolidLine, "sheet pen");
      QCOMPARE(r->pen().color(), QColor(30, 70, 200, 220));
      QCOMPARE(r->zValue(), 10.0);
    } else if (auto* l = qgraphicsitem_cast<QGraphicsLineItem*>(item)) {
      QVERIFY2(l->pen().isCosmetic() && l->pen().style() == Qt::DashLine, "overlap pen");
      QCOMPARE(l->pen().color(), QColor(0, 150, 255, 200));
      QCOMPARE(l->zValue(), 11.0);
      (l->line().dx() == 0 ? c.vertical : c.horizontal)++;
    }
  }
}

QPixmap picture(int w, int h) {
  QPixmap p(w, h);
  p.fill(Qt::white);
  return p;
}

}  // namespace

class GridOverlayViewTest : public QObject {
  Q_OBJECT

 private slots:
  void sheets_and_overlap_lines() {
    GridOverlayView v;
    v.set_layout(compute_layout(1000, 1000, 170.0));  // 9 x 7, no picture yet
    QVERIFY(v.overlay_items().isEmpty());
    v.set_base(picture(1700, 1700));  // 1 px per mm
    Counts c;
    count_into(v, c);
    QCOMPARE(c.rects, 63);
    QCOMPARE(c.vertical, 56);
    QCOMPARE(c.horizontal, 54);
    QCOMPARE(v.overlay_items().size(), 173);
    QCOMPARE(v.scene()->items().size(), 174);  // and the picture

    // The last column's window (x 1504, w 196) and the first dashed lines.
    bool last_column = false, first_seam = false;
    for (QGraphicsItem* item : v.overlay_items()) {
      if (auto* r = qgraphicsitem_cast<QGraphicsRectItem*>(item)) {
        last_column |= r->rect() == QRectF(1504, 0, 196, 287);
      } else if (auto* l = qgraphicsitem_cast<QGraphicsLineItem*>(item)) {
        first_seam |= l->line() == QLineF(188, 0, 188, 287);
      }
    }
    QVERIFY(last_column);
    QVERIFY(first_seam);

    // The next layout replaces every item.
    QVERIFY(QTest::qWaitFor([&v] { return !v.rebuild_pending(); }));
    QTest::qWait(GridOverlayView::MIN_REBUILD_INTERVAL_MS + 1);
    const QList<QGraphicsItem*> old = v.overlay_items();
    v.set_layout(compute_layout(1000, 1000, 20.0));  // 1 x 1
    QCOMPARE(v.overlay_items().size(), 1);
    QCOMPARE(v.scene()->items().size(), 2);
    for (QGraphicsItem* item : v.scene()->items()) QVERIFY(!old.contains(item));
    auto* whole = qgraphicsitem_cast<QGraphicsRectItem*>(v.overlay_items().front());
    QCOMPARE(whole->rect(), QRectF(0, 0, 1700, 1700));  // the whole picture

    // No overlap: edge to edge, no dashed lines. No layout: the bare picture.
    QTest::qWait(GridOverlayView::MIN_REBUILD_INTERVAL_MS + 1);
    v.set_layout(compute_layout(1000, 1000, 170.0, "portrait", 5.0, 0.0));
    count_into(v, c);
    QCOMPARE(c.vertical + c.horizontal, 0);
    QVERIFY(c.rects > 0);
    QTest::qWait(GridOverlayView::MIN_REBUILD_INTERVAL_MS + 1);
    v.set_layout(std::nullopt);
    QVERIFY(v.overlay_items().isEmpty());
    QCOMPARE(v.scene()->items().size(), 1);
    v.set_layout(compute_layout(1000, 1000, 170.0));
    QVERIFY(QTest::qWaitFor([&v] { return !v.rebuild_pending(); }));
    v.set_base(QPixmap());
    QVERIFY(v.overlay_items().isEmpty());
  }

  // A crop being dragged sends a layout per mouse move: the overlay follows
  // at most once per frame, and ends on the last layout.
  void rebuilt_at_most_once_per_frame() {
    GridOverlayView v;
    v.set_layout(compute_layout(1000, 1000, 170.0));
    v.set_base(picture(1700, 1700));
    const QGraphicsItem* first = v.overlay_items().front();
    for (int i = 1; i <= 200; ++i) v.set_layout(compute_layout(1000 + i, 1000, 170.0));
    QVERIFY(v.rebuild_pending());
    QCOMPARE(v.overlay_items().front(), first);
    QVERIFY(QTest::qWaitFor([&v] { return !v.rebuild_pending(); }));
    QCOMPARE(v.layout()->target_w_mm, compute_layout(1200, 1000, 170.0).target_w_mm);
    QVERIFY(v.overlay_items().front() != first);
  }

  // Zooming keeps every overlay line one device pixel wide.
  void cosmetic_at_every_zoom() {
    GridOverlayView v;
    v.resize(400, 400);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    v.set_base(picture(1700, 1700));
    v.set_layout(compute_layout(1000, 1000, 170.0));
    v.scale(8, 8);
    for (QGraphicsItem* item : v.overlay_items()) {
      if (auto* r = qgraphicsitem_cast<QGraphicsRectItem*>(item)) QCOMPARE(r->pen().widthF(), 0.0);
    }
  }
};

QTEST_MAIN(GridOverlayViewTest)
#include "grid_overlay_view_test.moc"
