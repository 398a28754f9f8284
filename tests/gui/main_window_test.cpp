// The frame: opening size, groups and tabs, start-up look, drops on every
// preview, and a per-user directory that cannot be created.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include "gui/gui_test_util.h"
#include "tessaro/core/paths.h"
#include "tessaro/gui/app.h"
#include "tessaro/gui/user_files.h"
#include "tessaro/gui/views/crop_view.h"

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
      QCOMPARE(w->image().cols, sizes[i].width());
      QCOMPARE(w->image().rows, sizes[i].height());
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
