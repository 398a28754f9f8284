// SPDX-License-Identifier: GPL-3.0-or-later
// The colour loop in the window with the real colour engine: the tint
// switch and enabling rules, the debounce, one worker at a time with a
// catch-up run, status texts, the Zones and Tints tabs, and closing.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <opencv2/core.hpp>

#include "gui/gui_test_util.h"
#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/paths.h"
#include "tessaro/gui/dialogs/palette_editor.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/presenters/color_presenter.h"
#include "tessaro/gui/views/color_pictures.h"
#include "tessaro/gui/views/crop_view.h"
#include "tessaro/gui/views/swatch.h"
#include "tessaro/gui/views/tints_tab.h"
#include "tessaro/gui/views/zoom_view.h"
#include "tessaro/gui/workers/color_job.h"
#include "tessaro/gui/workers/stage_runner.h"

using namespace tessaro;

namespace {

int select_palette(MainWindow& w, const QString& caption) {
  const int i = w.tints->cmb_palette->findText(caption);
  w.tints->cmb_palette->setCurrentIndex(i);
  return i;
}

QString palettes_dir() { return QString::fromStdString(paths::palette_dir().string()); }

void clear_palettes() {
  QDir dir(palettes_dir());
  for (const QString& f : dir.entryList(QDir::Files)) dir.remove(f);
}

Palette named(const char* name) {
  Palette p;
  p.name = name;
  p.paints = {{"Rosso", "", "", {200, 10, 10}}};
  return p;
}

// Answers the modal editor opened by "Edit…": renames the palette and
// presses OK (or Cancel).
void answer_editor(MainWindow& w, const QString& new_name, bool ok) {
  QTimer::singleShot(0, &w, [&w, new_name, ok] {
    auto* ed = w.findChild<PaletteEditorDialog*>();
    QVERIFY(ed != nullptr);
    ed->ed_name->setText(new_name);
    ok ? ed->accept() : ed->reject();
  });
}

// Waits until the Zones picture shown is in the slider's tone and no
// re-toning is going on.
bool wait_zones_toned(const MainWindow& w) {
  return QTest::qWaitFor(
      [&w] {
        return !w.colors->zone_tone_runner()->busy() &&
               w.colors->shown_zone_grey() == w.sld_zone_grey->value();
      },
      30000);
}

}  // namespace

class TintsTest : public QObject {
  Q_OBJECT

  QTemporaryDir config_;
  std::shared_ptr<test::FakeDialogs> dialogs_;
  std::unique_ptr<MainWindow> w_;

 private slots:
  void initTestCase() { test::isolate_user_data(config_); }

  void init() { QVERIFY(test::open_shown_window(dialogs_, w_)); }

  void cleanup() {
    w_.reset();
    clear_palettes();
  }

  void stored_palettes_load_overwrite_and_delete() {
    QTemporaryDir outside;
    const QString src = outside.filePath("tubes.json");
    named("My tubes!").save(src.toStdString());
    w_->tints->chk_color_enable->setChecked(true);  // the buttons follow the switch
    QComboBox* cmb = w_->tints->cmb_palette;
    QCOMPARE(cmb->count(), 4);

    // Loaded from outside the folder: stored as My_tubes_.json and selected.
    dialogs_->file_answers.push_back(src);
    w_->tints->btn_palette_load->click();
    QCOMPARE(dialogs_->calls.back().title, QString("Load palette JSON"));
    const QString stored = palettes_dir() + "/My_tubes_.json";
    QVERIFY(QFile::exists(stored));
    QCOMPARE(cmb->count(), 5);
    QCOMPARE(cmb->currentText(), QString::fromUtf8("📁 My tubes!"));
    QCOMPARE(w_->colors->palette(), named("My tubes!"));
    QVERIFY(w_->tints->btn_palette_delete->isEnabled());

    // The same name again: the question answered No changes nothing.
    Palette other = named("My tubes!");
    other.paints[0].name = "Verde";
    const QString src2 = outside.filePath("again.json");
    other.save(src2.toStdString());
    select_palette(*w_, "Generic multi-brand (30)");
    dialogs_->file_answers.push_back(src2);
    dialogs_->question_answers.push_back(false);
    w_->tints->btn_palette_load->click();
    QCOMPARE(dialogs_->calls.back().title, QString("Overwrite saved palette?"));
    QCOMPARE(dialogs_->calls.back().text,
             QString("A saved palette named \"My_tubes_.json\" already exists in your user data "
                     "folder. Overwrite it?"));
    QCOMPARE(Palette::load(stored.toStdString()), named("My tubes!"));
    QCOMPARE(cmb->currentText(), QString("Generic multi-brand (30)"));
    QCOMPARE(w_->colors->palette(), builtin_generic());
    QCOMPARE(cmb->count(), 5);

    // A file already in the folder is selected, not copied.
    dialogs_->file_answers.push_back(stored);
    w_->tints->btn_palette_load->click();
    QCOMPARE(QDir(palettes_dir()).entryList(QDir::Files).size(), 1);
    QCOMPARE(cmb->currentText(), QString::fromUtf8("📁 My tubes!"));

    // Delete: asked, removed, back on the first built-in, button off.
    dialogs_->question_answers.push_back(true);
    w_->tints->btn_palette_delete->click();
    QCOMPARE(dialogs_->calls.back().title, QString("Delete palette"));
    QVERIFY(dialogs_->calls.back().text.startsWith(
        "Permanently delete \"My_tubes_.json\" from your user data folder?\n\nPath: "));
    QVERIFY(!QFile::exists(stored));
    QCOMPARE(cmb->count(), 4);
    QCOMPARE(cmb->currentIndex(), 0);
    QCOMPARE(w_->colors->palette(), builtin_maimeri_polycolor());
    QVERIFY(!w_->tints->btn_palette_delete->isEnabled());

    // Broken files: an "Error" box and nothing else.
    QFile bad(outside.filePath("bad.json"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("{");
    bad.close();
    dialogs_->file_answers.push_back(bad.fileName());
    w_->tints->btn_palette_load->click();
    QCOMPARE(dialogs_->calls.back().kind, QString("critical"));
    QCOMPARE(dialogs_->calls.back().title, QString("Error"));
    QCOMPARE(cmb->count(), 4);
  }

  void vanished_file_keeps_the_drop_down_on_the_palette_in_use() {
    named("Alpha").save((palettes_dir() + "/a.json").toStdString());
    named("Beta").save((palettes_dir() + "/b.json").toStdString());
    w_.reset();
    w_ = test::make_window(dialogs_);  // lists them at start
    QComboBox* cmb = w_->tints->cmb_palette;
    QCOMPARE(cmb->count(), 6);
    QCOMPARE(cmb->itemText(4), QString::fromUtf8("📁 Alpha"));
    select_palette(*w_, QString::fromUtf8("📁 Alpha"));
    QCOMPARE(w_->colors->palette(), named("Alpha"));
    QVERIFY(QFile::remove(palettes_dir() + "/b.json"));
    cmb->setCurrentIndex(5);
    QCOMPARE(dialogs_->calls.back().title, QString("Error"));
    QCOMPARE(cmb->currentIndex(), 4);
    QCOMPARE(w_->colors->palette(), named("Alpha"));
  }

  // An accepted edit is kept in the user palette folder under its name and
  // chosen there: a restart, "Load JSON…" or another choice does not lose it.
  void accepted_edits_are_stored_under_their_name() {
    w_->tints->chk_color_enable->setChecked(true);
    QComboBox* cmb = w_->tints->cmb_palette;
    answer_editor(*w_, "Mine", true);
    w_->tints->btn_palette_edit->click();
    QCOMPARE(cmb->count(), 5);
    QCOMPARE(cmb->currentText(), QString::fromUtf8("\U0001F4C1 Mine"));
    QCOMPARE(w_->colors->palette().name, std::string("Mine"));
    const QString file = palettes_dir() + "/Mine.json";
    QCOMPARE(Palette::load(file.toStdString()), w_->colors->palette());
    QVERIFY(w_->tints->btn_palette_delete->isEnabled());

    // Editing the stored palette again writes the same file.
    answer_editor(*w_, "Mine 2", true);
    w_->tints->btn_palette_edit->click();
    QCOMPARE(cmb->count(), 5);
    QCOMPARE(cmb->currentText(), QString::fromUtf8("\U0001F4C1 Mine 2"));
    QCOMPARE(Palette::load(file.toStdString()).name, std::string("Mine 2"));
    QCOMPARE(QDir(palettes_dir()).entryList(QDir::Files), QStringList{"Mine.json"});

    answer_editor(*w_, "Ignored", false);  // Cancel changes nothing
    w_->tints->btn_palette_edit->click();
    QCOMPARE(w_->colors->palette().name, std::string("Mine 2"));

    // An edit of a built-in named like a stored palette gets a name of its own.
    select_palette(*w_, "Generic multi-brand (30)");
    answer_editor(*w_, "Mine 2", true);
    w_->tints->btn_palette_edit->click();
    QCOMPARE(cmb->currentText(), QString::fromUtf8("\U0001F4C1 Mine 2 (2)"));
    QCOMPARE(w_->colors->palette().paints.size(), size_t{30});
    QCOMPARE(QDir(palettes_dir()).entryList(QDir::Files).size(), 2);

    // "Load JSON…" of another palette keeps both listed.
    QTemporaryDir outside;
    named("Other").save(outside.filePath("other.json").toStdString());
    dialogs_->file_answers.push_back(outside.filePath("other.json"));
    w_->tints->btn_palette_load->click();
    QCOMPARE(cmb->currentText(), QString::fromUtf8("\U0001F4C1 Other"));
    QVERIFY(cmb->findText(QString::fromUtf8("\U0001F4C1 Mine 2")) >= 0);
    QVERIFY(cmb->findText(QString::fromUtf8("\U0001F4C1 Mine 2 (2)")) >= 0);

    // Chosen at the close, it is chosen again at the next start.
    select_palette(*w_, QString::fromUtf8("\U0001F4C1 Mine 2 (2)"));
    w_->close();
    w_ = test::make_window(dialogs_);
    QCOMPARE(w_->tints->cmb_palette->currentText(), QString::fromUtf8("\U0001F4C1 Mine 2 (2)"));
    QCOMPARE(w_->colors->palette().name, std::string("Mine 2 (2)"));
    QCOMPARE(w_->colors->palette().paints.size(), size_t{30});
    QFile::remove(QString::fromStdString(paths::settings_path().string()));
  }

  // Where it cannot be written it stays as the "(edited)" entry, and the
  // user is told.
  void an_edit_that_cannot_be_stored_is_said_and_kept() {
    w_.reset();
    const QString blocker = palettes_dir();
    QVERIFY(QDir(blocker).removeRecursively());
    {
      QFile f(blocker);  // a file where the folder should be
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    w_ = test::make_window(dialogs_);
    w_->tints->chk_color_enable->setChecked(true);
    QComboBox* cmb = w_->tints->cmb_palette;
    answer_editor(*w_, "Mine", true);
    w_->tints->btn_palette_edit->click();
    QVERIFY(!dialogs_->calls.empty());
    QCOMPARE(dialogs_->calls.back().title, QString("Error"));
    QVERIFY(dialogs_->calls.back().text.startsWith("Could not save palette:"));
    QCOMPARE(cmb->currentText(), QString::fromUtf8("\u23CD Mine (edited)"));
    QCOMPARE(w_->colors->palette().name, std::string("Mine"));
    QVERIFY(!w_->tints->btn_palette_delete->isEnabled());
    // Choosing another palette and then the edited entry brings it back.
    select_palette(*w_, "Custom (empty)");
    QVERIFY(w_->colors->palette().paints.empty());
    cmb->setCurrentIndex(4);
    QCOMPARE(w_->colors->palette().name, std::string("Mine"));
    QCOMPARE(w_->colors->palette().paints.size(), size_t{25});
    w_.reset();
    QFile::remove(blocker);
  }

  void group_starts_off_and_follows_the_switch() {
    TintsGroup& t = *w_->tints;
    QCOMPARE(t.lbl_color_info->text(), QString::fromUtf8("Status: \u2014"));
    QCOMPARE(t.spn_n_colors->value(), 8);
    QCOMPARE(t.spn_min_area->value(), 0);
    QCOMPARE(t.spn_min_area->suffix(), QString(" px"));
    QCOMPARE(t.cmb_palette->currentText(), QString("Maimeri Polycolor (set of 25)"));
    QCOMPARE(w_->colors->palette().name, std::string("Maimeri Polycolor (set of 25)"));
    QList<QWidget*> followers = {t.spn_n_colors,     t.spn_min_area,     t.cmb_palette,
                                 t.btn_palette_edit, t.btn_palette_load, t.chk_allow_mix,
                                 t.chk_pdf_numbers,  t.chk_pdf_legend,   t.chk_pdf_preview};
    QVERIFY(t.chk_color_enable->isEnabled());
    for (QWidget* wdg : followers) QVERIFY(!wdg->isEnabled());
    QVERIFY(!t.chk_allow_modulator->isEnabled());
    QVERIFY(!t.btn_palette_delete->isEnabled());

    // No photo: the switch enables the controls and starts nothing.
    QSignalSpy started(w_.get(), &MainWindow::colorize_started);
    t.chk_color_enable->setChecked(true);
    for (QWidget* wdg : followers) QVERIFY(wdg->isEnabled());
    QVERIFY(t.chk_allow_modulator->isEnabled());
    t.spn_n_colors->setValue(5);
    QVERIFY(!w_->colors->debounce_timer()->isActive());
    QCOMPARE(started.count(), 0);

    // The modulator box follows "propose 2-tube mixes" and keeps its state.
    t.chk_allow_modulator->setChecked(true);
    t.chk_allow_mix->setChecked(false);
    QVERIFY(!t.chk_allow_modulator->isEnabled());
    QVERIFY(t.chk_allow_modulator->isChecked());
    QVERIFY(!t.run_params().allow_modulator);
    t.chk_allow_mix->setChecked(true);
    QVERIFY(t.chk_allow_modulator->isEnabled());
    QVERIFY(t.run_params().allow_modulator);
  }

  // "Pin a colour" takes the photo's colour under a click on the Source tab;
  // the chip removes it; the run gets it as a tint, and the settings keep it.
  void pinned_colours_are_picked_shown_as_chips_and_run() {
    TintsGroup& t = *w_->tints;
    w_->load_image_path(test::testdata("coffee.png"));
    QVERIFY(test::wait_idle(*w_));
    t.chk_color_enable->setChecked(true);
    QVERIFY(test::wait_color_idle(*w_));
    w_->tabs->setCurrentIndex(2);
    t.btn_pin_colour->click();
    QCOMPARE(w_->tabs->currentWidget(), static_cast<QWidget*>(w_->view_src));
    QVERIFY(w_->view_src->picking());
    const QPointF at(200.5, 150.5);
    const auto crop_before = w_->document().crop();
    const cv::Mat& photo = w_->document().photo();
    const cv::Scalar bgr = cv::mean(photo(cv::Rect(198, 148, 5, 5)));
    QTest::mouseClick(w_->view_src->viewport(), Qt::LeftButton, {}, w_->view_src->mapFromScene(at));
    QVERIFY(!w_->view_src->picking());
    QCOMPARE(t.pinned().size(), size_t(1));
    QVERIFY(std::abs(t.pinned()[0][0] - bgr[2]) <= 1 && std::abs(t.pinned()[0][2] - bgr[0]) <= 1);
    QVERIFY(w_->document().crop() == crop_before);  // not a crop drag
    QCOMPARE(t.values().pinned, t.pinned());
    QVERIFY(!t.pin_colour(t.pinned()[0]));  // once only
    // The next run has it as a tint.
    QVERIFY(QTest::qWaitFor([&] { return w_->colors->debounce_timer()->isActive(); }, 5000));
    QVERIFY(test::wait_color_idle(*w_));
    const cv::Mat& centers = w_->document().colour()->result.qr.centers_rgb;
    QVERIFY(std::abs(centers.at<uint8_t>(0, 0) - t.pinned()[0][0]) <= 1);
    // The chip removes it.
    QList<QPushButton*> chips;
    for (QPushButton* b : t.wdg_pinned->findChildren<QPushButton*>()) {
      if (b != t.btn_pin_colour) chips << b;
    }
    QCOMPARE(chips.size(), 1);
    chips[0]->click();
    QVERIFY(t.pinned().empty());
  }

  void runs_fill_tabs_and_status_and_switching_off_empties_them() {
    TintsGroup& t = *w_->tints;
    w_->load_image_path(test::testdata("coffee.png"));
    QVERIFY(test::wait_idle(*w_));
    select_palette(*w_, "Custom (empty)");
    QVERIFY(w_->colors->palette().paints.empty());
    QSignalSpy started(w_.get(), &MainWindow::colorize_started);
    t.chk_color_enable->setChecked(true);
    QCOMPARE(started.count(), 1);  // at once
    QCOMPARE(t.lbl_color_info->text(), QString::fromUtf8("Status: extracting tints\u2026"));
    QVERIFY(test::wait_color_idle(*w_));
    QVERIFY(w_->document().colour() != nullptr);
    const ColorResult& r = w_->document().colour()->result;
    QCOMPARE(
        t.lbl_color_info->text(),
        QString::fromUtf8("Status: 8 tints \u00b7 %1 regions \u00b7 0 matched \u00b7 0 2-mixes")
            .arg(r.regions.size()));
    QCOMPARE(w_->tints_tab->swatches().size(), size_t{8});
    QVERIFY(w_->view_zones->has_pixmap());
    QCOMPARE(w_->view_zones->pixmap().size(), QSize(600, 400));
    // The Zones tab shows the region numbers the sheets print.
    auto zone_numbers = [&] {
      QStringList numbers;
      for (QGraphicsItem* item : w_->view_zones->scene()->items()) {
        if (auto* text = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item))
          numbers << text->text();
      }
      return numbers;
    };
    QCOMPARE(zone_numbers().size(), static_cast<int>(r.regions.size()));
    QVERIFY(zone_numbers().contains("1"));
    QVERIFY(w_->view_tints->has_pixmap());
    QVERIFY(w_->colors->current_outcome() != nullptr);

    // Zone tone 255: plain white.
    w_->sld_zone_grey->setValue(255);
    QCOMPARE(w_->lbl_zone_grey->text(), QString("255"));
    QVERIFY(wait_zones_toned(*w_));
    const QImage white = w_->view_zones->pixmap().toImage();
    QCOMPARE(white.convertToFormat(QImage::Format_RGB32), [&] {
      QImage i(white.size(), QImage::Format_RGB32);
      i.fill(Qt::white);
      return i;
    }());
    w_->sld_zone_grey->setValue(0);
    QVERIFY(wait_zones_toned(*w_));
    const QImage black = w_->view_zones->pixmap().toImage();
    int dark = 0;
    for (int y = 0; y < black.height(); y += 3)
      for (int x = 0; x < black.width(); x += 3) dark += black.pixelColor(x, y) == QColor(0, 0, 0);
    QVERIFY(dark > 0);

    // Three-paint mixes are named only when there are some.
    select_palette(*w_, "Maimeri Polycolor (set of 25)");
    t.chk_allow_modulator->setChecked(true);
    QVERIFY(test::wait_color_idle(*w_));
    int mix3 = 0;
    for (const MatchRecord& m : w_->document().colour()->result.matches) mix3 += m.mix3.has_value();
    QCOMPARE(t.lbl_color_info->text().contains("3-mixes"), mix3 > 0);
    QVERIFY(t.lbl_color_info->text().contains(QString::fromUtf8(" matched \u00b7 ")));
    t.chk_allow_modulator->setChecked(false);
    QVERIFY(test::wait_color_idle(*w_));
    QVERIFY(!t.lbl_color_info->text().contains("3-mixes"));

    t.chk_color_enable->setChecked(false);
    QCOMPARE(t.lbl_color_info->text(), QString::fromUtf8("Status: \u2014"));
    QVERIFY(w_->document().colour() == nullptr);
    QVERIFY(w_->tints_tab->swatches().empty());
    QVERIFY(!w_->view_tints->has_pixmap());
    QVERIFY(!w_->view_zones->has_pixmap());
    QVERIFY(zone_numbers().isEmpty());
  }

  // The tone is made on a worker, one at a time; the picture always ends in
  // the slider's last tone, and the zoom the user chose stays.
  void zone_tone_follows_the_slider_on_a_worker_and_keeps_the_zoom() {
    w_->load_image_path(test::testdata("coffee.png"));
    QVERIFY(test::wait_idle(*w_));
    w_->sld_zone_grey->setValue(40);
    w_->tints->chk_color_enable->setChecked(true);
    QVERIFY(test::wait_color_idle(*w_));
    QCOMPARE(w_->colors->shown_zone_grey(), std::optional<int>(40));
    w_->tabs->setCurrentWidget(w_->view_zones);
    w_->view_zones->scale(3.0, 3.0);
    const QTransform zoomed = w_->view_zones->transform();

    // The tone each re-toning starts with is the slider's at its start.
    std::vector<int> started;
    StageRunner* runner = w_->colors->zone_tone_runner();
    connect(runner, &StageRunner::started, w_.get(),
            [&] { started.push_back(w_->sld_zone_grey->value()); });
    for (int grey : {60, 80, 100, 120}) {
      w_->sld_zone_grey->setValue(grey);
      QVERIFY(w_->colors->zone_tone_runner()->busy());
    }
    QCOMPARE(started, std::vector<int>{60});  // the first is still at work
    QVERIFY(wait_zones_toned(*w_));
    QCOMPARE(w_->colors->shown_zone_grey(), std::optional<int>(120));
    QCOMPARE(w_->view_zones->transform(), zoomed);
    const QImage toned = w_->view_zones->pixmap().toImage();
    const cv::Mat& mask = w_->document().colour()->boundary_mask;
    int checked = 0;
    for (int y = 0; y < mask.rows; y += 7) {
      for (int x = 0; x < mask.cols; x += 7) {
        const int v = zone_tone(120, mask.at<uint8_t>(y, x));
        const QColor want(v, v, v);
        QCOMPARE(toned.pixelColor(x, y), want);
        ++checked;
      }
    }
    QVERIFY(checked > 1000);

    // Back to the tone the run made its picture in: shown at once.
    w_->sld_zone_grey->setValue(40);
    QVERIFY(wait_zones_toned(*w_));
    QCOMPARE(w_->colors->shown_zone_grey(), std::optional<int>(40));
    QCOMPARE(w_->view_zones->pixmap().toImage(), w_->document().colour()->zones);
  }

  // Regions are sized for the brush at the printed size: a new subject height
  // runs the tints again, and the status counts the regions the PDF prints.
  void a_new_height_sizes_the_regions_again() {
    w_->load_image_path(test::testdata("coffee.png"));
    QVERIFY(test::wait_idle(*w_));
    w_->tints->spn_min_area->setValue(0);
    w_->tints->chk_color_enable->setChecked(true);
    QVERIFY(test::wait_color_idle(*w_));
    QCOMPARE(w_->document().colour()->result.print_height_mm, 1700.0);
    const size_t at_170 = w_->document().colour()->result.regions.size();
    QSignalSpy started(w_.get(), &MainWindow::colorize_started);
    w_->paneling->spn_height->setValue(20.0);  // 4 mm is now 8 photo pixels
    QVERIFY(started.wait(5000));
    QVERIFY(test::wait_color_idle(*w_));
    const ColorResult& r = w_->document().colour()->result;
    QCOMPARE(r.print_height_mm, 200.0);
    QVERIFY(r.regions.size() < at_170);
    QVERIFY(w_->tints->lbl_color_info->text().contains(
        QStringLiteral(" %1 regions ").arg(r.regions.size())));
    // The margin changes the layout, not the height: no new run.
    w_->paneling->spn_margin->setValue(8.0);
    QVERIFY(!w_->colors->debounce_timer()->isActive());
  }

  void three_quick_changes_give_one_run() {
    w_->load_image_path(test::testdata("coffee.png"));
    QVERIFY(test::wait_idle(*w_));
    w_->tints->chk_color_enable->setChecked(true);
    QVERIFY(test::wait_color_idle(*w_));
    QSignalSpy started(w_.get(), &MainWindow::colorize_started);
    // Back to back, with no turn of the event loop between them, so the
    // debounce can't fall due in between however slow the machine.
    w_->tints->spn_n_colors->setValue(5);
    w_->tints->spn_min_area->setValue(400);
    w_->tints->spn_n_colors->setValue(6);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(started.count(), 0);
    QVERIFY(w_->colors->debounce_timer()->isActive());
    QVERIFY(started.wait(60000));
    // Not before the debounce (a coarse timer may fall due 5 % early).
    QVERIFY(clock.elapsed() >= COLOR_DEBOUNCE_MS * 95 / 100 - 1);
    QVERIFY(test::wait_color_idle(*w_));
    // Nothing is left to start another run.
    QVERIFY(!w_->colors->debounce_timer()->isActive());
    QCOMPARE(started.count(), 1);
    QCOMPARE(w_->document().colour()->result.qr.n_colors(), 6);
  }

  void request_during_a_run_is_caught_up_once() {
    w_->load_image_path(test::testdata("TwoWings.jpg"));
    QVERIFY(test::wait_idle(*w_));
    QSignalSpy started(w_.get(), &MainWindow::colorize_started);
    w_->tints->chk_color_enable->setChecked(true);
    QCOMPARE(started.count(), 1);
    // Two requests while the run goes on: no second worker, no queue. On a
    // fast machine the first run may end before a request falls due; then
    // that request simply starts the next run.
    bool both_during_the_first_run = true;
    for (int n : {4, 3}) {
      w_->tints->spn_n_colors->setValue(n);
      QVERIFY(QTest::qWaitFor([&] { return !w_->colors->debounce_timer()->isActive(); }, 5000));
      if (!(w_->colors->runner()->busy() && started.count() == 1))
        both_during_the_first_run = false;
    }
    QVERIFY(test::wait_color_idle(*w_));
    if (both_during_the_first_run) {
      QCOMPARE(started.count(), 2);  // exactly one catch-up run
    } else {
      QVERIFY(started.count() >= 2 && started.count() <= 3);
    }
    QCOMPARE(w_->document().colour()->result.qr.n_colors(), 3);
    QCOMPARE(w_->tints_tab->swatches().size(), size_t{3});
  }

  void result_after_switch_off_is_discarded_and_crop_is_recorded() {
    w_->load_image_path(test::testdata("TwoWings.jpg"));
    QVERIFY(test::wait_idle(*w_));
    w_->tints->chk_color_enable->setChecked(true);
    QVERIFY(w_->colors->runner()->busy());
    w_->tints->chk_color_enable->setChecked(false);
    QVERIFY(test::wait_color_idle(*w_));
    QVERIFY(w_->document().colour() == nullptr);
    QVERIFY(w_->tints_tab->swatches().empty());
    QCOMPARE(w_->tints->lbl_color_info->text(), QString::fromUtf8("Status: \u2014"));

    w_->tints->chk_color_enable->setChecked(true);
    QVERIFY(test::wait_color_idle(*w_));
    QCOMPARE(w_->document().colour()->key.crop, QRect(0, 0, 2560, 1600));
    QCOMPARE(w_->document().colour()->result.source_w_px, 2560);
    QVERIFY(w_->colors->current_outcome() != nullptr);
    QCOMPARE(w_->colors->export_result()->source_w_px, 2560);

    // A new crop: its run starts at once, and until its result is in, the
    // export gets no tints of the old crop.
    QSignalSpy started(w_.get(), &MainWindow::colorize_started);
    emit w_->view_src->crop_changed(QRectF(100, 200, 1200, 800));
    QCOMPARE(started.count(), 1);
    QCOMPARE(*w_->document().crop(), QRect(100, 200, 1200, 800));
    QVERIFY(w_->colors->export_result() == nullptr);
    QVERIFY(test::wait_color_idle(*w_));
    QCOMPARE(w_->document().colour()->key.crop, QRect(100, 200, 1200, 800));
    QCOMPARE(w_->colors->export_result()->source_w_px, 1200);
    QCOMPARE(w_->colors->export_result()->source_h_px, 800);
    w_->tints->chk_color_enable->setChecked(false);
    QVERIFY(w_->colors->export_result() == nullptr);
  }

  void progress_bar_follows_the_colour_run() {
    QProgressBar* bar = w_->progress;
    QSignalSpy changes(bar, &QProgressBar::valueChanged);
    // The line-art run goes on at the same time and leaves the bar alone.
    w_->load_image_path(test::testdata("TwoWings.jpg"));
    QVERIFY(test::wait_busy(*w_));
    w_->tints->chk_color_enable->setChecked(true);
    QVERIFY(w_->colors->runner()->busy());
    QCOMPARE(bar->value(), 0);
    QVERIFY(test::wait_color_idle(*w_));
    QVERIFY(test::wait_idle(*w_));
    QCOMPARE(bar->value(), 100);
    std::vector<int> seen;
    for (const QList<QVariant>& change : changes) seen.push_back(change.at(0).toInt());
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    // Counted from the work done, so there are steps between.
    QVERIFY(std::count_if(seen.begin(), seen.end(), [](int v) { return v > 0 && v < 100; }) >= 5);

    // Switched off: back to 0, and the reports still queued from the run
    // that goes on do not move it.
    w_->tints->chk_color_enable->setChecked(false);
    QCOMPARE(bar->value(), 0);
    w_->tints->chk_color_enable->setChecked(true);
    QVERIFY(w_->colors->runner()->busy());
    QCOMPARE(bar->value(), 0);
    w_->tints->chk_color_enable->setChecked(false);
    QVERIFY(test::wait_color_idle(*w_));
    QCOMPARE(bar->value(), 0);
  }

  // Closed in the k-means attempts, then in the labelling of the patches
  // before the first merge pass, the longest stretch of the run. The whole
  // run takes about 10 s on this photo on a loaded machine; an abandoned run
  // or one waited for to the end would take far longer than the bound.
  void closing_during_a_run_on_the_big_photo_cancels_it_data() {
    QTest::addColumn<int>("at_percent");
    QTest::newRow("k-means") << 1;
    QTest::newRow("merging") << 42;
  }

  void closing_during_a_run_on_the_big_photo_cancels_it() {
    QFETCH(int, at_percent);
    w_->load_image_path(test::testdata("wood-l.webp"));
    QVERIFY(test::wait_idle(*w_, 300000));  // the trace is not what this measures
    w_->tints->spn_n_colors->setValue(16);
    w_->tints->chk_color_enable->setChecked(true);
    QVERIFY(w_->colors->runner()->busy());
    QVERIFY(QTest::qWaitFor([&] { return w_->progress->value() >= at_percent; }, 120000));
    QVERIFY(w_->colors->runner()->busy());
    QPointer<StageRunner> runner = w_->colors->runner();
    QSignalSpy done(runner.data(), &StageRunner::delivered);
    QElapsedTimer clock;
    clock.start();
    w_->close();
    QVERIFY(runner->stop_requested());
    w_.reset();  // waits for the run: never abandoned while it goes on
    QVERIFY(runner.isNull());
    QCOMPARE(done.count(), 0);
    // The run was cancelled, not finished. How soon the window went depends
    // on the machine, so it is printed, not judged.
    qInfo("window gone %lld ms after closing", static_cast<long long>(clock.elapsed()));
  }
};

QTEST_MAIN(TintsTest)
#include "tints_test.moc"
