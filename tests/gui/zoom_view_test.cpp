// SPDX-License-Identifier: GPL-3.0-or-later
// ZoomView: which drops it takes, its highlight, wheel zoom; array_to_qpixmap.
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <opencv2/core.hpp>

#include "gui/gui_test_util.h"
#include "tessaro/core/errors.h"
#include "tessaro/gui/views/pixmap.h"
#include "tessaro/gui/views/zoom_view.h"

using namespace tessaro;

class ZoomViewTest : public QObject {
  Q_OBJECT

 private:
  // Builds a wheel event at the viewport's centre. The pixel delta stays empty, so the rotation is
  // carried by angle_delta alone, where 120 is one notch of an ordinary wheel.
  static QWheelEvent wheel(const ZoomView& view, QPoint angle_delta) {
    const QPointF at(view.viewport()->width() / 2.0, view.viewport()->height() / 2.0);
    return QWheelEvent(at, view.viewport()->mapToGlobal(at), QPoint(), angle_delta, Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
  }

  static QPixmap picture(int w, int h) {
    QPixmap pix(w, h);
    pix.fill(Qt::darkGreen);
    return pix;
  }

 private slots:
  // "taken": the drag is accepted (local files); "highlight" and "path": an
  // acceptable photo, loaded; "refused": a local file of another kind, which
  // is reported but not loaded.
  void drag_enter_accepts_only_image_names_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("refused");
    const QUrl photo = QUrl::fromLocalFile("/photos/PHOTO.JPG");
    QTest::newRow("upper-case .JPG") << QList<QUrl>{photo} << true << "/photos/PHOTO.JPG"
                                     << "";
    QTest::newRow("phone's .HEIC") << QList<QUrl>{QUrl::fromLocalFile("/photos/IMG_0001.HEIC")}
                                   << true << "/photos/IMG_0001.HEIC"
                                   << "";
    QTest::newRow(".avif") << QList<QUrl>{QUrl::fromLocalFile("/photos/web.avif")} << true
                           << "/photos/web.avif"
                           << "";
    QTest::newRow(".gif refused, reported")
        << QList<QUrl>{QUrl::fromLocalFile("/photos/anim.gif")} << true << ""
        << "/photos/anim.gif";
    QTest::newRow("second of three")
        << QList<QUrl>{QUrl::fromLocalFile("/a/notes.txt"), QUrl::fromLocalFile("/a/b.webp"),
                       QUrl::fromLocalFile("/a/c.png")}
        << true << "/a/b.webp"
        << "";
    QTest::newRow("web URL passed over")
        << QList<QUrl>{QUrl("https://example.org/cat.png"), QUrl::fromLocalFile("/a/d.tiff")}
        << true << "/a/d.tiff"
        << "";
    QTest::newRow("only a web URL")
        << QList<QUrl>{QUrl("https://example.org/cat.png")} << false << ""
        << "";
    QTest::newRow("no URLs") << QList<QUrl>{} << false << ""
                             << "";
  }

  void drag_enter_accepts_only_image_names() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(bool, taken);
    QFETCH(QString, path);
    QFETCH(QString, refused);
    // One flag predicts the highlight, the acceptance of the drop and the number of file_dropped
    // signals.
    const bool photo = !path.isEmpty();

    ZoomView view;
    view.resize(300, 200);
    // Both spies must be connected before the first event, or an early signal would go uncounted.
    QSignalSpy dropped(&view, &ZoomView::file_dropped);
    QSignalSpy refusals(&view, &ZoomView::file_refused);
    // The events hold only a raw pointer to the mime data, so this owner is declared before them
    // and outlives both.
    std::unique_ptr<QMimeData> mime(test::mime_with_urls(urls));
    // Gives the row without URLs some other content, so it stands for dragged text instead of an
    // empty drag.
    if (urls.isEmpty()) mime->setText("plain text");

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &enter);
    QCOMPARE(enter.isAccepted(), taken);
    QCOMPARE(view.drop_active(), photo);  // the yellow highlight

    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &drop);
    // Acceptance differs between the two events: for the .gif row the drag enter is accepted, but
    // the drop is not.
    QCOMPARE(drop.isAccepted(), photo);
    QVERIFY(!view.drop_active());
    QCOMPARE(dropped.count(), photo ? 1 : 0);
    // QCOMPARE leaves the function on a mismatch, so the count above ensures that the signal
    // indexed here exists.
    if (photo) QCOMPARE(dropped.at(0).at(0).toString(), path);
    QCOMPARE(refusals.count(), refused.isEmpty() ? 0 : 1);
    if (!refused.isEmpty()) QCOMPARE(refusals.at(0).at(0).toString(), refused);
  }

  void drag_leave_clears_highlight() {
    ZoomView view;
    std::unique_ptr<QMimeData> mime(test::mime_with_urls({QUrl::fromLocalFile("/x/y.png")}));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &enter);
    // Proves the highlight was on, without which the final check would pass even if leaving did
    // nothing.
    QVERIFY(view.drop_active());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(view.viewport(), &leave);
    QVERIFY(!view.drop_active());
  }

  void paints_hint_and_drop_highlight() {
    ZoomView view;
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Renders the viewport afresh and counts the pixels of exactly this grey. Blended glyph edges
    // do not match, so the count depends on the font and callers compare it with a low bound or
    // zero.
    auto hint_pixels = [&view] {
      const QImage img = view.viewport()->grab().toImage();
      int n = 0;
      for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == QColor(150, 150, 150);
      }
      return n;
    };
    QVERIFY(hint_pixels() > 20);  // "Drag & drop an image here"
    view.set_placeholder(QString());
    QCOMPARE(hint_pixels(), 0);

    std::unique_ptr<QMimeData> mime(test::mime_with_urls({QUrl::fromLocalFile("/x/y.png")}));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &enter);
    const QImage lit = view.viewport()->grab().toImage();
    const QColor edge = lit.pixelColor(6, lit.height() / 2);  // dashed yellow outline, 6 px in
    const QColor inside = lit.pixelColor(lit.width() / 2, lit.height() / 2);
    // Yellow means strong red and green with little blue; the wide limits leave room for blending
    // with what lies beneath.
    QVERIFY2(edge.red() > 200 && edge.green() > 160 && edge.blue() < 120, qPrintable(edge.name()));
    QVERIFY2(inside.blue() < inside.red(), "faint yellow fill");
  }

  void ten_steps_in_then_out_restore_the_scale() {
    ZoomView view;
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.set_pixmap(picture(800, 600));
    // Fitting has already set a scale, so the zoom is measured relative to it and not to 1.
    const double start = view.transform().m11();

    for (int i = 0; i < 10; ++i) {
      QWheelEvent e = wheel(view, QPoint(0, 120));
      QCoreApplication::sendEvent(view.viewport(), &e);
      QVERIFY(e.isAccepted());
    }
    // Each notch multiplies the scale by 1.2, so ten give about 6.19 times the start. The
    // tolerance absorbs rounding from repeated multiplication.
    QVERIFY(qAbs(view.transform().m11() / start - std::pow(1.2, 10)) < 1e-9);
    for (int i = 0; i < 10; ++i) {
      QWheelEvent e = wheel(view, QPoint(0, -120));
      QCoreApplication::sendEvent(view.viewport(), &e);
    }
    QVERIFY(qAbs(view.transform().m11() - start) < 1e-12);
    QVERIFY(qAbs(view.transform().m22() - start) < 1e-12);
  }

  void zero_vertical_delta_changes_nothing() {
    ZoomView view;
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.set_pixmap(picture(800, 600));
    const QTransform before = view.transform();
    const int hscroll = view.horizontalScrollBar()->value();

    for (QPoint delta : {QPoint(0, 0), QPoint(120, 0), QPoint(-120, 0)}) {
      QWheelEvent e = wheel(view, delta);
      // Events are constructed as accepted, so the flag is cleared first; otherwise the check
      // below could pass without the view doing anything.
      e.ignore();
      QCoreApplication::sendEvent(view.viewport(), &e);
      QVERIFY2(e.isAccepted(), "a wheel event is always consumed");
      QCOMPARE(view.transform(), before);
      QCOMPARE(view.horizontalScrollBar()->value(), hscroll);
    }
  }

  void set_pixmap_fits_and_null_clears() {
    ZoomView view;
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.set_pixmap(picture(800, 600));
    QCOMPARE(view.sceneRect(), QRectF(0, 0, 800, 600));
    const QRectF shown = view.mapToScene(view.viewport()->rect()).boundingRect();
    QVERIFY(shown.contains(QRectF(0, 0, 800, 600)));
    // Picture and view are both 4:3, so the scale lands near 0.5. Up to 20 scene units of slack
    // are allowed in at least one direction; a picture shrunk much further would exceed both
    // limits.
    QVERIFY(shown.width() < 820 || shown.height() < 620);  // fitted, not just shrunk

    view.set_pixmap(QPixmap());
    QVERIFY(!view.has_pixmap());
    // Clearing removes the picture but leaves the scene rect at its last size.
    QCOMPARE(view.sceneRect(), QRectF(0, 0, 800, 600));
  }

  // The same picture in another tone keeps zoom and scroll; a picture of
  // another size is fitted like a new one.
  void replace_pixmap_keeps_the_view_for_the_same_size() {
    ZoomView view;
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.set_pixmap(picture(800, 600));
    // Zooming past the fit creates a scroll range, and the middle of it is a position that a refit
    // would visibly disturb.
    view.scale(4.0, 4.0);
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum() / 2);
    const QTransform zoomed = view.transform();
    const int hscroll = view.horizontalScrollBar()->value();
    view.replace_pixmap(picture(800, 600));
    QCOMPARE(view.transform(), zoomed);
    QCOMPARE(view.horizontalScrollBar()->value(), hscroll);

    view.replace_pixmap(picture(300, 900));
    QCOMPARE(view.sceneRect(), QRectF(0, 0, 300, 900));
    // At the earlier zoom of about 2 the view covers only some 200 by 150 scene units, so holding
    // all of 300 by 900 proves a refit.
    QVERIFY(
        view.mapToScene(view.viewport()->rect()).boundingRect().contains(QRectF(0, 0, 300, 900)));
  }

  void hidden_view_fits_when_shown() {
    ZoomView view;
    view.set_pixmap(picture(1000, 1000));  // never shown yet: no real size
    view.resize(300, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRectF shown = view.mapToScene(view.viewport()->rect()).boundingRect();
    QVERIFY(shown.contains(QRectF(0, 0, 1000, 1000)));
    // A square picture in a square view should fill it almost exactly; the limit leaves under 10
    // percent of margin.
    QVERIFY(shown.width() < 1100);
  }

  void array_to_qpixmap_by_channel_count() {
    // cv::Mat takes rows before columns, so 2, 3 becomes a QSize of 3 by 2 below.
    cv::Mat grey(2, 3, CV_8UC1, cv::Scalar(77));
    cv::Mat rgb(2, 3, CV_8UC3, cv::Scalar(10, 20, 30));
    cv::Mat rgba(2, 3, CV_8UC4, cv::Scalar(10, 20, 30, 128));

    const QImage g = array_to_qpixmap(grey).toImage();
    QCOMPARE(g.size(), QSize(3, 2));
    // The last pixel of the second row catches a wrong row stride: the matrix rows are 3 bytes
    // long, while QImage pads its own scan lines to 4.
    QCOMPARE(qGray(g.pixel(2, 1)), 77);

    const QImage c = array_to_qpixmap(rgb).toImage();
    // Channels are read as red, green, blue, not in OpenCV's customary blue-first order.
    QCOMPARE(c.pixelColor(1, 1), QColor(10, 20, 30));
    QVERIFY(!c.hasAlphaChannel());

    // Converting to a format without premultiplied alpha lets the colours be compared directly
    // with the input.
    const QImage a = array_to_qpixmap(rgba).toImage().convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(a.pixelColor(0, 0).alpha(), 128);
    QCOMPARE(a.pixelColor(0, 0).red(), 10);
    QCOMPARE(a.pixelColor(0, 0).blue(), 30);
  }

  void array_to_qpixmap_copies_and_honours_row_steps() {
    cv::Mat big(10, 10, CV_8UC3, cv::Scalar(0, 0, 0));
    // The region shares the big matrix's memory: its rows hold 12 bytes but start 30 bytes apart.
    // Code that assumed packed rows would pick up black pixels from outside it.
    big(cv::Rect(3, 2, 4, 5)).setTo(cv::Scalar(200, 100, 50));
    const QPixmap pix = array_to_qpixmap(big(cv::Rect(3, 2, 4, 5)));
    big.setTo(cv::Scalar(1, 2, 3));  // the pixmap must not see this
    const QImage img = pix.toImage();
    QCOMPARE(img.size(), QSize(4, 5));
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 4; ++x) QCOMPARE(img.pixelColor(x, y), QColor(200, 100, 50));
    }
  }

  void array_to_qpixmap_refuses_two_channels() {
    cv::Mat two(2, 2, CV_8UC2, cv::Scalar(1, 2));
    try {
      array_to_qpixmap(two);
      QFAIL("no error for 2 channels");
    } catch (const InvalidArgument& e) {
      QCOMPARE(QString(e.what()), QString("Unsupported channel count: 2"));
    }
  }
};

// Supplies the application object that widgets and pixmaps need before any test runs.
QTEST_MAIN(ZoomViewTest)
#include "zoom_view_test.moc"
