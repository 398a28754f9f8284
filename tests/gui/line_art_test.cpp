// SPDX-License-Identifier: GPL-3.0-or-later
// The line-art loop with real photos and the real potrace: loading, the
// debounce, one worker at a time with a catch-up run, failures, closing.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "gui/gui_test_util.h"
#include "tessaro/core/outline_band.h"
#include "tessaro/core/paths.h"
#include "tessaro/core/pipeline.h"
#include "tessaro/gui/groups/export_group.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/views/crop_view.h"
#include "tessaro/gui/views/grid_overlay_view.h"
#include "tessaro/gui/workers/stage_runner.h"

using namespace tessaro;

namespace {

// The mask a direct run over the window's current crop and parameters gives.
cv::Mat expected_mask(const MainWindow& w) {
  PipelineParams p = w.outline->params();
  p.print_height_mm = w.paneling->height_cm() * 10.0;
  return preprocess(*w.document().cropped(), p);
}

// Size and type are compared first because OpenCV throws when matrices that differ in them are
// compared element by element. The masks must have one channel, as countNonZero takes no more.
bool same_mask(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

// File-wide because a Qt message handler is a plain function and can't carry state of its own.
// Each test that installs the handler empties the list first.
QStringList warnings_seen;

// Keeps warnings and worse, and drops debug and info messages. Nothing is passed on to the handler
// it replaces, so messages are not printed while it is installed.
void record_messages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtDebugMsg && type != QtInfoMsg) warnings_seen << text;
}

}  // namespace

class LineArtTest : public QObject {
  Q_OBJECT

  QTemporaryDir config_;
  // Holds the photos that photo_file writes. It lives as long as the test object, so their paths
  // stay good for the whole test.
  QTemporaryDir photos_;
  // Shared with the window, so a test can read here which boxes the window asked for.
  std::shared_ptr<test::FakeDialogs> dialogs_;
  std::unique_ptr<MainWindow> w_;

  // The threshold and Canny sliders at work: the "combined" mode with fixed
  // levels (as settings files written before the drawing mode have it).
  void use_fixed_levels(const char* mode = "combined") {
    w_->outline->cmb_mode->setCurrentText(QString::fromUtf8(mode));
    w_->outline->chk_auto_threshold->setChecked(false);
    w_->outline->chk_auto_canny->setChecked(false);
  }

  // A window with photo loaded and its first run finished.
  void load_and_settle(const char* photo) {
    // Loading only starts the reading. The wait covers both the reading and the run that follows
    // it, so the outlines are in the document afterwards.
    w_->load_image_path(test::testdata(photo));
    QVERIFY(test::wait_idle(*w_));
  }

 private slots:
  // Comes before the first window is made, so every window of these tests uses the temporary
  // directory.
  void initTestCase() { test::isolate_user_data(config_); }

  void init() { QVERIFY(test::open_shown_window(dialogs_, w_)); }

  // The window goes first, and with it any run still going on, so the potrace path does not change
  // under a worker.
  void cleanup() {
    w_.reset();
    paths::set_potrace_override("");
  }

  void dropped_photo_shows_in_source_and_vector() {
    QSignalSpy started(w_.get(), &MainWindow::pipeline_started);
    QString status_at_start;
    bool button_at_start = true;
    // Status and button are noted while the signal is being emitted, because the run may be over
    // by the time the test looks. button_at_start begins as true, so the check below also fails if
    // this was never called.
    connect(w_.get(), &MainWindow::pipeline_started, this, [&] {
      status_at_start = w_->status_msg->text();
      button_at_start = w_->outline->btn_process->isEnabled();
    });
    QVERIFY(test::drop_on(w_->view_src, {QUrl::fromLocalFile(test::testdata("coffee.png"))}));
    // The photo is read on a worker; the run starts as soon as it is there.
    QVERIFY(w_->loading());
    QCOMPARE(w_->status_msg->text(), QString::fromUtf8("Loading coffee.png\u2026"));
    // The event loop has not turned since the drop, so whatever the worker has finished can't have
    // been handed to the window yet.
    QVERIFY(w_->document().photo().empty());
    QVERIFY(QTest::qWaitFor([&] { return started.count() == 1; }, 30000));
    QCOMPARE(status_at_start, QString::fromUtf8("Processing\u2026"));
    QVERIFY(!button_at_start);
    QVERIFY(test::wait_idle(*w_));

    QCOMPARE(w_->status_msg->text(), QString("Ready."));
    QVERIFY(w_->outline->btn_process->isEnabled());
    QCOMPARE(w_->lbl_file->text(), QString::fromUtf8("coffee.png  (600\u00d7400 px)"));
    QCOMPARE(w_->view_src->pixmap().size(), QSize(600, 400));
    QVERIFY(same_mask(w_->document().outlines().mask, expected_mask(*w_)));
    QVERIFY(w_->document().outlines().svg.find("<svg") != std::string::npos);

    const QImage vec = w_->view_vec->pixmap().toImage().convertToFormat(QImage::Format_Grayscale8);
    QCOMPARE(vec.size(), QSize(600, 400));
    // At 170 cm the dark cup's 0.6 mm outline is a fraction of a preview
    // pixel: grey, not black.
    int drawn = 0;
    // Each comparison adds 0 or 1. The picture has 600 x 400 = 240000 pixels, so the 1000 asked
    // for below are about 0.4 % of it.
    for (int y = 0; y < vec.height(); ++y) {
      for (int x = 0; x < vec.width(); ++x) drawn += qGray(vec.pixel(x, y)) < 200;
    }
    QVERIFY2(drawn > 1000, "outlines drawn");
    QCOMPARE(w_->view_grid->pixmap().toImage(), w_->view_vec->pixmap().toImage());
    QVERIFY(dialogs_->calls.empty());
  }

  void four_channel_photo_shows_without_transparency() {
    load_and_settle("horse.png");
    // The document keeps all four channels; only the picture made for the view loses its alpha
    // channel.
    QCOMPARE(w_->document().photo().channels(), 4);
    const QImage src = w_->view_src->pixmap().toImage();
    QVERIFY(!src.hasAlphaChannel());
    QCOMPARE(src.size(), QSize(400, 328));
    QCOMPARE(src.pixelColor(0, 0).alpha(), 255);
    QCOMPARE(w_->document().outlines().mask.size(), cv::Size(400, 328));
  }

  void outline_tone_retints_the_cached_render() {
    w_->outline->spn_solid_outline->setValue(0.0);  // solid areas as traced
    load_and_settle("camera.png");
    // A deep copy, because assigning a cv::Mat shares the pixels: a change made in place would
    // show in both, and the last check could not fail.
    const cv::Mat cached = w_->document().outlines().preview_rgba.clone();
    // The QImage wraps the matrix memory without copying it. The row length in bytes is passed
    // along, since rows may be padded.
    QCOMPARE(w_->view_vec->pixmap().toImage().convertToFormat(QImage::Format_RGBA8888),
             QImage(cached.data, cached.cols, cached.rows, cached.step, QImage::Format_RGBA8888));

    w_->tabs->setCurrentWidget(w_->view_vec);
    w_->view_vec->scale(3.0, 3.0);  // the painter looks closely at a detail
    const QTransform zoomed = w_->view_vec->transform();
    w_->sld_outline_grey->setValue(255);
    QCOMPARE(w_->lbl_outline_grey->text(), QString("255"));
    QCOMPARE(w_->view_vec->transform(), zoomed);  // a new tone keeps the zoom
    const QImage white =
        w_->view_vec->pixmap().toImage().convertToFormat(QImage::Format_Grayscale8);
    int darkest = 255;
    for (int y = 0; y < white.height(); ++y) {
      for (int x = 0; x < white.width(); ++x) darkest = std::min(darkest, qGray(white.pixel(x, y)));
    }
    // Ink of tone 255 on white paper leaves nothing dark to see; one grey level of slack is
    // allowed.
    QVERIFY(darkest >= 254);
    // Comparing two matrices of four channels gives a result of four channels, which countNonZero
    // refuses. reshape(1) lays the channels side by side as one.
    QVERIFY2(
        cv::countNonZero(cv::Mat(cached != w_->document().outlines().preview_rgba).reshape(1)) == 0,
        "the cached render is never tinted in place");
  }

  void burst_of_changes_gives_one_run() {
    use_fixed_levels();
    load_and_settle("camera.png");
    QCOMPARE(w_->line_art->debounce_timer()->interval(), 350);
    QVERIFY(w_->line_art->debounce_timer()->isSingleShot());
    QSignalSpy started(w_.get(), &MainWindow::pipeline_started);
    // Back to back, with no turn of the event loop between them, so the
    // debounce can't fall due in between however slow the machine.
    for (int v : {100, 110, 120, 130}) w_->outline->sld_threshold->setValue(v);
    w_->outline->spn_turdsize->setValue(9);
    QCOMPARE(w_->outline->lbl_threshold->text(), QString("threshold: 130"));
    QCOMPARE(started.count(), 0);
    QVERIFY(w_->line_art->debounce_timer()->isActive());
    QVERIFY(QTest::qWaitFor([&] { return started.count() == 1; }, 60000));
    QVERIFY(test::wait_idle(*w_));
    // Nothing is left to start another run.
    QVERIFY(!w_->line_art->debounce_timer()->isActive());
    QCOMPARE(started.count(), 1);
    QCOMPARE(w_->outline->params().threshold, 130);
    QCOMPARE(w_->outline->params().turdsize, 9);
    QVERIFY(same_mask(w_->document().outlines().mask, expected_mask(*w_)));
  }

  void without_autorun_only_the_label_moves() {
    use_fixed_levels();
    load_and_settle("camera.png");
    const cv::Mat before = w_->document().outlines().mask.clone();
    w_->outline->chk_autorun->setChecked(false);
    QSignalSpy started(w_.get(), &MainWindow::pipeline_started);
    w_->outline->sld_threshold->setValue(40);
    w_->outline->sld_blur->setValue(7);
    QCOMPARE(w_->outline->lbl_threshold->text(), QString("threshold: 40"));
    QCOMPARE(w_->outline->lbl_blur->text(), QString("blur: 7"));
    QVERIFY(!w_->line_art->debounce_timer()->isActive());
    QTest::qWait(600);
    QCOMPARE(started.count(), 0);
    QVERIFY(same_mask(w_->document().outlines().mask, before));

    QTest::mouseClick(w_->outline->btn_process, Qt::LeftButton);
    QCOMPARE(started.count(), 1);
    QVERIFY(test::wait_idle(*w_));
    QCOMPARE(started.count(), 1);
    QVERIFY(same_mask(w_->document().outlines().mask, expected_mask(*w_)));
    QVERIFY(!same_mask(w_->document().outlines().mask, before));
  }

  void mode_enables_its_sliders_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("threshold");
    QTest::addColumn<bool>("canny");
    QTest::addColumn<bool>("detail");
    QTest::newRow("edges") << "edges" << false << true << false;
    QTest::newRow("outline") << "outline" << true << false << false;
    QTest::newRow("combined") << "combined" << true << true << false;
    QTest::newRow("drawing") << "drawing" << false << false << true;
  }

  void mode_enables_its_sliders() {
    QFETCH(QString, mode);
    QFETCH(bool, threshold);
    QFETCH(bool, canny);
    QFETCH(bool, detail);
    use_fixed_levels(mode == "combined" ? "edges" : "combined");
    w_->outline->cmb_mode->setCurrentText(mode);
    QCOMPARE(w_->outline->sld_threshold->isEnabled(), threshold);
    QCOMPARE(w_->outline->lbl_threshold->isEnabled(), threshold);
    for (QWidget* c : {static_cast<QWidget*>(w_->outline->sld_canny_low),
                       static_cast<QWidget*>(w_->outline->lbl_canny_low),
                       static_cast<QWidget*>(w_->outline->sld_canny_high),
                       static_cast<QWidget*>(w_->outline->lbl_canny_high)}) {
      QCOMPARE(c->isEnabled(), canny);
    }
    QCOMPARE(w_->outline->chk_auto_canny->isEnabled(), canny);
    QCOMPARE(w_->outline->sld_detail->isEnabled(), detail);
    QCOMPARE(w_->outline->lbl_detail->isEnabled(), detail);
    QCOMPARE(QString::fromStdString(w_->outline->params().mode), mode);
    // With "auto" the sliders rest; their labels stay readable.
    w_->outline->chk_auto_threshold->setChecked(true);
    w_->outline->chk_auto_canny->setChecked(true);
    QVERIFY(!w_->outline->sld_threshold->isEnabled());
    QVERIFY(!w_->outline->sld_canny_low->isEnabled());
    QVERIFY(!w_->outline->sld_canny_high->isEnabled());
    QCOMPARE(w_->outline->lbl_canny_high->isEnabled(), canny);
  }

  void defaults_of_the_group() {
    const PipelineParams p = w_->outline->params();
    const PipelineParams d;
    QCOMPARE(p.mode, d.mode);
    QCOMPARE(p.mode, std::string("drawing"));
    QVERIFY(p.auto_threshold);
    QVERIFY(p.auto_canny);
    QCOMPARE(p.detail, 5);
    QCOMPARE(p.smallest_mark_mm, 1.5);
    QCOMPARE(p.threshold, 128);
    QCOMPARE(p.blur, 3);
    QCOMPARE(p.canny_low, 80);
    QCOMPARE(p.canny_high, 180);
    QCOMPARE(p.invert, false);
    QCOMPARE(p.turdsize, 4);
    QCOMPARE(p.alphamax, 1.0);
    QCOMPARE(p.opttolerance, 0.2);
    QCOMPARE(p.edge_dilate, 1);
    QVERIFY(w_->outline->chk_autorun->isChecked());
    QCOMPARE(w_->outline->lbl_canny_high->text(), QString("strong edges: auto"));
    QCOMPARE(w_->outline->lbl_detail->text(), QString("detail: 5"));
    w_->outline->chk_auto_canny->setChecked(false);
    QCOMPARE(w_->outline->lbl_canny_high->text(), QString("strong edges: 180"));
    // No photo: nothing schedules or runs.
    QSignalSpy started(w_.get(), &MainWindow::pipeline_started);
    w_->outline->sld_threshold->setValue(10);
    QVERIFY(!w_->line_art->debounce_timer()->isActive());
    QTest::mouseClick(w_->outline->btn_process, Qt::LeftButton);
    QCOMPARE(started.count(), 0);
  }

  void requests_during_a_run_give_one_catch_up_run() {
    // Without auto-reprocess the threshold change below asks for no run of
    // its own: only the catch-up run can pick it up.
    w_->outline->chk_autorun->setChecked(false);
    QSignalSpy started(w_.get(), &MainWindow::pipeline_started);
    w_->load_image_path(test::testdata("TwoWings.jpg"));
    // Everything below has to happen during this first run, so the test goes on only once it is
    // under way.
    QVERIFY(test::wait_busy(*w_));

    // While it runs: two new photos (of which only the last is read), a new
    // threshold, a finished crop drag.
    w_->load_image_path(test::testdata("coffee.png"));
    w_->load_image_path(test::testdata("astronaut.png"));
    // coffee.png is 600 px wide and astronaut.png 512, so 512 columns mean that the last photo
    // asked for has arrived.
    QVERIFY(QTest::qWaitFor([&] { return w_->document().photo().cols == 512; }, 30000));
    // The rest of the test depends on this. Had the first run ended already, the new photo and the
    // crop would start runs at once and the counts below would mean something else.
    QVERIFY2(w_->line_art->runner()->busy(), "the first run outlasts reading two small photos");
    w_->outline->sld_threshold->setValue(60);
    // Stands for the end of a mouse drag in the source view. The rectangle is in photo pixels, and
    // its 300 x 200 come back as the size of the mask.
    emit w_->view_src->crop_changed(QRectF(100, 50, 300, 200));
    QCOMPARE(w_->line_art->runner()->jobs_started(), 1);  // no second run yet
    QCOMPARE(started.count(), 1);

    QVERIFY(test::wait_idle(*w_));
    // One run for TwoWings.jpg and one catch-up run, which the new photo and the crop share.
    QCOMPARE(started.count(), 2);
    QCOMPARE(w_->document().crop(), std::optional<QRect>(QRect(100, 50, 300, 200)));
    QCOMPARE(w_->document().outlines().mask.size(), cv::Size(300, 200));
    QCOMPARE(w_->outline->params().threshold, 60);
    QVERIFY(same_mask(w_->document().outlines().mask,
                      expected_mask(*w_)));  // astronaut, crop, threshold 60
    // Both sides are below the 1600 px cap that preview_size_cap checks, so the preview has the
    // size of the crop.
    QCOMPARE(w_->view_vec->pixmap().size(), QSize(300, 200));
    QCOMPARE(w_->status_msg->text(), QString("Ready."));
  }

  void dropped_requests_run_once_even_when_many() {
    QSignalSpy started(w_.get(), &MainWindow::pipeline_started);
    // The five photos are asked for with no turn of the event loop in between, so the first is
    // still being read when the last is named.
    w_->load_image_path(test::testdata("TwoWings.jpg"));
    for (const char* p : {"coffee.png", "camera.png", "horse.png", "coffee.png"}) {
      w_->load_image_path(test::testdata(p));
    }
    QVERIFY(test::wait_idle(*w_));
    // Photos dropped while one is being read are skipped but the last; the
    // one being read is dropped too, so only the last photo is traced.
    QCOMPARE(started.count(), 1);
    // 600 x 400 is the size of coffee.png, while horse.png, asked for just before it, is 400 x
    // 328. The size therefore tells which photo was traced.
    QCOMPARE(w_->document().outlines().mask.size(), cv::Size(600, 400));
    QCOMPARE(w_->lbl_file->text(), QString::fromUtf8("coffee.png  (600\u00d7400 px)"));

    // A run going on when photos are dropped gets one catch-up run.
    w_->load_image_path(test::testdata("TwoWings.jpg"));
    QVERIFY(test::wait_busy(*w_));
    for (const char* p : {"camera.png", "horse.png"}) w_->load_image_path(test::testdata(p));
    QVERIFY(test::wait_idle(*w_));
    // One run from the first half, one for TwoWings.jpg and one catch-up run for horse.png.
    // camera.png is passed over, as a later photo followed it.
    QCOMPARE(started.count(), 3);
    QCOMPARE(w_->document().outlines().mask.size(), cv::Size(400, 328));
  }

  // A potrace that is missing or fails: the box says where the run failed and
  // why, in words a user reads, never an internal type name.
  void failing_potrace_reports_and_keeps_results_data() {
    QTest::addColumn<QString>("script");  // empty: no potrace at all
    QTest::addColumn<QString>("reason");
    // The program can't be started, so the reason looked for is the path that was tried.
    QTest::newRow("missing") << QString() << QString("/nonexistent/tessaro-test/potrace");
    // The script complains on standard error and exits with 1; the box has to give both the exit
    // status and the complaint.
    QTest::newRow("fails") << QString("#!/bin/sh\necho 'potrace: out of memory' >&2\nexit 1\n")
                           << QString("exited with status 1: potrace: out of memory");
  }

  void failing_potrace_reports_and_keeps_results() {
    QFETCH(QString, script);
    QFETCH(QString, reason);
    load_and_settle("camera.png");
    const std::string svg = w_->document().outlines().svg;
    // The key of a pixmap changes when it is replaced or drawn on, so an equal key later means the
    // view still shows the very same picture.
    const qint64 shown = w_->view_vec->pixmap().cacheKey();
    QTemporaryDir dir;
    std::string potrace = "/nonexistent/tessaro-test/potrace";
    if (!script.isEmpty()) {
      potrace = dir.filePath("potrace").toStdString();
      QFile file(QString::fromStdString(potrace));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(script.toUtf8());
      // Closing writes the buffered text out before the script is run; Linux also refuses to
      // execute a file that is still open for writing.
      file.close();
      file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Set only now, after the real potrace has traced camera.png, so that there is an earlier
    // result for the failed run to leave alone.
    paths::set_potrace_override(potrace);

    QTest::mouseClick(w_->outline->btn_process, Qt::LeftButton);
    QVERIFY(test::wait_idle(*w_));
    QCOMPARE(w_->status_msg->text(), QString("Pipeline error (see dialog)"));
    QCOMPARE(dialogs_->calls.size(), size_t(1));
    const auto& box = dialogs_->calls.back();
    QCOMPARE(box.kind, QString("critical"));
    QCOMPARE(box.title, QString("Processing error"));
    // The first line has to name the step that failed and the last line the reason. Text in
    // between is left free.
    QVERIFY2(box.text.startsWith("Line-art run failed while tracing the outlines") &&
                 box.text.split('\n').last().contains(reason),
             qPrintable(box.text));
    for (const char* kind : {"FileNotFound", "ToolFailed", "IoError", "Error:"})
      QVERIFY2(!box.text.contains(kind), qPrintable(box.text));
    // A failed run replaces neither the stored outlines nor the picture, and the button is enabled
    // again for another try.
    QCOMPARE(w_->document().outlines().svg, svg);
    QCOMPARE(w_->view_vec->pixmap().cacheKey(), shown);
    QVERIFY(w_->outline->btn_process->isEnabled());
  }

  // Closing the window during a trace ends potrace instead of waiting for it:
  // a stand-in that would sleep for ten minutes is gone at once.
  void closing_during_a_trace_ends_potrace() {
    load_and_settle("camera.png");
    QTemporaryDir dir;
    const QString fake = dir.filePath("potrace");
    const QString pid_file = dir.filePath("pid");
    QFile script(fake);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes its process id to a second file and renames it, which happens in one step,
    // so the test can't read a half-written number. With exec the shell becomes the sleep itself,
    // so the id noted is that of the process that has to end.
    script.write(
        QStringLiteral("#!/bin/sh\necho $$ > '%1.part' && mv '%1.part' '%1'\nexec sleep 600\n")
            .arg(pid_file)
            .toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    paths::set_potrace_override(fake.toStdString());

    QTest::mouseClick(w_->outline->btn_process, Qt::LeftButton);
    // The file appears only when the script is running, so from here on the window is closed in
    // the middle of a trace.
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(pid_file); }, 60000));
    QFile pid_text(pid_file);
    QVERIFY(pid_text.open(QIODevice::ReadOnly));
    // Text that is no number gives 0, which the next check refuses. That matters because kill with
    // 0 addresses the test's own process group and would succeed.
    const pid_t pid = pid_text.readAll().trimmed().toInt();
    QVERIFY(pid > 0);
    QElapsedTimer clock;
    clock.start();
    w_->close();
    w_.reset();
    // The limit lies far above what a slow machine needs to close a window and far below the 600
    // seconds the script sleeps, so only real waiting fails it.
    QVERIFY2(clock.elapsed() < 60000, "the window waited for potrace");
    // Ended and reaped: no such process any more.
    QCOMPARE(::kill(pid, 0), -1);
    // A result of -1 alone is not enough: EPERM would also give it, although the id is in use.
    QCOMPARE(errno, ESRCH);
  }

  void unreadable_svg_keeps_the_preview_but_stores_the_text() {
    load_and_settle("camera.png");
    const qint64 shown = w_->view_vec->pixmap().cacheKey();
    // A potrace that "succeeds" with output no SVG reader accepts.
    QTemporaryDir dir;
    const QString fake = dir.filePath("potrace");
    QFile script(fake);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes to its ninth argument, so it relies on the output path standing in that
    // place on the potrace command line. A change in the order of those arguments has to be
    // followed here.
    script.write("#!/bin/sh\nprintf 'not an svg' > \"$9\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    paths::set_potrace_override(fake.toStdString());

    QTest::mouseClick(w_->outline->btn_process, Qt::LeftButton);
    QVERIFY(test::wait_idle(*w_));
    // potrace itself reported success, so this is told in the status bar and not in a box. The
    // text is stored as it came, while the view goes on showing the last picture that could be
    // drawn.
    QCOMPARE(w_->status_msg->text(), QString("SVG render error: invalid SVG"));
    QCOMPARE(w_->document().outlines().svg, std::string("not an svg"));
    QCOMPARE(w_->view_vec->pixmap().cacheKey(), shown);
    QVERIFY(dialogs_->calls.empty());
    QVERIFY(w_->outline->btn_process->isEnabled());
  }

  // A photo cut short still decodes: it is traced, and a warning stays in
  // the status bar while it is open.
  void damaged_photo_is_worked_on_with_a_warning() {
    QTemporaryDir dir;
    QFile whole(test::testdata("TwoWings.jpg"));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = dir.filePath("cut.jpg");
    QFile out(cut);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() * 6 / 10));
    out.close();

    emit w_->view_src->file_dropped(cut);
    QVERIFY(test::wait_idle(*w_));
    QVERIFY(dialogs_->calls.empty());
    QVERIFY(!w_->document().outlines().svg.empty());
    QVERIFY(!w_->lbl_photo_warning->isHidden());
    QCOMPARE(w_->lbl_photo_warning->text(),
             QString("Warning: the photo is damaged: Premature end of JPEG file"));
    QCOMPARE(w_->status_msg->text(), QString("Ready."));

    load_and_settle("coffee.png");
    QVERIFY(w_->lbl_photo_warning->isHidden());

    // A damaged colour profile: the photo is read as sRGB, with its warning.
    const QByteArray junk(300, 'j');
    const int len = 2 + 14 + junk.size();
    QByteArray app2("\xFF\xE2", 2);
    app2 += char(len >> 8);
    app2 += char(len & 0xFF);
    app2 += QByteArray("ICC_PROFILE\0\x01\x01", 14) + junk;
    const QString bad = dir.filePath("profile.jpg");
    QFile bad_file(bad);
    QVERIFY(bad_file.open(QIODevice::WriteOnly));
    bad_file.write(bytes.left(2) + app2 + bytes.mid(2));
    bad_file.close();
    emit w_->view_src->file_dropped(bad);
    QVERIFY(test::wait_idle(*w_));
    QVERIFY(dialogs_->calls.empty());
    QCOMPARE(w_->lbl_photo_warning->text(),
             QString("Warning: the photo's colour profile is damaged; its colours are read as "
                     "sRGB"));

    // A phone's HEIC loads as any photo, and the warning goes.
    const QString heic = dir.filePath("phone.heic");
    QCOMPARE(QProcess::execute("heif-enc", {"-q", "90", test::testdata("coffee.png"), "-o", heic}),
             0);
    emit w_->view_src->file_dropped(heic);
    QVERIFY(test::wait_idle(*w_));
    QVERIFY(dialogs_->calls.empty());
    QCOMPARE(w_->lbl_file->text(), QString::fromUtf8("phone.heic  (600\u00d7400 px)"));
    QVERIFY(w_->lbl_photo_warning->isHidden());
    QVERIFY(!w_->document().outlines().svg.empty());
  }

  void file_that_is_not_an_image_changes_nothing_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("truncated JPEG") << test::testdata("truncated.jpg");
    QTest::newRow("text named .png") << QString();  // made in the test
    QTest::newRow("missing file") << QString("/nonexistent/photo.png");
    QTest::newRow("folder") << QString("<folder>");  // the test's own folder
  }

  void file_that_is_not_an_image_changes_nothing() {
    QFETCH(QString, path);
    QTemporaryDir dir;
    // The temporary folder exists only inside the test, so the data rows can't name paths in it.
    // The two rows that need one are given their real path here.
    if (path.isEmpty()) {
      path = dir.filePath("notes.png");
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // The file is closed, and so written out, when f goes out of scope at the end of this block,
      // before the photo is asked for.
      f.write("just some text, not a picture\n");
    } else if (path == "<folder>") {
      path = dir.path();
    }
    load_and_settle("coffee.png");
    // Sets a crop of its own beforehand, so the test can show that a failed load resets neither
    // the photo nor the crop.
    emit w_->view_src->crop_changed(QRectF(10, 20, 200, 100));
    QVERIFY(test::wait_idle(*w_));
    const QString file_label = w_->lbl_file->text();
    const std::string svg = w_->document().outlines().svg;
    const cv::Mat binary = w_->document().outlines().mask.clone();
    // Made after the runs for the photo and the crop, so a count of 0 means that the failed load
    // started nothing.
    QSignalSpy started(w_.get(), &MainWindow::pipeline_started);

    emit w_->view_src->file_dropped(path);
    QVERIFY(test::wait_idle(*w_));

    QCOMPARE(dialogs_->calls.size(), size_t(1));
    QCOMPARE(dialogs_->calls[0].kind, QString("critical"));
    QCOMPARE(dialogs_->calls[0].title, QString("Error"));
    // The path and the reason: the system's, or that it is no readable image.
    const QString text = dialogs_->calls[0].text;
    // The text must be longer than its fixed beginning, which makes sure that some reason follows
    // the path.
    QVERIFY2(text.startsWith("Cannot open:\ncannot read the photo " + path + ": ") &&
                 text.size() > QString("Cannot open:\ncannot read the photo " + path + ": ").size(),
             qPrintable(text));
    // The wording is checked in full only for the folder; for the other rows any reason will do.
    if (QFileInfo(path).isDir())
      QCOMPARE(text, "Cannot open:\ncannot read the photo " + path + ": it is a folder");
    QCOMPARE(started.count(), 0);
    QCOMPARE(w_->document().photo().size(), cv::Size(600, 400));
    QCOMPARE(w_->document().crop(), std::optional<QRect>(QRect(10, 20, 200, 100)));
    QCOMPARE(w_->lbl_file->text(), file_label);
    QCOMPARE(w_->document().outlines().svg, svg);
    QVERIFY(same_mask(w_->document().outlines().mask, binary));
  }

  // A PNG of its own for a test, in the test's temporary folder.
  QString photo_file(const char* name, const cv::Mat& bgr) {
    // Qt Test runs only slots that take no arguments and return nothing, so this helper may stand
    // among them without being run as a test.
    const QString path = photos_.filePath(QString::fromUtf8(name));
    // PNG keeps pixels exactly, so the run sees just the values the test has drawn.
    cv::imwrite(path.toStdString(), bgr);
    return path;
  }

  void auto_threshold_shows_otsus_level() {
    use_fixed_levels();
    load_and_settle("camera.png");
    QVERIFY(w_->outline->chk_auto_threshold->isEnabled());
    QVERIFY(!w_->outline->chk_auto_threshold->isChecked());
    QSignalSpy started(w_.get(), &MainWindow::pipeline_started);
    w_->outline->chk_auto_threshold->setChecked(true);
    QCOMPARE(w_->outline->lbl_threshold->text(), QString("threshold: auto"));
    QVERIFY(!w_->outline->sld_threshold->isEnabled());  // the slider keeps its value meanwhile
    QVERIFY(QTest::qWaitFor([&] { return started.count() == 1; }, 2000));
    QVERIFY(test::wait_idle(*w_));
    PipelineParams p = w_->outline->params();
    QVERIFY(p.auto_threshold);
    QCOMPARE(p.threshold, 128);
    int level = -1;
    p.print_height_mm = w_->paneling->height_cm() * 10.0;
    QVERIFY(same_mask(w_->document().outlines().mask,
                      preprocess(*w_->document().cropped(), p, &level)));
    QVERIFY(level > 0 && level != 128);
    QCOMPARE(w_->outline->lbl_threshold->text(), QString("threshold: auto (%1)").arg(level));

    // The edges mode has no threshold; untick gives the slider back.
    w_->outline->cmb_mode->setCurrentText("edges");
    QVERIFY(!w_->outline->chk_auto_threshold->isEnabled());
    w_->outline->cmb_mode->setCurrentText("combined");
    w_->outline->chk_auto_threshold->setChecked(false);
    QVERIFY(w_->outline->sld_threshold->isEnabled());
    QCOMPARE(w_->outline->lbl_threshold->text(), QString("threshold: 128"));

    // The Canny levels likewise, in both labels.
    QSignalSpy again(w_.get(), &MainWindow::pipeline_started);
    w_->outline->chk_auto_canny->setChecked(true);
    QCOMPARE(w_->outline->lbl_canny_low->text(), QString("faint edges: auto"));
    QVERIFY(QTest::qWaitFor([&] { return again.count() == 1; }, 2000));
    QVERIFY(test::wait_idle(*w_));
    cv::Mat grey = *w_->document().cropped();
    cv::bilateralFilter(grey.clone(), grey, 7, 50, 50);
    const CannyLevels levels = auto_canny_levels(grey);
    QCOMPARE(w_->outline->lbl_canny_low->text(), QString("faint edges: auto (%1)").arg(levels.low));
    QCOMPARE(w_->outline->lbl_canny_high->text(),
             QString("strong edges: auto (%1)").arg(levels.high));
  }

  void solid_areas_show_as_outlines_at_the_previews_scale() {
    // A 60 mm black disc on a 200 x 150 mm subject: 4 preview px per mm.
    cv::Mat photo(600, 800, CV_8UC3, cv::Scalar::all(255));
    cv::circle(photo, {400, 300}, 120, cv::Scalar::all(0), cv::FILLED);
    use_fixed_levels("outline");
    w_->paneling->spn_height->setValue(15.0);
    w_->outline->spn_solid_outline->setValue(3.0);
    w_->load_image_path(photo_file("disc.png", photo));
    QVERIFY(test::wait_idle(*w_));
    auto grey_at = [&](int x, int y) {
      return qGray(w_->view_vec->pixmap().toImage().pixel(x, y));
    };
    QCOMPARE(grey_at(400, 300), 255);             // the middle is paper
    QVERIFY(grey_at(400 - 120 + 6, 300) < 64);    // 1.5 mm inside the edge: ink
    QCOMPARE(grey_at(400 - 120 + 16, 300), 255);  // 4 mm inside: paper
    QCOMPARE(w_->view_grid->pixmap().toImage(), w_->view_vec->pixmap().toImage());

    // The band changes what is shown, not the trace, and keeps the zoom.
    w_->tabs->setCurrentWidget(w_->view_vec);
    w_->view_vec->scale(2.0, 2.0);
    const QTransform zoomed = w_->view_vec->transform();
    QSignalSpy started(w_.get(), &MainWindow::pipeline_started);
    const std::string svg = w_->document().outlines().svg;
    w_->outline->spn_solid_outline->setValue(0.0);
    QCOMPARE(grey_at(400, 300), 0);
    QCOMPARE(w_->view_vec->transform(), zoomed);
    QTest::qWait(500);
    QCOMPARE(started.count(), 0);
    QCOMPARE(w_->document().outlines().svg, svg);
    // A bigger subject shows the same band finer.
    w_->outline->spn_solid_outline->setValue(3.0);
    w_->paneling->spn_height->setValue(30.0);
    QCOMPARE(grey_at(400 - 120 + 4, 300), 0);  // within the band, now 6 px
    QCOMPARE(grey_at(400 - 120 + 10, 300), 255);
  }

  void ink_warning_after_each_trace_data() {
    // "black" and "blank" stand for photos that the test draws itself; other text is taken as a
    // path. The status column holds only the end of the message, so a share printed in front of it
    // may vary.
    QTest::addColumn<QString>("photo");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<double>("band_mm");
    QTest::addColumn<QString>("status");
    // With a band of 0 solid areas stay filled, so the dark sky counts in full as ink.
    QTest::newRow("mostly black") << "black"
                                  << "combined" << 0.0
                                  << "% of the subject prints as ink: try the \"edges\" mode, a "
                                     "lighter outline tone or solid areas as outlines";
    QTest::newRow("blank") << "blank"
                           << "combined" << 0.6
                           << "0.0 % of the subject prints as ink: try a higher threshold, the "
                              "\"auto\" threshold, the \"edges\" mode or invert";
    QTest::newRow("wood, edges") << test::testdata("wood-l.webp") << "edges" << 0.6 << "Ready.";
  }

  void ink_warning_after_each_trace() {
    QFETCH(QString, photo);
    QFETCH(QString, mode);
    QFETCH(double, band_mm);
    QFETCH(QString, status);
    if (photo == "black") {
      // A night sky: black with a pale moon.
      cv::Mat black(400, 600, CV_8UC3, cv::Scalar::all(10));
      cv::circle(black, {450, 100}, 60, cv::Scalar::all(230), cv::FILLED);
      photo = photo_file("black.png", black);
    } else if (photo == "blank") {
      photo = photo_file("blank.png", cv::Mat(400, 600, CV_8UC3, cv::Scalar::all(240)));
    }
    use_fixed_levels(qPrintable(mode));
    w_->outline->spn_solid_outline->setValue(band_mm);
    w_->load_image_path(photo);
    QVERIFY(test::wait_idle(*w_));
    QVERIFY2(w_->status_msg->text().endsWith(status), qPrintable(w_->status_msg->text()));
    QCOMPARE(w_->line_art->ink_warning_shown().isEmpty(), status == "Ready.");
    QVERIFY(dialogs_->calls.empty());
    QVERIFY(w_->export_group->btn_export->isEnabled());  // a warning, never a stop
    if (photo.endsWith("black.png")) {
      // The numbers: the sky's share of the subject, drawn black.
      QVERIFY(w_->status_msg->text().startsWith(
          QString::number(std::nearbyint(w_->line_art->ink_shown().hollowed * 100)) + " % "));
      // A lighter tone, then solid areas as outlines, clear it.
      w_->sld_outline_grey->setValue(180);
      QCOMPARE(w_->status_msg->text(), QString("Ready."));
      w_->sld_outline_grey->setValue(0);
      QVERIFY(!w_->line_art->ink_warning_shown().isEmpty());
      w_->outline->spn_solid_outline->setValue(0.6);
      QVERIFY2(w_->line_art->ink_shown().hollowed < INK_SHARE_HIGH,
               qPrintable(w_->status_msg->text()));
    }
  }

  // A photo without a line to draw: the painter is told what to try, and no
  // blank guide can be exported.
  void a_drawing_without_lines_says_what_to_try() {
    QCOMPARE(w_->outline->cmb_mode->currentText(), QString("drawing"));
    w_->load_image_path(photo_file("fog.png", cv::Mat(300, 400, CV_8UC3, cv::Scalar::all(200))));
    QVERIFY(test::wait_idle(*w_));
    QCOMPARE(w_->status_msg->text(), QString("Pipeline error (see dialog)"));
    QVERIFY(!dialogs_->calls.empty());
    QCOMPARE(dialogs_->calls.back().kind, QString("critical"));
    QCOMPARE(dialogs_->calls.back().title, QString("Processing error"));
    QVERIFY2(dialogs_->calls.back().text.endsWith("no lines found: try more detail"),
             qPrintable(dialogs_->calls.back().text));
    QVERIFY(w_->document().outlines().svg.empty());
    QVERIFY(!w_->export_group->btn_export->isEnabled());
  }

  // The longer side is capped at 1600 and the other is scaled with it; smaller photos keep their
  // size. For 2000 x 1999 the factor is 0.8 and 1999 becomes 1599.2, so 1599. For 5000 x 3 it is
  // 0.32, and 0.96 gives a height of 1, not 0.
  void preview_size_cap() {
    struct Case {
      int w, h, pw, ph;
    };
    const Case cases[] = {
        {4000, 3000, 1600, 1200}, {1000, 500, 1000, 500},   {2000, 1999, 1600, 1599},
        {5000, 3, 1600, 1},       {1600, 1600, 1600, 1600}, {3, 5000, 1, 1600},
    };
    for (const Case& c : cases) {
      QCOMPARE(MainWindow::preview_size(c.w, c.h), QSize(c.pw, c.ph));
    }
  }

  void closing_during_a_run_waits_quietly() {
    warnings_seen.clear();
    const QtMessageHandler previous = qInstallMessageHandler(record_messages);
    w_->load_image_path(test::testdata("TwoWings.jpg"));
    QVERIFY(test::wait_busy(*w_));
    // The runner goes with the window, and the QPointer turns null when it does. A plain pointer
    // could not be checked afterwards.
    QPointer<StageRunner> runner = w_->line_art->runner();
    // Makes sure that the window is really closed in the middle of a run.
    QVERIFY(runner->running());
    w_->close();
    w_.reset();  // waits for the trace, then goes
    QVERIFY(runner.isNull());
    QTest::qWait(100);  // any late queued signal would land here
    // Put back before the checks, because a failing check leaves the function at once.
    qInstallMessageHandler(previous);
    for (const QString& m : warnings_seen) {
      // The best-known sign of a thread destroyed too early is looked for first, so that a failure
      // names it. After the loop any other warning fails the test as well.
      QVERIFY2(!m.contains("Destroyed while thread", Qt::CaseInsensitive), qPrintable(m));
    }
    QVERIFY2(warnings_seen.isEmpty(), qPrintable(warnings_seen.join('\n')));
  }

  void closing_while_a_photo_is_read_waits_quietly() {
    warnings_seen.clear();
    const QtMessageHandler previous = qInstallMessageHandler(record_messages);
    QSignalSpy started(w_.get(), &MainWindow::pipeline_started);
    w_->load_image_path(test::testdata("wood-l.webp"));
    // Only the reading is going on at this point; no trace has begun.
    QVERIFY(w_->loading());
    w_->close();
    w_.reset();  // waits for the decoder, drops the photo, starts nothing
    // Turns the event loop, so that a result delivered late would start its run or print its
    // warning before the checks.
    QTest::qWait(100);
    qInstallMessageHandler(previous);
    // The spy keeps its count after the window it listened to is gone.
    QCOMPARE(started.count(), 0);
    QVERIFY2(warnings_seen.isEmpty(), qPrintable(warnings_seen.join('\n')));
  }
};

// Makes this source a test program of its own, and again the moc file for the class follows below.
QTEST_MAIN(LineArtTest)
#include "line_art_test.moc"
