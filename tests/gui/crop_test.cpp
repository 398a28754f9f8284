// SPDX-License-Identifier: GPL-3.0-or-later
// Cropping: CropView's hit test and dragging by synthesized mouse events, the
// whole-pixel conversion, and the window's crop row and handlers.
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <opencv2/core.hpp>

#include "gui/gui_test_util.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/views/crop_view.h"

using namespace tessaro;

namespace {

// Sends a mouse event at a scene point (image pixels) to the view.
void mouse(CropView& view, QEvent::Type type, QPointF scene_pt, Qt::MouseButton button,
           Qt::MouseButtons buttons) {
  const QPointF local = view.viewportTransform().map(scene_pt);
  QMouseEvent e(type, local, view.viewport()->mapToGlobal(local), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(view.viewport(), &e);
}

// A left-button drag from one scene point through others.
void drag(CropView& view, QPointF from, std::initializer_list<QPointF> through) {
  mouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  QPointF last = from;
  for (QPointF p : through) {
    mouse(view, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
    last = p;
  }
  mouse(view, QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton);
}

QPixmap picture(int w, int h) {
  QPixmap pix(w, h);
  pix.fill(Qt::gray);
  return pix;
}

int overlay_item_count(const CropView& view) { return view.scene()->items().size() - 1; }

}  // namespace

class CropTest : public QObject {
  Q_OBJECT

  QTemporaryDir config_;
  std::unique_ptr<CropView> view_;

 private slots:
  void initTestCase() { test::isolate_user_data(config_); }

  void init() {
    view_ = std::make_unique<CropView>();
    view_->resize(1000, 700);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    view_->set_pixmap(picture(400, 300));
    // One image pixel per screen pixel: the tolerance is then 10 image pixels.
    view_->resetTransform();
  }

  void cleanup() { view_.reset(); }

  void new_picture_crops_to_the_whole_without_a_signal() {
    QSignalSpy changed(view_.get(), &CropView::crop_changed);
    view_->set_pixmap(picture(640, 480));
    QCOMPARE(view_->crop_rect(), QRectF(0, 0, 640, 480));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(overlay_item_count(*view_), 9);  // frame and 8 handles, no dimming band
    view_->set_pixmap(QPixmap());
    QVERIFY(view_->crop_rect().isEmpty());
    QCOMPARE(overlay_item_count(*view_), 0);
  }

  void left_edge_past_the_right_stops_one_pixel_short() {
    QSignalSpy preview(view_.get(), &CropView::crop_preview);
    QSignalSpy changed(view_.get(), &CropView::crop_changed);
    drag(*view_, {2, 150}, {{200, 150}, {399.5, 150}, {550, 150}});
    QCOMPARE(view_->crop_rect(), QRectF(399, 0, 1, 300));
    QCOMPARE(preview.count(), 3);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toRectF(), QRectF(399, 0, 1, 300));
    QVERIFY(view_->drag_edge().isEmpty());
    QCOMPARE(overlay_item_count(*view_), 1 + 1 + 8);  // only the left band is not empty
  }

  void corner_beyond_the_image_clamps() {
    drag(*view_, {0, 0}, {{50, 40}});
    QCOMPARE(view_->crop_rect(), QRectF(50, 40, 350, 260));
    QCOMPARE(overlay_item_count(*view_), 2 + 1 + 8);  // top and left bands
    drag(*view_, {400, 300}, {{700, 650}});
    QCOMPARE(view_->crop_rect(), QRectF(50, 40, 350, 260));
    drag(*view_, {50, 40}, {{-80, -30}});
    QCOMPARE(view_->crop_rect(), QRectF(0, 0, 400, 300));
    drag(*view_, {400, 0}, {{330, -100}});  // top-right: right edge in, top clamped
    QCOMPARE(view_->crop_rect(), QRectF(0, 0, 330, 300));
  }

  void dragging_inside_a_smaller_frame_moves_it_within_the_picture() {
    drag(*view_, {0, 0}, {{100, 50}});
    drag(*view_, {400, 300}, {{300, 250}});
    QCOMPARE(view_->crop_rect(), QRectF(100, 50, 200, 200));
    QSignalSpy changed(view_.get(), &CropView::crop_changed);
    QCOMPARE(view_->edge_at({200, 150}), QString("move"));
    drag(*view_, {200, 150}, {{230, 140}});
    QCOMPARE(view_->crop_rect(), QRectF(130, 40, 200, 200));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toRectF(), QRectF(130, 40, 200, 200));
    // Past the picture's edges the frame stops at them, its size kept.
    drag(*view_, {200, 150}, {{900, -400}});
    QCOMPARE(view_->crop_rect(), QRectF(200, 0, 200, 200));
  }

  void press_inside_the_frame_pans() {
    view_->scale(4, 4);
    QSignalSpy changed(view_.get(), &CropView::crop_changed);
    QSignalSpy preview(view_.get(), &CropView::crop_preview);
    view_->centerOn(200, 150);
    const int before = view_->horizontalScrollBar()->value();
    const QPointF start = view_->mapToScene(view_->viewport()->rect().center());
    mouse(*view_, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(view_->drag_edge().isEmpty());
    // Move the pointer 80 screen pixels right (20 image pixels at 4x).
    const QPointF local = view_->viewportTransform().map(start) + QPointF(80, 0);
    QMouseEvent move(QEvent::MouseMove, local, view_->viewport()->mapToGlobal(local), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view_->viewport(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local, view_->viewport()->mapToGlobal(local),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view_->viewport(), &release);
    QVERIFY(view_->horizontalScrollBar()->value() < before);
    QCOMPARE(view_->crop_rect(), QRectF(0, 0, 400, 300));
    QCOMPARE(changed.count() + preview.count(), 0);
  }

  void right_button_starts_no_drag() {
    QSignalSpy changed(view_.get(), &CropView::crop_changed);
    mouse(*view_, QEvent::MouseButtonPress, {0, 150}, Qt::RightButton, Qt::RightButton);
    QVERIFY(view_->drag_edge().isEmpty());
    mouse(*view_, QEvent::MouseMove, {100, 150}, Qt::NoButton, Qt::RightButton);
    mouse(*view_, QEvent::MouseButtonRelease, {100, 150}, Qt::RightButton, Qt::NoButton);
    QCOMPARE(view_->crop_rect(), QRectF(0, 0, 400, 300));
    QCOMPARE(changed.count(), 0);
  }

  void narrow_crop_gives_the_left_and_top_sides() {
    drag(*view_, {0, 150}, {{388, 150}});
    QCOMPARE(view_->crop_rect(), QRectF(388, 0, 12, 300));
    struct Case {
      QPointF p;
      const char* edge;
    };
    const Case cases[] = {
        {{394, 150}, "l"}, {{394, 5}, "tl"},   {{394, 296}, "bl"}, {{405, 150}, "r"},
        {{405, 5}, "tr"},  {{410, 310}, "br"}, {{411, 150}, ""},   {{377, 150}, ""},
        {{200, 8}, ""},    {{389, -11}, ""},
    };
    for (const Case& c : cases) QCOMPARE(view_->edge_at(c.p), QString(c.edge));
    // The press between both sides moves the left one.
    drag(*view_, {394, 150}, {{100, 150}});
    QCOMPARE(view_->crop_rect(), QRectF(100, 0, 300, 300));
  }

  void sides_are_grabbable_along_their_length() {
    drag(*view_, {0, 0}, {{100, 50}});  // crop (100, 50, 300, 250)
    struct Case {
      QPointF p;
      const char* edge;
    };
    const Case cases[] = {
        {{200, 45}, "t"}, {{200, 309}, "b"},    {{92, 120}, "l"},  {{395, 200}, "r"},
        {{95, 45}, "tl"}, {{405, 41}, "tr"},    {{90, 300}, "bl"}, {{410, 310}, "br"},
        {{200, 39}, ""},  {{200, 150}, "move"}, {{89, 120}, ""},   {{95, 311}, ""},
    };
    for (const Case& c : cases) QCOMPARE(view_->edge_at(c.p), QString(c.edge));
  }

  void cursor_follows_the_part_under_the_pointer() {
    const Qt::CursorShape idle = view_->viewport()->cursor().shape();
    struct Case {
      QPointF p;
      Qt::CursorShape shape;
    };
    const Case cases[] = {
        {{3, 150}, Qt::SizeHorCursor},
        {{200, 297}, Qt::SizeVerCursor},
        {{2, 2}, Qt::SizeFDiagCursor},
        {{398, 2}, Qt::SizeBDiagCursor},
        {{200, 150}, idle},
    };
    for (const Case& c : cases) {
      mouse(*view_, QEvent::MouseMove, c.p, Qt::NoButton, Qt::NoButton);
      QCOMPARE(view_->viewport()->cursor().shape(), c.shape);
    }
  }

  // Handles and their hit tolerance are 10 screen pixels whether the photo is
  // shrunk to fit (5000 px) or enlarged (200 px).
  void handles_keep_their_screen_size_at_every_zoom_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::newRow("5000-pixel photo") << 5000 << 3200;
    QTest::newRow("200-pixel photo") << 200 << 150;
  }

  void handles_keep_their_screen_size_at_every_zoom() {
    QFETCH(int, w);
    QFETCH(int, h);
    view_->set_pixmap(picture(w, h));
    const double scale = view_->transform().m11();
    QVERIFY(w > 1000 ? scale < 0.25 : scale > 3);
    QVERIFY(qFuzzyCompare(view_->hit_tolerance(), 10.0 / scale));

    auto check_handle_sizes = [&] {
      QCOMPARE(view_->handles().size(), 8);
      for (QGraphicsRectItem* handle : view_->handles()) {
        const QRectF on_screen =
            handle->deviceTransform(view_->viewportTransform()).mapRect(handle->rect());
        QVERIFY2(qAbs(on_screen.width() - 10) < 1e-6 && qAbs(on_screen.height() - 10) < 1e-6,
                 qPrintable(QString("%1 x %2").arg(on_screen.width()).arg(on_screen.height())));
      }
      // The top-left handle is centred on the crop's corner.
      const QPointF corner = view_->viewportTransform().map(view_->crop_rect().topLeft());
      const QRectF tl = view_->handles()
                            .at(0)
                            ->deviceTransform(view_->viewportTransform())
                            .mapRect(view_->handles().at(0)->rect());
      QVERIFY((tl.center() - corner).manhattanLength() < 1e-6);
    };
    check_handle_sizes();

    // Hit test, counted in screen pixels from the left side at mid height.
    const QPointF left_mid = view_->viewportTransform().map(QPointF(0, h / 2.0));
    auto scene_at = [&](double dx) {
      return view_->viewportTransform().inverted().map(left_mid + QPointF(dx, 0));
    };
    QCOMPARE(view_->edge_at(scene_at(3)), QString("l"));
    QCOMPARE(view_->edge_at(scene_at(9.5)), QString("l"));
    QCOMPARE(view_->edge_at(scene_at(-9.5)), QString("l"));
    QCOMPARE(view_->edge_at(scene_at(11)), QString());

    // A press 3 screen pixels inside the left side grabs it.
    drag(*view_, scene_at(3),
         {view_->viewportTransform().inverted().map(left_mid + QPointF(100, 0))});
    QVERIFY(view_->crop_rect().left() > 0);
    QCOMPARE(view_->crop_rect().right(), double(w));
    // A press 12 screen pixels inside the (new) left side grabs no side: it
    // moves the whole frame.
    const QPointF new_left =
        view_->viewportTransform().map(QPointF(view_->crop_rect().left(), h / 2.0));
    mouse(*view_, QEvent::MouseButtonPress,
          view_->viewportTransform().inverted().map(new_left + QPointF(12, 0)), Qt::LeftButton,
          Qt::LeftButton);
    QCOMPARE(view_->drag_edge(), QString("move"));
    mouse(*view_, QEvent::MouseButtonRelease,
          view_->viewportTransform().inverted().map(new_left + QPointF(12, 0)), Qt::LeftButton,
          Qt::NoButton);

    // Zooming in keeps the handles at 10 screen pixels.
    view_->scale(3, 3);
    check_handle_sizes();
    QVERIFY(qFuzzyCompare(view_->hit_tolerance(), 10.0 / (scale * 3)));
  }

  void qrect_to_px_rounds_each_edge_to_even() {
    struct Case {
      QRectF in;
      int max_w, max_h;
      QRect out;
    };
    const Case cases[] = {
        {{10.5, 3.5, 99.5, 20.5}, 200, 100, {10, 4, 100, 20}},
        {{150.5, 0, 49.5, 100}, 200, 100, {150, 0, 50, 100}},     // to the right border
        {{11.5, 0, 188.5, 100}, 200, 100, {12, 0, 188, 100}},     // halves go to even
        {{10.6, 0.2, 189.6, 99.9}, 200, 100, {11, 0, 189, 100}},  // never past the border
        {{-0.4, -3, 10, 10}, 200, 100, {0, 0, 10, 10}},
        {{5, 5, 0.3, 0.2}, 200, 100, {5, 5, 1, 1}},  // at least 1 px
    };
    for (const Case& c : cases) {
      QCOMPARE(MainWindow::qrect_to_px(c.in, c.max_w, c.max_h), c.out);
    }
  }

  // Ctrl+O and "Open image…" ask through the dialog seam and load as a drop
  // does; a refused drop names the kinds that work.
  void open_image_loads_like_a_drop() {
    auto dialogs = std::make_shared<test::FakeDialogs>();
    auto w = test::make_window(dialogs);
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QSignalSpy started(w.get(), &MainWindow::pipeline_started);

    // Cancelled: nothing changes. The first dialog starts in Pictures or home.
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(dialogs->calls.size(), size_t(1));
    QCOMPARE(dialogs->calls[0].kind, QString("open_file_name"));
    QCOMPARE(dialogs->calls[0].title, QString("Open image"));
    QCOMPARE(dialogs->calls[0].text, w->open_image_start_dir());
    QVERIFY(!dialogs->calls[0].text.isEmpty());
    for (const char* pattern :
         {"*.png", "*.jpg", "*.jpeg", "*.bmp", "*.tif", "*.tiff", "*.webp", "*.heic", "*.heif",
          "*.hif", "*.avif", "*.JPG", "*.WEBP", "*.HEIC"}) {
      QVERIFY2(dialogs->last_filter.contains(pattern), pattern);
    }
    QVERIFY(!dialogs->last_filter.contains("gif"));
    QVERIFY(w->document().photo().empty());
    QCOMPARE(started.count(), 0);

    // Answered: loaded as a drop loads it.
    dialogs->file_answers.push_back(test::testdata("coffee.png"));
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(test::wait_idle(*w));
    QCOMPARE(w->document().photo().cols, 600);
    QCOMPARE(w->lbl_file->text(), QString::fromUtf8("coffee.png  (600\u00d7400 px)"));
    QCOMPARE(w->document().crop(), std::optional<QRect>(QRect(0, 0, 600, 400)));
    QCOMPARE(started.count(), 1);
    QVERIFY(!w->document().outlines().svg.empty());

    // The button opens the dialog in the folder last used.
    dialogs->file_answers.push_back(test::testdata("horse.png"));
    QTest::mouseClick(w->btn_open_image, Qt::LeftButton);
    QCOMPARE(dialogs->calls.back().text, QFileInfo(test::testdata("coffee.png")).absolutePath());
    QVERIFY(test::wait_idle(*w));
    QCOMPARE(w->document().photo().cols, 400);

    // A photo dropped elsewhere makes its folder the next start.
    QTemporaryDir other;
    const QString copy = other.filePath("copy.png");
    QVERIFY(QFile::copy(test::testdata("camera.png"), copy));
    QVERIFY(test::drop_on(w->view_vec, {QUrl::fromLocalFile(copy)}));
    QVERIFY(test::wait_idle(*w));
    QCOMPARE(w->open_image_start_dir(), QFileInfo(copy).absolutePath());

    // A refused kind: nothing loaded, the status line says what works.
    const size_t calls_before = dialogs->calls.size();
    QVERIFY(!test::drop_on(w->view_src, {QUrl::fromLocalFile("/photos/anim.gif")}));
    QCOMPARE(w->status_msg->text(),
             QString("Cannot open anim.gif: only PNG, JPEG, BMP, TIFF, WebP, HEIC and AVIF images "
                     "can be loaded."));
    QCOMPARE(w->document().photo().cols, 512);
    QCOMPARE(dialogs->calls.size(), calls_before);
  }

  void window_crop_row_and_handlers() {
    auto dialogs = std::make_shared<test::FakeDialogs>();
    auto w = test::make_window(dialogs);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QSignalSpy started(w.get(), &MainWindow::pipeline_started);

    // No photo: nothing happens.
    QVERIFY(!w->btn_reset_crop->isEnabled());
    emit w->view_src->crop_changed(QRectF(1, 1, 5, 5));
    QVERIFY(!w->document().crop());
    QCOMPARE(w->lbl_crop->text(), QString::fromUtf8("crop: \u2014"));

    // The crop below is of the blurred background, where the drawing finds
    // no line; a silhouette always traces.
    w->outline->cmb_mode->setCurrentText("combined");
    w->load_image_path(test::testdata("TwoWings.jpg"));
    QVERIFY(test::wait_idle(*w));
    QVERIFY(w->btn_reset_crop->isEnabled());
    QCOMPARE(w->lbl_crop->text(), QString::fromUtf8("crop: full image (2560\u00d71600 px)"));
    QCOMPARE(started.count(), 1);

    // A live drag follows in the label only; its end starts a run.
    emit w->view_src->crop_preview(QRectF(12.2, 39.6, 640.4, 480.1));
    QCOMPARE(w->lbl_crop->text(), QString::fromUtf8("crop: 640\u00d7480 px @ (12,40)"));
    QCOMPARE(started.count(), 1);
    QCOMPARE(w->document().key().crop.size(), QSize(640, 480));
    emit w->view_src->crop_changed(QRectF(12, 40, 640, 480));
    QCOMPARE(started.count(), 2);
    QVERIFY(test::wait_idle(*w));
    QCOMPARE(w->document().outlines().mask.size(), cv::Size(640, 480));
    const cv::Mat crop = *w->document().cropped();
    QCOMPARE(crop.size(), cv::Size(640, 480));
    QCOMPARE(crop.at<cv::Vec3b>(0, 0), w->document().photo().at<cv::Vec3b>(40, 12));

    // By mouse on the real view: drag the right edge in.
    drag(*w->view_src, {2560, 800}, {{2000, 800}});
    QVERIFY(test::wait_idle(*w));
    QCOMPARE(started.count(), 3);
    QCOMPARE(w->document().crop(), std::optional<QRect>(QRect(0, 0, 2000, 1600)));

    // "Reset crop" on a full crop still signals and runs.
    QTest::mouseClick(w->btn_reset_crop, Qt::LeftButton);
    QVERIFY(test::wait_idle(*w));
    QSignalSpy changed(w->view_src, &CropView::crop_changed);
    QTest::mouseClick(w->btn_reset_crop, Qt::LeftButton);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(started.count(), 5);
    QCOMPARE(w->lbl_crop->text(), QString::fromUtf8("crop: full image (2560\u00d71600 px)"));
    QVERIFY(test::wait_idle(*w));
    QVERIFY(dialogs->calls.empty());
  }
};

QTEST_MAIN(CropTest)
#include "crop_test.moc"
