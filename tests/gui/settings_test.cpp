// SPDX-License-Identifier: GPL-3.0-or-later
// Settings in the window: collecting and applying every control, the "Save
// settings…" / "Load settings…" row, the standard file at start and close, and
// tessaro-cli reading what the window wrote.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "gui/gui_test_util.h"
#include "tessaro/core/checked_file.h"
#include "tessaro/core/palette/palette.h"
#include "tessaro/core/paths.h"
#include "tessaro/core/settings.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/groups/settings_row.h"
#include "tessaro/gui/groups/tints_group.h"

using namespace tessaro;
namespace fs = std::filesystem;

namespace {

// A failed QVERIFY or QCOMPARE returns from this helper only: the test is marked as failed, but
// its caller goes on. The bare return in these macros is also why the function is void.
void spit(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// A file that cannot be opened reads as empty, so a missing file fails any comparison with
// expected content without a separate check.
QByteArray slurp(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Asked for at each call and not kept in a constant, which would be worked out before initTestCase
// redirects the user folders.
QString standard_file() { return QString::fromStdString(paths::settings_path().string()); }

// Every stored parameter away from its initial value (lengths in cm/mm).
Settings everything_changed() {
  Settings s;
  s.pipeline.mode = "edges";
  s.pipeline.threshold = 77;
  s.pipeline.blur = 6;
  s.pipeline.canny_low = 33;
  s.pipeline.canny_high = 222;
  s.pipeline.invert = true;
  s.pipeline.turdsize = 17;
  s.pipeline.alphamax = 0.85;
  s.pipeline.opttolerance = 1.25;
  s.autorun = false;
  s.paneling.height_cm = 88.5;
  s.paneling.orientation = "landscape";
  s.paneling.margin_mm = 7.25;
  s.paneling.overlap_mm = 20.5;
  s.paneling.marks = false;
  s.paneling.grid_enabled = true;
  s.paneling.grid_spacing_mm = 35.0;
  s.paneling.grid_color_rgb = {10, 20, 30};
  s.paneling.map_page = false;
  s.color.enable = true;
  s.color.n_colors = 5;
  s.color.min_area_px = 1250;
  s.color.min_region_mm = 6.5;
  s.color.palette = "Generic multi-brand (30)";
  s.color.allow_mix = false;
  s.color.allow_modulator = true;
  s.color.pdf_numbers = false;
  s.color.pdf_legend = false;
  s.color.pdf_preview = false;
  return s;
}

// Settings are compared through their file text, so two of them are equal exactly when they would
// be saved as the same file.
std::string text_of(const Settings& s) { return format_settings(s); }

}  // namespace

class SettingsTest : public QObject {
  Q_OBJECT

  QTemporaryDir config_;
  QTemporaryDir files_;
  std::shared_ptr<test::FakeDialogs> dialogs_;
  std::unique_ptr<MainWindow> w_;

  // A new window, as at start: it reads the standard settings file.
  void open_window() {
    // The old window goes first. Assigning straight away would build the new one while the old was
    // still alive. The new FakeDialogs also starts with an empty list of calls.
    w_.reset();
    dialogs_ = std::make_shared<test::FakeDialogs>();
    w_ = test::make_window(dialogs_);
  }

  // Chooses path in the next file dialog and clicks the button.
  void click_with_file(QPushButton* button, const QString& path) {
    // The answer must be queued before the click, because the dialog asks for it while the click
    // is handled. With no answer queued the dialog counts as cancelled. Each dialog or message box
    // adds an entry to calls, so a load without complaints adds one and a load with a message adds
    // two.
    dialogs_->file_answers.push_back(path);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  void load(const QString& path) { click_with_file(w_->settings_row->btn_load_settings, path); }
  void save(const QString& path) { click_with_file(w_->settings_row->btn_save_settings, path); }
  // Returns the full path. Using a name again overwrites the earlier file, which the loops over
  // cases make use of.
  QString file_with(const char* name, const QByteArray& json) {
    const QString path = files_.filePath(name);
    spit(path, json);
    return path;
  }

 private slots:
  void initTestCase() {
    test::isolate_user_data(config_);
    // Exact names are asserted below; these must be the ones the window lists.
    QVERIFY(Settings{}.color.palette == "Maimeri Polycolor (set of 25)");
  }

  void init() {
    // Removed before the window opens, since the window would read it and not start from the
    // initial values.
    QFile::remove(standard_file());
    open_window();
  }

  void cleanup() {
    // The window is destroyed before the file is removed, so nothing the window writes on its way
    // out reaches the next test.
    w_.reset();
    QFile::remove(standard_file());
  }

  void row_sits_at_the_bottom_of_export_group() {
    SettingsRow* row = w_->settings_row;
    QCOMPARE(row->btn_save_settings->text(), QString::fromUtf8("Save settings\u2026"));
    QCOMPARE(row->btn_load_settings->text(), QString::fromUtf8("Load settings\u2026"));
    QCOMPARE(row->btn_save_settings->toolTip(),
             QString("Save all current parameters to a JSON file"));
    QCOMPARE(row->btn_load_settings->toolTip(),
             QString("Load parameters from a previously saved JSON file"));
    QVERIFY(row->btn_save_settings->isEnabled() && row->btn_load_settings->isEnabled());
    QLayout* box = w_->grp_export->layout();
    QCOMPARE(box->indexOf(row), box->count() - 1);

    // Cancelled dialogs do nothing; the dialogs are the ones described.
    QTest::mouseClick(row->btn_save_settings, Qt::LeftButton);
    QCOMPARE(dialogs_->calls.back().title, QString("Save settings"));
    // Never on the file the window writes over at every close.
    QVERIFY(dialogs_->calls.back().text != standard_file());
    QVERIFY(dialogs_->calls.back().text.endsWith("/settings.json"));
    QCOMPARE(dialogs_->last_filter, QString("JSON (*.json)"));
    QTest::mouseClick(row->btn_load_settings, Qt::LeftButton);
    QCOMPARE(dialogs_->calls.back().title, QString("Load settings"));
    QCOMPARE(dialogs_->calls.back().text, QString::fromStdString(paths::user_data_dir().string()));
    QCOMPARE(dialogs_->last_filter, QString("JSON (*.json);;All files (*)"));
    QCOMPARE(dialogs_->calls.size(), size_t(2));
    QVERIFY(!QFile::exists(standard_file()));
    QCOMPARE(w_->status_msg->text(), QString("Ready."));
  }

  void a_file_changes_only_its_keys() {
    struct Case {
      const char* name;
      QByteArray json;
    };
    const Case cases[] = {
        {"no-version.json", R"({"paneling": {"height_cm": 60}})"},
        {"version-2.json", R"({"version": 2, "paneling": {"height_cm": 60}})"},
        {"version-1.json", R"({"version": 1, "paneling": {"height_cm": 60}, "extra": {"x": 1}})"},
    };
    for (const Case& c : cases) {
      init();
      w_->load_image_path(test::testdata("coffee.png"));  // 600 x 400: width follows
      QVERIFY(test::wait_idle(*w_));
      // A paper other than A4 chosen: a file that does not name one keeps it.
      QComboBox* paper = w_->paneling->cmb_paper;
      paper->setCurrentIndex(paper->findData(QStringLiteral("letter")));
      QCOMPARE(w_->collect_settings().paneling.paper, std::string("letter"));
      const QString layout_before = w_->paneling->lbl_layout_info->text();
      Settings expected = w_->collect_settings();
      expected.paneling.height_cm = 60.0;

      load(file_with(c.name, c.json));
      if (c.json.contains("extra")) {
        // The open dialog, then a word on the section the window does not know.
        QVERIFY2(dialogs_->calls.size() == 2, c.name);
        QCOMPARE(dialogs_->calls.back().kind, QString("warning"));
        QVERIFY(dialogs_->calls.back().text.contains("\"extra\": unknown section, ignored"));
      } else {
        QVERIFY2(dialogs_->calls.size() == 1, c.name);  // the open dialog only
      }
      QCOMPARE(text_of(w_->collect_settings()), text_of(expected));
      QCOMPARE(w_->paneling->spn_height->value(), 60.0);
      QCOMPARE(w_->paneling->spn_width->value(), 90.0);
      QVERIFY(w_->paneling->lbl_layout_info->text() != layout_before);
      QVERIFY(
          w_->paneling->lbl_layout_info->text().endsWith(QString::fromUtf8("90.0\u00d760.0 cm")));
      // No line-art parameter changed, but the smallest mark is measured on
      // the canvas: the new size schedules one run, none has started yet.
      QVERIFY(w_->line_art->debounce_timer()->isActive());
      QVERIFY(!w_->line_art->runner()->busy());
      QCOMPARE(w_->status_msg->text(),
               QStringLiteral("Settings loaded: ") + files_.filePath(c.name));
      cleanup();
    }
  }

  void values_are_clamped_as_the_controls_do() {
    struct Case {
      QByteArray json;
      // Edits a copy of the settings the window had before the load. An empty function means that
      // the file's value is dropped and the control stays as it was.
      std::function<void(Settings&)> expect;
    };
    // Two rules appear here. A number out of range goes to the nearest limit, so a margin of 76.2
    // mm ends at 30. A value with no nearest one, such as the orientation "sideways", the mode
    // "Edges" in the wrong case or an unknown palette, is ignored.
    const Case cases[] = {
        {R"({"color": {"n_colors": 40}})", [](Settings& s) { s.color.n_colors = 16; }},
        {R"({"pipeline": {"threshold": 300}})", [](Settings& s) { s.pipeline.threshold = 255; }},
        {R"({"pipeline": {"blur": 4.9, "alphamax": 7}})",
         [](Settings& s) {
           // A fraction for a whole-number setting is cut off, not rounded: 4.9 becomes 4. The
           // alphamax of 7 goes to its upper limit.
           s.pipeline.blur = 4;
           s.pipeline.alphamax = 1.34;
         }},
        {R"({"paneling": {"grid_color_rgb": [1, 2]}})", [](Settings&) {}},
        {R"({"paneling": {"grid_color_rgb": [1, 2, "3"]}})", [](Settings&) {}},
        {R"({"paneling": {"grid_color_rgb": [-5, 300, 7.9]}})",
         [](Settings& s) {
           // Each channel is limited to 0 to 255 and loses its fraction, so -5, 300, 7.9 become 0,
           // 255, 7. A list that is too short or holds a text is refused as a whole, as the two
           // cases above show.
           s.paneling.grid_color_rgb = {0, 255, 7};
         }},
        {R"({"paneling": {"margin_mm": 76.2, "orientation": "sideways"}})",
         [](Settings& s) { s.paneling.margin_mm = 30.0; }},  // metric shown
        {R"({"pipeline": {"mode": "Edges"}, "color": {"palette": "no such palette"}})",
         [](Settings&) {}},
    };
    for (const Case& c : cases) {
      Settings expected = w_->collect_settings();
      c.expect(expected);
      load(file_with("clamp.json", c.json));
      // Each file has a value the window could not take as written, and says so.
      QVERIFY2(dialogs_->calls.size() == 2, c.json.constData());
      QCOMPARE(dialogs_->calls.back().kind, QString("warning"));
      QCOMPARE(dialogs_->calls.back().title, QString("Load settings"));
      QVERIFY2(text_of(w_->collect_settings()) == text_of(expected), c.json.constData());
      cleanup();
      // Opens a new window for the next case, so a value limited in one case cannot hide a failure
      // in another.
      init();
    }
  }

  void tones_travel_with_the_settings() {
    w_->sld_outline_grey->setValue(90);
    w_->sld_zone_grey->setValue(150);
    const QString saved = files_.filePath("tones.json");
    save(saved);
    const auto d = nlohmann::json::parse(slurp(saved).toStdString());
    QCOMPARE(d["look"]["outline_tone"].get<int>(), 90);
    QCOMPARE(d["look"]["zone_tone"].get<int>(), 150);
    // Moved away from the saved 90, so the last load has to bring it back, and the partial file in
    // between can be seen to leave it at 0.
    w_->sld_outline_grey->setValue(0);
    load(file_with("zone-only.json", R"({"look": {"zone_tone": 20}})"));
    QCOMPARE(w_->sld_zone_grey->value(), 20);
    QCOMPARE(w_->sld_outline_grey->value(), 0);  // not in the file: as it was
    load(saved);
    QCOMPARE(w_->sld_outline_grey->value(), 90);
    QCOMPARE(w_->sld_zone_grey->value(), 150);
  }

  void imperial_lengths_are_taken_in_inches() {
    // Switched before loading, because the limits of the units shown apply: 76.2 mm of overlap
    // fits the inch control as 3.000 in.
    w_->paneling->set_imperial(true);
    load(file_with("lengths.json", R"({"paneling": {"height_cm": 170, "margin_mm": 5,
                                                     "overlap_mm": 76.2,
                                                     "grid_spacing_mm": 100}})"));
    // Each control rounds to its own decimals: 170 / 2.54 = 66.929 shows as 66.93, 5 / 25.4 =
    // 0.1969 as 0.197, and 100 / 25.4 = 3.937 as 3.94.
    QCOMPARE(w_->paneling->spn_height->text(), QString("66.93 in"));
    QCOMPARE(w_->paneling->spn_margin->text(), QString("0.197 in"));
    QCOMPARE(w_->paneling->spn_overlap->text(), QString("3.000 in"));  // past the mm control's 50
    QCOMPARE(w_->paneling->spn_grid_size->text(), QString("3.94 in"));

    const QString saved = files_.filePath("imperial.json");
    save(saved);
    QCOMPARE(w_->status_msg->text(), QStringLiteral("Settings saved: ") + saved);
    const auto d = nlohmann::json::parse(slurp(saved).toStdString());
    // What is saved is the rounded inch value turned back into metric, not the number that was
    // loaded: 66.93 x 2.54 = 170.0022, 0.197 x 25.4 = 5.0038 and 3.94 x 25.4 = 100.076.
    QVERIFY(std::abs(d["paneling"]["height_cm"].get<double>() - 170.0022) < 1e-9);
    QVERIFY(std::abs(d["paneling"]["margin_mm"].get<double>() - 5.0038) < 1e-9);
    QVERIFY(std::abs(d["paneling"]["overlap_mm"].get<double>() - 76.2) < 1e-9);
    QVERIFY(std::abs(d["paneling"]["grid_spacing_mm"].get<double>() - 100.076) < 1e-9);
    QCOMPARE(QByteArray::fromStdString(format_settings(w_->collect_settings())), slurp(saved));

    // Loaded back with inches shown, nothing moves.
    const std::string before = text_of(w_->collect_settings());
    load(saved);
    QCOMPARE(text_of(w_->collect_settings()), before);
    // One entry each for the load, the save and the second load, so none of them raised a message,
    // not even for the long overlap.
    QCOMPARE(dialogs_->calls.size(), size_t(3));
  }

  void a_refused_file_changes_nothing() {
    struct Case {
      const char* name;
      QByteArray json;
      const char* message;  // contained in the box's text
    };
    // In the first three files a good value or an earlier section comes with the bad one, such as
    // a threshold of 10 before the text in n_colors. It must not be applied either: a file is
    // taken as a whole or not at all.
    const Case cases[] = {
        {"kind.json", R"({"pipeline": {"threshold": 10}, "color": {"n_colors": "many"}})",
         "\"color.n_colors\" must be a number, not text"},
        {"section.json", R"({"pipeline": {"blur": 1}, "paneling": [1, 2]})",
         "\"paneling\" must be an object"},
        {"bool.json", R"({"paneling": {"height_cm": 99, "marks": "yes"}})",
         "\"paneling.marks\" must be true or false"},
        {"top.json", R"([{"pipeline": {"blur": 1}}])", "settings must be a JSON object"},
        {"broken.json", R"({"pipeline": {"blur": 1})", "invalid JSON"},
        {"empty.json", "", "invalid JSON"},
    };
    // With a picture loaded, a threshold or blur that slipped in from a refused file could
    // schedule a new run, which the timer check in the loop would show.
    w_->load_image_path(test::testdata("coffee.png"));
    QVERIFY(test::wait_idle(*w_));
    const std::string before = text_of(w_->collect_settings());
    for (const Case& c : cases) {
      // Emptied for each case so that the positions are fixed: entry 0 is the open dialog and
      // entry 1 the error box.
      dialogs_->calls.clear();
      load(file_with(c.name, c.json));
      QCOMPARE(dialogs_->calls.size(), size_t(2));
      QCOMPARE(dialogs_->calls[1].kind, QString("critical"));
      QCOMPARE(dialogs_->calls[1].title, QString("Error"));
      QVERIFY2(dialogs_->calls[1].text.startsWith("Load failed:\n"), c.name);
      QVERIFY2(dialogs_->calls[1].text.contains(QString::fromUtf8(c.message)),
               qPrintable(dialogs_->calls[1].text));
      QCOMPARE(text_of(w_->collect_settings()), before);
      QVERIFY(!w_->line_art->debounce_timer()->isActive());
    }

    // Not a file at all, or none there.
    const QString missing = files_.filePath("gone.json");
    // A folder and a path with nothing there fail before any JSON is parsed, so the message gives
    // the path and the reason for the failed read.
    const struct {
      QString path;
      const char* reason;
    } odd[] = {{files_.path(), "not a regular file"}, {missing, "No such file or directory"}};
    for (const auto& o : odd) {
      dialogs_->calls.clear();
      load(o.path);
      QCOMPARE(dialogs_->calls.size(), size_t(2));
      QCOMPARE(dialogs_->calls[1].text,
               QStringLiteral("Load failed:\ncannot read %1: %2").arg(o.path, o.reason));
    }
    QCOMPARE(text_of(w_->collect_settings()), before);
  }

  void a_failed_save_keeps_the_old_file() {
    QTemporaryDir dir;
    const QString target = dir.filePath("kept.json");
    spit(target, "old settings\n");
    w_->tints->spn_n_colors->setValue(3);
    // The save is made to fail at three different stages, up to the final rename. At each of them
    // the old file must still be complete under its own name.
    const WriteStep steps[] = {WriteStep::Write, WriteStep::Sync, WriteStep::Rename};
    for (WriteStep step : steps) {
      dialogs_->calls.clear();
      inject_write_fault(step, 1, ENOSPC);
      save(target);
      // Cleared before the checks, because a failing check returns from the test and would leave
      // the fault active for the tests that follow.
      clear_write_fault();
      QCOMPARE(dialogs_->calls.size(), size_t(2));
      QCOMPARE(dialogs_->calls[1].title, QString("Error"));
      QVERIFY(dialogs_->calls[1].text.startsWith("Save failed:\ncannot write " + target));
      QVERIFY2(dialogs_->calls[1].text.endsWith("No space left on device"),
               qPrintable(dialogs_->calls[1].text));
      QCOMPARE(slurp(target), QByteArray("old settings\n"));
      // Hidden files are listed too, so a temporary file left behind by the failed save is found
      // even if its name starts with a dot.
      QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.json"});
    }
    // A folder is refused before anything is written.
    dialogs_->calls.clear();
    save(dir.path());
    QCOMPARE(dialogs_->calls.size(), size_t(2));
    QVERIFY(dialogs_->calls[1].text.startsWith("Save failed:\n"));
    QVERIFY(dialogs_->calls[1].text.contains("is a folder"));
    // The status line still has its first text, so none of the failed saves was announced as done.
    QCOMPARE(w_->status_msg->text(), QString("Ready."));
  }

  void a_stored_user_palette_is_restored() {
    Palette mine;
    mine.name = "Studio reds";
    mine.paints = {{"Rosso", "", "", {200, 10, 10}}, {"Blu", "", "", {10, 10, 200}}};
    const fs::path file = paths::palette_dir() / "studio_reds.json";
    // init has already opened a window by now, and its list was built without this palette; hence
    // the second window below.
    mine.save(file);
    open_window();  // the drop-down lists the stored palettes when it is built
    QComboBox* cmb = w_->tints->cmb_palette;
    const int entry = cmb->findData(QString::fromStdString(file.string()));
    // findData gives -1 when nothing matches. Asking for more than 0 also rules out the first
    // entry, so the load below has to move the selection.
    QVERIFY(entry > 0);
    // The settings name a palette by its text in the drop-down, so the test takes that text from
    // the window and does not assume it equals the palette's name.
    const QString caption = cmb->itemText(entry);

    load(file_with("mine.json",
                   QStringLiteral(R"({"color": {"palette": "%1"}})").arg(caption).toUtf8()));
    QCOMPARE(cmb->currentIndex(), entry);
    QVERIFY(w_->colors->palette().name == "Studio reds");
    QCOMPARE(w_->tints->btn_palette_delete->isEnabled(), true);

    // Closed and opened again: still that palette.
    w_->close();
    open_window();
    QCOMPARE(w_->tints->cmb_palette->currentText(), caption);
    // The caption alone could be right while other colours were in use; the two paints show that
    // the stored palette itself was loaded.
    QCOMPARE(w_->colors->palette().paints.size(), size_t(2));
    // The palette folder is shared by the whole run, so the file would otherwise turn up in the
    // lists of later windows.
    fs::remove(file);
  }

  void closing_and_opening_again_restores_every_control() {
    const Settings wanted = everything_changed();
    w_->apply_settings(wanted);
    QCOMPARE(text_of(w_->collect_settings()), text_of(wanted));
    w_->close();
    // The file is the collected settings, byte for byte.
    QCOMPARE(slurp(standard_file()), QByteArray::fromStdString(format_settings(wanted)));

    open_window();
    QCOMPARE(text_of(w_->collect_settings()), text_of(wanted));
    QVERIFY(!w_->paneling->is_imperial());
    QCOMPARE(w_->paneling->cmb_units->currentIndex(), 0);
    QVERIFY(w_->paneling->spn_grid_size->isEnabled());      // the grid switch acted
    QVERIFY(!w_->tints->chk_allow_modulator->isEnabled());  // mixes off: no modulator
    QVERIFY(w_->tints->spn_n_colors->isEnabled());          // tints on

    // A broken standard file leaves the initial values, and is said.
    spit(standard_file(), R"({"color": {"n_colors": 3}, "pipeline": {"blur": "x"}})");
    open_window();
    QCOMPARE(text_of(w_->collect_settings()), text_of(Settings{}));
    QTRY_COMPARE(dialogs_->calls.size(), size_t(1));
    QVERIFY(dialogs_->calls.back().text.contains("\"pipeline.blur\" must be a number"));
  }

  void auto_reprocess_off_runs_once_after_loading() {
    w_->load_image_path(test::testdata("coffee.png"));
    QVERIFY(test::wait_idle(*w_));
    // Attached once the window is idle, so the run caused by loading the picture is not counted.
    QSignalSpy started(w_.get(), &MainWindow::pipeline_started);
    load(file_with("manual.json", R"({"pipeline": {"autorun": false, "threshold": 40}})"));
    // With automatic runs off, the new threshold would otherwise not reach the drawing. The count
    // is read right after the load, so the run must have started within it and not after a delay.
    QCOMPARE(started.count(), 1);
    QVERIFY(!w_->outline->chk_autorun->isChecked());
    // Lets the run finish before cleanup destroys the window.
    QVERIFY(test::wait_idle(*w_));
  }

  void tessaro_cli_reads_what_the_window_wrote() {
#ifndef TESSARO_CLI
    QSKIP("tessaro-cli is not built");
#else
    // Inches shown and lengths the metric controls could not hold: the CLI
    // must still lay out the sheets exactly as the window did.
    w_->load_image_path(test::testdata("coffee.png"));
    QVERIFY(test::wait_idle(*w_));
    w_->paneling->set_imperial(true);
    w_->paneling->spn_height->setValue(11.5);
    w_->paneling->spn_margin->setValue(2.2);  // 55.88 mm
    w_->paneling->spn_overlap->setValue(0.1);
    QVERIFY(w_->paneling->layout().has_value());
    const PanelLayout window_layout = *w_->paneling->layout();
    const Settings shown = w_->collect_settings();
    w_->close();

    const Settings read_back =
        read_settings_file(paths::settings_path(), Settings{}, nullptr, LengthReading::as_saved);
    QCOMPARE(text_of(read_back), text_of(shown));

    const QString pdf = files_.filePath("guide.pdf");
    QProcess cli;
    cli.start(QString::fromUtf8(TESSARO_CLI),
              {test::testdata("coffee.png"), "--pdf", pdf, "--quiet"});
    QVERIFY(cli.waitForFinished(-1));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    QProcess info;
    info.start("pdfinfo", {pdf});
    QVERIFY(info.waitForFinished(-1));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(out.contains(QRegularExpression(
                 QStringLiteral("Pages:\\s+%1\\n").arg(1 + window_layout.n_sheets()))),
             qPrintable(out));
#endif
  }
};

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
