// SPDX-License-Identifier: GPL-3.0-or-later
// The table of settings (controls.h) against everything that restates it: the
// settings file the window writes, the window's controls (range, decimals,
// initial value, choices, label), tessaro-cli's help and the help pages.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "gui/gui_test_util.h"
#include "tessaro/core/controls.h"
#include "tessaro/core/export/master.h"
#include "tessaro/core/palette/palette_library.h"
#include "tessaro/core/paneling.h"
#include "tessaro/core/settings.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/help/help_content.h"

using namespace tessaro;

namespace {

// Joins section and key with a dot, as in "pipeline.blur". The control map, the CLI lines and the
// help page are all searched with this form, so a change here breaks every one of those lookups.
std::string full_key(const SettingEntry& e) { return std::string(e.section) + "." + e.key(); }

// The value a key starts with, as the settings file writes it.
nlohmann::json initial_json(const SettingEntry& e) {
  if (e.number) {
    return e.number->decimals == 0 ? nlohmann::json(e.number->initial_int())
                                   : nlohmann::json(e.number->initial);
  }
  if (e.length) return e.length->metric.initial * e.length->file_per_metric;
  if (e.on_off) return e.on_off->initial;
  if (e.choice) return e.choice->initial_text();
  const std::string name = e.name;
  if (name == "grid_color_rgb" || name == "pinned") return nlohmann::json::parse(e.initial_text);
  return e.initial_text;
}

// Every number written in a help page's text.
std::vector<double> numbers_in(const std::string& html) {
  // Going through a document drops the markup first, so the 2 in an h2 tag is not taken for a
  // number the reader sees. The pattern has no sign: "10-20" gives 10 and 20, and "1.34" stays one
  // number.
  QTextDocument doc;
  doc.setHtml(QString::fromStdString(html));
  std::vector<double> out;
  static const QRegularExpression number(QStringLiteral("\\d+(\\.\\d+)?"));
  auto it = number.globalMatch(doc.toPlainText());
  while (it.hasNext()) out.push_back(it.next().captured(0).toDouble());
  return out;
}

// Compares with a small tolerance, because a number parsed from the page's text and one held in
// the table may differ in their last bits.
bool mentions(const std::vector<double>& numbers, double v) {
  for (double n : numbers) {
    if (std::abs(n - v) < 1e-9) return true;
  }
  return false;
}

}  // namespace

class SettingsSchemaTest : public QObject {
  Q_OBJECT

  QTemporaryDir home_;
  // Declared after home_, so it is destroyed first and the window is gone before its temporary
  // folder is deleted.
  std::unique_ptr<MainWindow> w_;

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    // Has to come before the window is made, because a new window reads the standard settings file
    // and would otherwise start from the user's own values.
    test::isolate_user_data(home_);
    w_ = test::make_window(std::make_shared<test::FakeDialogs>());
  }

  // The file a new window writes has the table's keys, in its order, each
  // with the table's initial value; the table's choices are the core's.
  void the_file_of_a_new_window_is_the_table() {
    // ordered_json keeps the keys as they were written. Plain json sorts them by name, and the
    // check of the order below would then mean nothing.
    const auto file = nlohmann::ordered_json::parse(format_settings(w_->collect_settings()));
    std::vector<std::string> written;
    for (auto section = file.begin(); section != file.end(); ++section) {
      // The version number describes the file and is not a setting, so the table has no entry for
      // it.
      if (section.key() == "version") continue;
      for (auto key = section->begin(); key != section->end(); ++key) {
        written.push_back(section.key() + "." + key.key());
      }
    }
    std::vector<std::string> table;
    for (const SettingEntry& e : SETTINGS) {
      table.push_back(full_key(e));
      // at() throws when the section or key is absent, so a setting missing from the file stops
      // the test here, ahead of the comparison of the two lists.
      const nlohmann::json value = file.at(e.section).at(e.key());
      QVERIFY2(
          value == initial_json(e),
          (full_key(e) + ": window " + value.dump() + ", table " + initial_json(e).dump()).c_str());
    }
    // The loop above looks up only what the table names. Comparing the lists also finds a key that
    // the file has and the table lacks, and keys in another order.
    QCOMPARE(written, table);

    // The counts are compared first because a failed QCOMPARE leaves the function, which keeps the
    // loop from indexing past the end of PAPERS.
    QCOMPARE(controls::PAPER.n, int(std::size(PAPERS)));
    for (int i = 0; i < controls::PAPER.n; ++i) {
      QCOMPARE(std::string(controls::PAPER.choices[i]), std::string(PAPERS[i].key));
    }
    QCOMPARE(std::string(controls::DEFAULT_PALETTE), std::string(BUILTIN_DISPLAY_NAMES[0]));
    const std::array<int, 3> grid{DEFAULT_GRID_RGB[0], DEFAULT_GRID_RGB[1], DEFAULT_GRID_RGB[2]};
    for (const SettingEntry& e : SETTINGS) {
      if (std::string(e.name) == "grid_color_rgb") QVERIFY(initial_json(e) == grid);
    }
  }

  // Each control of the window shows its key with the table's range,
  // decimals and choices, beside the table's label.
  void the_controls_have_the_tables_ranges_and_labels() {
    const std::map<std::string, QWidget*> control{
        {"pipeline.threshold", w_->outline->sld_threshold},
        {"pipeline.blur", w_->outline->sld_blur},
        {"pipeline.canny_low", w_->outline->sld_canny_low},
        {"pipeline.canny_high", w_->outline->sld_canny_high},
        {"pipeline.turdsize", w_->outline->spn_turdsize},
        {"pipeline.alphamax", w_->outline->spn_alphamax},
        {"pipeline.opttolerance", w_->outline->spn_opttol},
        {"pipeline.solid_as_outline_mm", w_->outline->spn_solid_outline},
        {"pipeline.detail", w_->outline->sld_detail},
        {"pipeline.smallest_mark_mm", w_->outline->spn_smallest_mark},
        {"paneling.height_cm", w_->paneling->spn_height},
        {"paneling.margin_mm", w_->paneling->spn_margin},
        {"paneling.overlap_mm", w_->paneling->spn_overlap},
        {"paneling.grid_spacing_mm", w_->paneling->spn_grid_size},
        {"color.n_colors", w_->tints->spn_n_colors},
        {"color.min_area_px", w_->tints->spn_min_area},
        {"color.min_region_mm", w_->tints->spn_min_region},
        {"look.outline_tone", w_->sld_outline_grey},
        {"look.zone_tone", w_->sld_zone_grey},
        {"pipeline.mode", w_->outline->cmb_mode},
        {"paneling.orientation", w_->paneling->cmb_orient},
        {"paneling.paper", w_->paneling->cmb_paper},
        {"color.mixing", w_->tints->cmb_mixing},
        {"color.paint_ml_per_10cm2", w_->tints->spn_paint_coverage},
        {"paneling.units", w_->paneling->cmb_units},
        {"color.zone_outlines", w_->tints->cmb_zone_outlines},
    };
    QStringList shown_labels;
    for (QLabel* l : w_->findChildren<QLabel*>()) shown_labels << l->text();
    for (QAbstractButton* b : w_->findChildren<QAbstractButton*>()) shown_labels << b->text();
    for (QAction* a : w_->findChildren<QAction*>()) shown_labels << a->text();

    for (const SettingEntry& e : SETTINGS) {
      const QByteArray key = QByteArray::fromStdString(full_key(e));
      const QString label = QString::fromUtf8(e.label);
      QVERIFY2(std::any_of(shown_labels.begin(), shown_labels.end(),
                           [&](const QString& t) { return t.startsWith(label); }),
               key + " has no control labelled " + label.toUtf8());
      const ControlSpec* spec = e.number ? e.number : e.length ? &e.length->metric : nullptr;
      const auto it = control.find(full_key(e));
      if (spec) {
        QVERIFY2(it != control.end(), key);
        QWidget* c = it->second;
        if (auto* slider = qobject_cast<QSlider*>(c)) {
          QCOMPARE(slider->minimum(), spec->lo_int());
          QCOMPARE(slider->maximum(), spec->hi_int());
          QCOMPARE(spec->decimals, 0);
        } else if (auto* spin = qobject_cast<QSpinBox*>(c)) {
          QCOMPARE(spin->minimum(), spec->lo_int());
          QCOMPARE(spin->maximum(), spec->hi_int());
          QCOMPARE(spec->decimals, 0);
        } else {
          auto* dspin = qobject_cast<QDoubleSpinBox*>(c);
          QVERIFY2(dspin, key);
          QCOMPARE(dspin->minimum(), spec->lo);
          QCOMPARE(dspin->maximum(), spec->hi);
          QCOMPARE(dspin->decimals(), spec->decimals);
        }
      } else if (e.choice) {
        QVERIFY2(it != control.end(), key);
        auto* combo = qobject_cast<QComboBox*>(it->second);
        QCOMPARE(combo->count(), e.choice->n);
        for (int i = 0; i < e.choice->n; ++i) {
          // The paper drop-down shows names and keeps the keys as data.
          const QString stored =
              combo->itemData(i).isValid() ? combo->itemData(i).toString() : combo->itemText(i);
          QCOMPARE(stored, QString::fromUtf8(e.choice->choices[i]));
        }
      }
    }
  }

  // tessaro-cli's help lists every key as the table has it.
  void the_cli_help_lists_every_key() {
#ifndef TESSARO_CLI
    QSKIP("tessaro-cli is not built");
#else
    QProcess cli;
    cli.start(QString::fromUtf8(TESSARO_CLI), {"--help"});
    // -1 waits without a time limit, so a slow machine does not fail the test.
    QVERIFY(cli.waitForFinished(-1));
    QCOMPARE(cli.exitCode(), 0);
    const std::string help = cli.readAllStandardOutput().toStdString();
    const std::vector<std::string> lines = settings_reference_lines();
    QCOMPARE(lines.size(), std::size(SETTINGS));
    for (size_t i = 0; i < lines.size(); ++i) {
      // rfind from position 0 tests for a prefix. The added space ends the key, so a longer key
      // that begins with the same letters does not pass.
      QVERIFY2(lines[i].rfind(full_key(SETTINGS[i]) + " ", 0) == 0, lines[i].c_str());
      // The line breaks and the two-space indent are part of the search, so the line must stand
      // whole in the help, neither wrapped nor continued.
      QVERIFY2(help.find("\n  " + lines[i] + "\n") != std::string::npos, lines[i].c_str());
    }
#endif
  }

  // The help: the settings page lists every key, every key's topic exists,
  // and the topic of a number states its range and initial value.
  void the_help_pages_agree() {
    const std::string& page = TOPICS.at("ctrl_settings").html;
    std::string missing;
    for (const SettingEntry& e : SETTINGS) {
      // The code tags close the key on both sides, so a key that is only part of a longer one is
      // not counted as listed.
      QVERIFY2(page.find("<code>" + full_key(e) + "</code>") != std::string::npos,
               full_key(e).c_str());
      QVERIFY2(TOPICS.count(e.topic), e.topic);
      const ControlSpec* spec = e.number ? e.number : e.length ? &e.length->metric : nullptr;
      if (!spec) continue;
      const std::vector<double> said = numbers_in(TOPICS.at(e.topic).html);
      // Gaps are gathered in one string and reported after the loop, so a single run names every
      // number the pages leave out. A value may stand anywhere in the topic's text.
      for (double v : {spec->lo, spec->hi, spec->initial}) {
        if (!mentions(said, v)) {
          missing += "\n" + full_key(e) + ": " + e.topic + " does not say " + std::to_string(v);
        }
      }
    }
    QVERIFY2(missing.empty(), missing.c_str());
  }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// below it.
QTEST_MAIN(SettingsSchemaTest)
#include "settings_schema_test.moc"
