// SPDX-License-Identifier: GPL-3.0-or-later
// What the window remembers from one run to the next (units, lengths, the
// window's place, the last photo with its crop, recent photos), the photo
// named at start, the menu bar and its shortcuts, and the names the save
// dialogs propose.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplashScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

#include "gui/gui_test_util.h"
#include "tessaro/core/paths.h"
#include "tessaro/core/settings.h"
#include "tessaro/gui/app.h"
#include "tessaro/gui/dialogs/help_dialog.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/groups/settings_row.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/views/crop_view.h"
#include "tessaro/gui/window_state.h"

using namespace tessaro;

namespace {

QString standard_file() { return QString::fromStdString(paths::settings_path().string()); }
QString state_file() { return QFileInfo(standard_file()).dir().filePath("window.json"); }

std::unique_ptr<MainWindow> window_with(std::shared_ptr<test::FakeDialogs> dialogs, bool restore,
                                        const QString& photo = QString()) {
  MainWindow::Options options;
  options.dialogs = std::move(dialogs);
  options.available_screen = [] { return std::optional<QSize>(QSize(1280, 800)); };
  options.restore_session = restore;
  options.photo = photo;
  return std::make_unique<MainWindow>(options);
}

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

  QTemporaryDir config_;
  QTemporaryDir photos_;
  std::shared_ptr<test::FakeDialogs> dialogs_;
  std::unique_ptr<MainWindow> w_;

  // A copy of a test photo in a folder of the test's own.
  QString photo(const char* name) {
    const QString to = photos_.filePath(QString::fromUtf8(name));
    if (!QFile::exists(to)) QFile::copy(test::testdata(name), to);
    return to;
  }

 private slots:
  void initTestCase() { test::isolate_user_data(config_); }

  void init() {
    QFile::remove(standard_file());
    QFile::remove(state_file());
    dialogs_ = std::make_shared<test::FakeDialogs>();
  }

  void cleanup() { w_.reset(); }

  // 2.00 in of grid is 50.8 mm in the file, and 2.00 in again after a
  // restart, in inches: the units are remembered with the lengths.
  void an_inch_grid_survives_close_and_reopen_exactly() {
    w_ = window_with(dialogs_, false);
    PanelingGroup* p = w_->paneling;
    p->cmb_units->setCurrentIndex(1);
    QVERIFY(p->is_imperial());
    p->chk_grid->setChecked(true);
    p->spn_grid_size->setValue(2.0);
    p->spn_margin->setValue(0.25);
    w_->close();
    Settings saved = read_settings_file(standard_file().toStdString());
    QCOMPARE(saved.paneling.units, std::string("imperial"));
    QCOMPARE(saved.paneling.grid_spacing_mm, 50.8);
    QCOMPARE(saved.paneling.margin_mm, 6.35);

    for (int run = 0; run < 3; ++run) {
      w_ = window_with(dialogs_, false);
      QVERIFY(w_->paneling->is_imperial());
      QCOMPARE(w_->paneling->cmb_units->currentText(), QString("Imperial (in)"));
      QCOMPARE(w_->paneling->spn_grid_size->value(), 2.0);
      QCOMPARE(w_->paneling->spn_margin->value(), 0.25);
      w_->close();
      saved = read_settings_file(standard_file().toStdString());
      QCOMPARE(saved.paneling.grid_spacing_mm, 50.8);
      QCOMPARE(saved.paneling.margin_mm, 6.35);
    }

    // The millimetre settings of the other groups show inches too, and keep
    // them from one start to the next.
    w_ = window_with(dialogs_, false);
    QCOMPARE(w_->outline->spn_solid_outline->suffix(), QString(" in"));
    QCOMPARE(w_->tints->spn_min_region->suffix(), QString(" in"));
    w_->outline->spn_solid_outline->setValue(0.03);
    w_->tints->spn_min_region->setValue(0.25);
    w_->close();
    saved = read_settings_file(standard_file().toStdString());
    QCOMPARE(saved.solid_as_outline_mm, 0.03 * 25.4);
    QCOMPARE(saved.color.min_region_mm, 0.25 * 25.4);
    w_ = window_with(dialogs_, false);
    QCOMPARE(w_->outline->spn_solid_outline->value(), 0.03);
    QCOMPARE(w_->tints->spn_min_region->value(), 0.25);
    QCOMPARE(w_->collect_settings().solid_as_outline_mm, 0.03 * 25.4);
    w_->close();

    // Back to metric: that is remembered too.
    w_ = window_with(dialogs_, false);
    w_->paneling->cmb_units->setCurrentIndex(0);
    w_->close();
    w_ = window_with(dialogs_, false);
    QVERIFY(!w_->paneling->is_imperial());
  }

  // The window opens where and as large as it closed, with its splitter, on
  // the photo it had and that photo's crop.
  void the_last_photo_and_its_crop_come_back() {
    const QString wood = photo("wood-l.webp");
    w_ = window_with(dialogs_, true);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    w_->resize(1000, 640);
    w_->load_image_path(wood);
    QVERIFY(test::wait_idle(*w_));
    const QRect crop(40, 30, 200, 150);
    w_->view_src->set_crop(QRectF(crop));
    emit w_->view_src->crop_changed(QRectF(crop));
    QCOMPARE(*w_->document().crop(), crop);
    QVERIFY(test::wait_idle(*w_));
    auto* splitter = w_->findChild<QSplitter*>();
    splitter->setSizes({420, 560});
    const QList<int> sizes = splitter->sizes();
    w_->close();

    w_ = window_with(dialogs_, true);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    QCOMPARE(w_->size(), QSize(1000, 640));
    QCOMPARE(w_->findChild<QSplitter*>()->sizes(), sizes);
    QVERIFY(QTest::qWaitFor([this] { return w_->document().has_photo(); }, 30000));
    QVERIFY(test::wait_idle(*w_));
    QCOMPARE(w_->photo_path(), wood);
    QCOMPARE(*w_->document().crop(), crop);
    QCOMPARE(w_->view_src->crop_rect(), QRectF(crop));
    QCOMPARE(w_->lbl_crop->text(), QString::fromUtf8("crop: 200\u00d7150 px @ (40,30)"));
    QVERIFY(w_->lbl_file->text().startsWith("wood-l.webp"));
    // The open dialog starts in the photo's folder.
    QCOMPARE(w_->open_image_start_dir(), QFileInfo(wood).absolutePath());

    // With "Reopen the last photo at start" off, the window opens empty.
    QVERIFY(w_->act_reopen_last_photo->isChecked());
    w_->act_reopen_last_photo->setChecked(false);
    w_->close();
    QVERIFY(!read_settings_file(standard_file().toStdString()).window.reopen_last_photo);
    w_ = window_with(dialogs_, true);
    QVERIFY(!w_->act_reopen_last_photo->isChecked());
    QVERIFY(!w_->loading());
    QVERIFY(!w_->document().has_photo());
    QCOMPARE(w_->recent_photos().value(0), wood);
  }

  // A photo that has gone, or a crop that no longer fits it, opens nothing
  // or the whole photo, without a message.
  void a_vanished_last_photo_is_passed_over() {
    const QString gone = photos_.filePath("gone.png");
    QFile::copy(test::testdata("coffee.png"), gone);
    w_ = window_with(dialogs_, true);
    w_->load_image_path(gone);
    QVERIFY(test::wait_idle(*w_));
    w_->close();
    QFile::remove(gone);
    w_ = window_with(dialogs_, true);
    QVERIFY(!w_->loading());
    QVERIFY(!w_->document().has_photo());
    QVERIFY(dialogs_->calls.empty());

    WindowState s;
    s.last_photo = photo("coffee.png");
    s.last_crop = QRect(0, 0, 100000, 10);
    write_window_state(state_file().toStdString(), s);
    w_ = window_with(dialogs_, true);
    QVERIFY(QTest::qWaitFor([this] { return w_->document().has_photo(); }, 30000));
    QCOMPARE(*w_->document().crop(),
             QRect(0, 0, w_->document().photo().cols, w_->document().photo().rows));
  }

  // tessaro-studio PHOTO: the window opens on that photo, not the last one.
  void a_photo_named_at_start_is_shown() {
    const QString coffee = photo("coffee.png");
    w_ = window_with(dialogs_, true);
    w_->load_image_path(photo("horse.png"));
    QVERIFY(test::wait_idle(*w_));
    w_->close();
    w_ = window_with(dialogs_, true, coffee);
    w_->show();
    QVERIFY(QTest::qWaitFor([this] { return w_->document().has_photo(); }, 30000));
    QVERIFY(test::wait_idle(*w_));
    QCOMPARE(w_->photo_path(), coffee);
    QVERIFY(w_->view_src->has_pixmap());
    QVERIFY(w_->lbl_file->text().startsWith("coffee.png"));
  }

  void the_command_line_names_a_photo_and_nothing_else() {
    QCOMPARE(photo_argument({}), QString());
    QCOMPARE(photo_argument({"photo.jpg"}), QString("photo.jpg"));
    QCOMPARE(photo_argument({"--", "-odd name.png"}), QString("-odd name.png"));
    QCOMPARE(photo_argument({"a b.png", "c.png"}), QString("a b.png"));
  }

  // The splash does not stay on top of the window that is ready for work.
  void the_splash_closes_as_the_window_appears() {
    QPixmap banner(200, 100);
    banner.fill(Qt::darkGreen);
    const QString file = photos_.filePath("banner.png");
    QVERIFY(banner.save(file));
    QCOMPARE(show_splash(photos_.filePath("none.png")), nullptr);
    std::unique_ptr<QSplashScreen> splash = show_splash(file);
    QVERIFY(splash != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(splash.get()));
    QVERIFY(!(splash->windowFlags() & Qt::WindowStaysOnTopHint));
    w_ = window_with(dialogs_, false);
    w_->show();
    hand_over_splash(*splash, *w_);
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    QVERIFY(QTest::qWaitFor([&splash] { return !splash->isVisible(); }, 2000));
  }

  void recent_photos_are_the_last_ten_newest_first() {
    w_ = window_with(dialogs_, false);
    const QStringList names = {"coffee.png", "horse.png", "camera.png"};
    for (const QString& n : names) {
      w_->load_image_path(photo(n.toUtf8().constData()));
      QVERIFY(test::wait_idle(*w_));
    }
    w_->load_image_path(photo("coffee.png"));  // again: moves to the top, once
    QVERIFY(test::wait_idle(*w_));
    const QStringList expected = {photo("coffee.png"), photo("camera.png"), photo("horse.png")};
    QCOMPARE(w_->recent_photos(), expected);
    w_->close();

    w_ = window_with(dialogs_, false);
    QCOMPARE(w_->recent_photos(), expected);
    QMenu* recent = w_->menu_recent;
    emit w_->menu_file->aboutToShow();
    QVERIFY(recent->isEnabled());
    QCOMPARE(recent->actions().size(), 3);
    QCOMPARE(recent->actions().at(1)->text(), QString("camera.png"));
    recent->actions().at(1)->trigger();
    QVERIFY(QTest::qWaitFor([this] { return w_->document().has_photo(); }, 30000));
    QVERIFY(test::wait_idle(*w_));
    QCOMPARE(w_->photo_path(), photo("camera.png"));

    WindowState s;
    for (int i = 0; i < 12; ++i) s.add_recent(QString("/p/%1.png").arg(i));
    QCOMPARE(s.recent_photos.size(), RECENT_PHOTOS_MAX);
    QCOMPARE(s.recent_photos.front(), QString("/p/11.png"));
    QCOMPARE(s.recent_photos.back(), QString("/p/2.png"));
  }

  // The save dialogs propose the photo's name beside it, never the file the
  // window overwrites at close.
  void save_dialogs_propose_the_photos_name_and_folder() {
    const QString wood = photo("wood-l.webp");
    w_ = window_with(dialogs_, false);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    w_->load_image_path(wood);
    QVERIFY(test::wait_idle(*w_));
    QTest::mouseClick(w_->settings_row->btn_save_settings, Qt::LeftButton);
    QCOMPARE(dialogs_->calls.back().text, photos_.filePath("wood-l-settings.json"));
    w_->act_export_pdf->trigger();
    QCOMPARE(dialogs_->calls.back().title, QString("Save PDF"));
    QCOMPARE(dialogs_->calls.back().text, photos_.filePath("wood-l.pdf"));
    w_->act_save_svg->trigger();
    QCOMPARE(dialogs_->calls.back().title, QString("Save SVG"));
    QCOMPARE(dialogs_->calls.back().text, photos_.filePath("wood-l.svg"));
  }

  void the_menu_bar_has_the_usual_entries_and_shortcuts() {
    w_ = window_with(dialogs_, false);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    QStringList menus;
    for (QAction* a : w_->menuBar()->actions()) menus << a->text();
    QCOMPARE(menus, (QStringList{"&File", "&View", "&Help"}));
    struct Entry {
      QAction* action;
      QKeySequence keys;
    };
    const Entry entries[] = {
        {w_->act_open, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {w_->act_export_pdf, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {w_->act_save_settings, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {w_->act_quit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {w_->act_zoom_fit, QKeySequence(Qt::CTRL | Qt::Key_0)},
        {w_->act_help, QKeySequence(Qt::Key_F1)},
    };
    for (const Entry& e : entries) QCOMPARE(e.action->shortcut(), e.keys);
    QVERIFY(w_->act_zoom_in->shortcut() == QKeySequence(QKeySequence::ZoomIn));
    QVERIFY(w_->act_load_settings != nullptr && w_->act_about != nullptr);

    // The keys work from anywhere in the window.
    QTest::keyClick(w_.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(dialogs_->calls.back().title, QString("Open image"));
    QTest::keyClick(w_.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(dialogs_->calls.back().title, QString("Save settings"));
    QTest::keyClick(w_.get(), Qt::Key_F1);
    QVERIFY(
        QTest::qWaitFor([] { return HelpDialog::shared() && HelpDialog::shared()->isVisible(); }));
    HelpDialog::shared()->close();
    w_->act_about->trigger();
    QCOMPARE(dialogs_->calls.back().kind, QString("information"));
    QVERIFY(dialogs_->calls.back().text.contains(APP_VERSION));
    w_->activateWindow();
    QTest::keyClick(w_.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w_->isVisible());
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    QTest::keyClick(w_.get(), Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!w_->isVisible());
  }

  // View menu: zoom in and out of the tab shown, within limits, and fit.
  void zoom_fits_and_stops_at_its_limits() {
    w_ = window_with(dialogs_, false);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    w_->load_image_path(photo("coffee.png"));
    QVERIFY(test::wait_idle(*w_));
    ZoomView* view = w_->current_view();
    QCOMPARE(view, static_cast<ZoomView*>(w_->view_src));
    const double fitted = view->zoom();
    QVERIFY(std::abs(fitted - view->fit_zoom()) < 1e-9);
    for (int i = 0; i < 60; ++i) w_->act_zoom_out->trigger();
    QVERIFY(view->zoom() >= fitted * ZoomView::MIN_ZOOM_OF_FIT - 1e-9);
    QVERIFY(view->zoom() < fitted);
    for (int i = 0; i < 80; ++i) w_->act_zoom_in->trigger();
    QVERIFY(std::abs(view->zoom() - ZoomView::MAX_ZOOM) < 1e-9);
    QTest::keyClick(w_.get(), Qt::Key_0, Qt::ControlModifier);
    QVERIFY(std::abs(view->zoom() - fitted) < 1e-9);
    w_->tabs->setCurrentIndex(2);  // Vector
    QCOMPARE(w_->current_view(), w_->view_vec);
  }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
