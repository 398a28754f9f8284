// SPDX-License-Identifier: GPL-3.0-or-later
// The frame: opening size, groups and tabs, start-up look, drops on every
// preview, and a per-user directory that cannot be created.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <opencv2/core.hpp>

#include "gui/gui_test_util.h"
#include "tessaro/core/paths.h"
#include "tessaro/gui/app.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/user_files.h"
#include "tessaro/gui/views/crop_view.h"
#include "tessaro/gui/views/grid_overlay_view.h"

namespace {

// One notch of the mouse wheel (down) over the middle of w.
void wheel_down_over(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &wheel);
}

}  // namespace

using namespace tessaro;

class MainWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir config_;

 private slots:
  void initTestCase() { test::isolate_user_data(config_); }

  void opening_size_follows_the_screen() {
    struct Case {
      std::optional<QSize> screen;
      QSize size;
      std::optional<QSize> minimum;
    };
    const Case cases[] = {
        {QSize(1000, 600), QSize(920, 540), QSize(820, 520)},
        {QSize(800, 500), QSize(736, 450), QSize(820, 520)},  // shown at the minimum
        {QSize(2560, 1440), QSize(1200, 760), QSize(820, 520)},
        {std::nullopt, QSize(1180, 740), std::nullopt},
    };
    for (const Case& c : cases) {
      const WindowSizing s = initial_window_sizing(c.screen);
      QCOMPARE(s.size, c.size);
      QCOMPARE(s.minimum, c.minimum);
    }

    auto dialogs = std::make_shared<test::FakeDialogs>();
    QCOMPARE(test::make_window(dialogs, QSize(1000, 600))->size(), QSize(920, 540));
    QCOMPARE(test::make_window(dialogs, QSize(800, 500))->size(), QSize(820, 520));
    MainWindow::Options headless;
    headless.dialogs = dialogs;
    headless.available_screen = [] { return std::optional<QSize>(); };
    MainWindow no_screen(headless);
    QCOMPARE(no_screen.size(), QSize(1180, 740));
    QCOMPARE(no_screen.minimumSize(), QSize(0, 0));
  }

  void frame_has_five_groups_and_five_tabs() {
    auto w = test::make_window(std::make_shared<test::FakeDialogs>());
    QCOMPARE(w->windowTitle(),
             QString::fromUtf8("Tessaro Studio \u2014 Turn your Photos into Painting Guide"));
    const QStringList groups = {"1. Source image", "2. Outline extraction", "3. A4 paneling",
                                "4. Tints & acrylics", "5. Export"};
    QList<QGroupBox*> boxes = {w->grp_source, w->grp_outline, w->grp_paneling, w->grp_tints,
                               w->grp_export};
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(boxes[i]->title().replace("&&", "&"), groups[i]);  // "&&" shows one "&"
    }
    QLayout* sidebar = w->grp_source->parentWidget()->layout();
    for (int i = 0; i < 5; ++i) QCOMPARE(sidebar->indexOf(boxes[i]), i);

    const QStringList tabs = {"Source", "Zones", "Vector", "Tints", "A4 grid"};
    QCOMPARE(w->tabs->count(), 5);
    for (int i = 0; i < 5; ++i) QCOMPARE(w->tabs->tabText(i), tabs[i]);
    QCOMPARE(w->view_src->placeholder(), QString("Drag & drop an image here"));
    QCOMPARE(w->view_tints->placeholder(), QString("Drag & drop an image here"));
    for (ZoomView* v : {w->view_zones, w->view_vec, static_cast<ZoomView*>(w->view_grid)})
      QVERIFY(v->placeholder().isEmpty());

    QCOMPARE(w->sld_zone_grey->value(), 40);
    QCOMPARE(w->lbl_zone_grey->text(), QString("40"));
    QCOMPARE(w->sld_outline_grey->value(), 0);
    QCOMPARE(w->status_msg->text(), QString("Ready."));
    QCOMPARE(w->progress->value(), 0);
    QCOMPARE(w->btn_help->text(), QString("HELP"));
    QCOMPARE(w->lbl_file->text(),
             QString::fromUtf8("Drag & drop an image into the preview \u2192"));
    QCOMPARE(w->lbl_crop->text(), QString::fromUtf8("crop: \u2014"));
    QVERIFY(!w->btn_reset_crop->isEnabled());

    w->sld_zone_grey->setValue(200);
    QCOMPARE(w->lbl_zone_grey->text(), QString("200"));
  }

  void sidebar_is_never_narrower_than_its_groups() {
    auto w = test::make_window(std::make_shared<test::FakeDialogs>());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QWidget* content = w->grp_source->parentWidget();
    auto* scroll = qobject_cast<QAbstractScrollArea*>(content->parentWidget()->parentWidget());
    QVERIFY(scroll != nullptr);
    QVERIFY(scroll->width() >= SIDEBAR_MIN_WIDTH_PX);
    QVERIFY(scroll->viewport()->width() >= content->minimumSizeHint().width());
    QCOMPARE(content->width(), scroll->viewport()->width());  // nothing cut off on the right
  }

  // Scrolling the sidebar with the wheel never changes a control that slides
  // under the pointer; a control with the keyboard focus takes the wheel.
  void wheel_scrolls_the_sidebar_past_unfocused_controls() {
    auto w = test::make_window(std::make_shared<test::FakeDialogs>(), QSize(900, 560));
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto* scroll = qobject_cast<QAbstractScrollArea*>(
        w->grp_source->parentWidget()->parentWidget()->parentWidget());
    QVERIFY(scroll != nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    QVERIFY2(bar->maximum() > 0, "the sidebar must be taller than its view here");
    w->btn_help->setFocus();

    PanelingGroup& g = *w->paneling;
    QSpinBox* spn_turdsize = w->outline->spn_turdsize;
    const QList<QWidget*> controls = {g.spn_width,          g.spn_margin, spn_turdsize,
                                      g.cmb_orient,         g.cmb_paper,  w->outline->sld_threshold,
                                      w->outline->sld_blur, g.cmb_units};
    const auto values = [&] {
      return QList<QVariant>{g.spn_width->value(),          g.spn_margin->value(),
                             spn_turdsize->value(),         g.cmb_orient->currentIndex(),
                             g.cmb_paper->currentIndex(),   w->outline->sld_threshold->value(),
                             w->outline->sld_blur->value(), g.cmb_units->currentIndex()};
    };
    const QList<QVariant> before = values();
    for (QWidget* c : controls) {
      bar->setValue(0);
      wheel_down_over(c);
      QCOMPARE(values(), before);
      QVERIFY2(bar->value() > 0, c->metaObject()->className());
      QVERIFY(!c->hasFocus());  // the wheel gives no focus either
    }

    // With the focus (a click or Tab), the control takes the wheel.
    g.spn_margin->setFocus();
    QVERIFY(g.spn_margin->hasFocus());
    bar->setValue(0);
    wheel_down_over(g.spn_margin);
    QCOMPARE(g.spn_margin->value(), before[1].toDouble() - 1.0);
    QCOMPARE(bar->value(), 0);
  }

  // Ctrl+Tab and Ctrl+Shift+Tab turn the preview tabs wherever the focus is.
  void ctrl_tab_turns_the_tabs_from_the_sidebar() {
    auto w = test::make_window(std::make_shared<test::FakeDialogs>());
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QWidget* in_sidebar = w->paneling->spn_height;
    in_sidebar->setFocus();
    QVERIFY(in_sidebar->hasFocus());
    QCOMPARE(w->tabs->currentIndex(), 0);
    QTest::keyClick(in_sidebar, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(w->tabs->currentIndex(), 1);
    QTest::keyClick(in_sidebar, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(w->tabs->currentIndex(), 2);
    // Shift+Tab arrives as Backtab.
    QTest::keyClick(in_sidebar, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w->tabs->currentIndex(), 1);
    QTest::keyClick(in_sidebar, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(in_sidebar, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w->tabs->currentIndex(), 4);  // round from the first to the last
    QVERIFY(in_sidebar->hasFocus());
    // From a preview it turns them once per press, as before.
    w->view_grid->setFocus();
    QTest::keyClick(w->view_grid, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(w->tabs->currentIndex(), 0);
  }

  // On a desktop the title bar shows the title once: once the application's
  // display name is set, Qt's desktop platforms add it to every title. Seen
  // as the desktop sees it: the program itself on an X server of its own.
  void title_bar_shows_the_name_once() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString xwininfo = QStandardPaths::findExecutable("xwininfo");
    const QString program = QStringLiteral(TESSARO_BINARY_DIR "/tessaro-studio");
    if (xvfb.isEmpty() || xwininfo.isEmpty() || !QFile::exists(program)) {
      QSKIP("needs Xvfb, xwininfo and the built program");
    }
    QProcess server;
    // -noreset: left to itself the server resets whenever its last client
    // leaves, and a window connecting during that reset is refused.
    server.start(
        xvfb, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
    QVERIFY(server.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return server.canReadLine(); }, 120000));
    const QString display = ":" + QString::fromLatin1(server.readLine()).trimmed();

    QTemporaryDir config;
    QProcess studio;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", config.path());
    // In a sanitizer build: libxkbcommon-x11 hands strndup a length beyond
    // its buffer, which AddressSanitizer's strict string checks report before
    // the window opens. That library is not ours; the other checks stay on.
    if (env.contains("ASAN_OPTIONS")) {
      env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":strict_string_checks=0");
    }
    studio.setProcessEnvironment(env);
    studio.start(program, {});
    QVERIFY(studio.waitForStarted());

    // The line of the window tree that names the main window; a program that
    // ends before its window shows fails at once, with its own words.
    QString line;
    const bool shown = QTest::qWaitFor(
        [&] {
          if (studio.state() == QProcess::NotRunning) return true;
          QProcess tree;
          tree.start(xwininfo, {"-display", display, "-root", "-tree"});
          tree.waitForFinished(-1);
          for (const QString& l : QString::fromUtf8(tree.readAllStandardOutput()).split('\n')) {
            if (l.contains("Turn your Photos into Painting Guide")) line = l;
          }
          return !line.isEmpty();
        },
        120000);
    studio.kill();
    studio.waitForFinished(-1);
    server.terminate();
    server.waitForFinished(-1);
    const QByteArray said = "program: " + studio.readAllStandardError().right(3000) +
                            "\nX server: " + server.readAllStandardError().right(2000);
    QVERIFY2(shown && !line.isEmpty(), said.constData());
    // 0x... "{title}": ("{class}" "{class}") ...
    const QString title = line.section('"', 1, 1);
    QVERIFY2(title.endsWith("Turn your Photos into Painting Guide"), qPrintable(line));
    QCOMPARE(title.count("Tessaro Studio"), 1);
  }

  void drop_on_any_preview_loads_the_photo() {
    auto dialogs = std::make_shared<test::FakeDialogs>();
    auto w = test::make_window(dialogs);
    const QString photos[] = {"camera.png", "coffee.png", "astronaut.png", "horse.png", "logo.png"};
    const QSize sizes[] = {{512, 512}, {600, 400}, {512, 512}, {400, 328}, {500, 500}};
    QList<ZoomView*> views = {w->view_src, w->view_zones, w->view_vec, w->view_tints,
                              static_cast<ZoomView*>(w->view_grid)};
    for (int i = 0; i < 5; ++i) {
      const QString path = test::testdata(photos[i].toUtf8().constData());
      QVERIFY(test::drop_on(views[i], {QUrl::fromLocalFile(path)}));
      QVERIFY(test::wait_idle(*w));
      QCOMPARE(w->document().photo().cols, sizes[i].width());
      QCOMPARE(w->document().photo().rows, sizes[i].height());
      QVERIFY(w->lbl_file->text().startsWith(photos[i] + "  ("));
    }
    QVERIFY(dialogs->calls.empty());
  }

  void startup_look() {
    // What the look does to widgets made after it, as the window's are: the
    // compact text, bold group titles, the thin scroll bars.
    QApplication* app = qApp;
    apply_application_look(*app);
    QCOMPARE(QApplication::font().pointSize(), 11);
    QWidget top;
    auto* layout = new QVBoxLayout(&top);
    auto* label = new QLabel(QStringLiteral("text"));
    auto* group = new QGroupBox(QStringLiteral("1. Source image"));
    auto* bar = new QScrollBar(Qt::Horizontal);
    auto* vbar = new QScrollBar(Qt::Vertical);
    for (QWidget* child : std::initializer_list<QWidget*>{label, group, bar, vbar}) {
      layout->addWidget(child);
    }
    top.ensurePolished();
    for (QWidget* child : std::initializer_list<QWidget*>{label, group, bar, vbar}) {
      child->ensurePolished();
    }
    QCOMPARE(label->font().pixelSize(), 11);
    QCOMPARE(group->font().pixelSize(), 11);
    QVERIFY(group->font().bold());
    QVERIFY(!label->font().bold());
    QCOMPARE(bar->sizeHint().height(), 10);
    QCOMPARE(vbar->sizeHint().width(), 10);
    app->setStyleSheet(QString());
  }

  // The compact text grows with a larger desktop font instead of staying at
  // 11 px.
  void compact_text_follows_the_desktop_font() {
    QCOMPARE(compact_font_px(9.0), 11);
    QCOMPARE(compact_font_px(7.0), 11);
    QCOMPARE(compact_font_px(12.0), 15);
    QCOMPARE(compact_font_px(18.0), 22);
    QCOMPARE(compact_style_sheet(11), QString::fromUtf8(COMPACT_QSS));
    const QString big = compact_style_sheet(15);
    QVERIFY(!big.contains("font-size: 11px;"));
    QCOMPARE(big.count("font-size: 15px;"),
             QString::fromUtf8(COMPACT_QSS).count("font-size: 11px;"));
    QApplication* app = qApp;
    app->setStyleSheet(big);
    QLabel label(QStringLiteral("text"));
    label.ensurePolished();
    QCOMPARE(label.font().pixelSize(), 15);
    app->setStyleSheet(QString());
  }

  void splash_banner_width() {
    // Limit = 60 % of the available width, truncated: 1366 -> 819.
    QCOMPARE(banner_display_width(819, 1366), 819);  // exactly the limit: kept
    QCOMPARE(banner_display_width(820, 1366), 819);  // one wider: scaled to it
    QCOMPARE(banner_display_width(500, 1366), 500);
    QCOMPARE(banner_display_width(3000, std::nullopt), 3000);  // no screen
  }

  void unwritable_data_directory_does_not_stop_the_window() {
    // A file where the data directory should go cannot be turned into a
    // directory, even for root.
    QTemporaryDir dir;
    QFile blocker(dir.filePath("not-a-dir"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", blocker.fileName().toUtf8());
    QVERIFY(!usable_settings_path());
    QVERIFY(!usable_palette_dir());
    {
      auto w = test::make_window(std::make_shared<test::FakeDialogs>());
      w->show();
      QVERIFY(QTest::qWaitForWindowExposed(w.get()));
      w->close();
    }
    qputenv("XDG_CONFIG_HOME", saved);
    QVERIFY(usable_settings_path());
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
