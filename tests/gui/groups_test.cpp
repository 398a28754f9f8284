// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar groups' one contract: values() reads the group's part of the
// settings, set_values() sets it as a user would, and changed() says when a
// value changes, and only then.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

#include "gui/gui_test_util.h"
#include "tessaro/core/settings.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/groups/tints_group.h"

using namespace tessaro;

namespace {

// Settings differing from the initial ones in every value the groups hold
// (the palette stays: its drop-down is filled by the window).
Settings every_value_changed() {
  Settings s;
  s.pipeline.mode = "combined";
  s.pipeline.threshold = 90;
  s.pipeline.auto_threshold = !s.pipeline.auto_threshold;
  s.pipeline.blur = 3;
  s.pipeline.canny_low = 40;
  s.pipeline.canny_high = 160;
  s.pipeline.invert = !s.pipeline.invert;
  s.pipeline.turdsize = 7;
  s.pipeline.alphamax = 0.5;
  s.pipeline.opttolerance = 0.4;
  s.solid_as_outline_mm = 1.5;
  s.autorun = !s.autorun;
  s.paneling.height_cm = 123.0;
  s.paneling.orientation = s.paneling.orientation == "portrait" ? "landscape" : "portrait";
  s.paneling.paper = "a3";
  s.paneling.margin_mm = 7.0;
  s.paneling.overlap_mm = 9.0;
  s.paneling.marks = !s.paneling.marks;
  s.paneling.grid_enabled = !s.paneling.grid_enabled;
  s.paneling.grid_spacing_mm = 50.0;
  s.paneling.grid_color_rgb = {10, 200, 30};
  s.paneling.map_page = !s.paneling.map_page;
  s.color.enable = !s.color.enable;
  s.color.n_colors = 9;
  s.color.min_area_px = 321;
  s.color.min_region_mm = 6.5;
  s.color.allow_mix = !s.color.allow_mix;
  s.color.allow_modulator = !s.color.allow_modulator;
  s.color.pdf_numbers = !s.color.pdf_numbers;
  s.color.pdf_legend = !s.color.pdf_legend;
  s.color.pdf_preview = !s.color.pdf_preview;
  return s;
}

}  // namespace

class GroupsTest : public QObject {
  Q_OBJECT

 private slots:
  void set_values_then_values_round_trips_and_says_changed_only_on_change() {
    test::FakeDialogs dialogs;
    OutlineGroup outline;
    // Locals are destroyed in reverse order, so the dialogs handed to this group outlive it.
    PanelingGroup paneling(dialogs);
    QWidget tints_box;
    TintsGroup tints(new QFormLayout(&tints_box));
    // The spies connect before the first set_values(), otherwise its signals would go uncounted.
    QSignalSpy outline_changed(&outline, &OutlineGroup::changed);
    QSignalSpy paneling_changed(&paneling, &PanelingGroup::changed);
    QSignalSpy tints_changed(&tints, &TintsGroup::changed);

    Settings want = every_value_changed();
    // The comparison below covers the palette too, so the expected value is the one the fresh
    // group already holds.
    want.color.palette = tints.values().palette;
    outline.set_values({want.pipeline, want.solid_as_outline_mm, want.autorun});
    paneling.set_values(want.paneling);
    tints.set_values(want.color);
    // Starts from the defaults, so a value that a group drops on the way shows up as a difference
    // from want.
    Settings got;
    const OutlineSettings o = outline.values();
    got.pipeline = o.pipeline;
    got.solid_as_outline_mm = o.solid_as_outline_mm;
    got.autorun = o.autorun;
    got.paneling = paneling.values();
    got.color = tints.values();
    QCOMPARE(format_settings(got), format_settings(want));
    // At least one signal is required here, not an exact number, since one set_values() call
    // changes many values.
    QVERIFY(outline_changed.count() > 0);
    QVERIFY(paneling_changed.count() > 0);
    QVERIFY(tints_changed.count() > 0);

    // The same values again change nothing and say nothing.
    outline_changed.clear();
    paneling_changed.clear();
    tints_changed.clear();
    outline.set_values({want.pipeline, want.solid_as_outline_mm, want.autorun});
    paneling.set_values(want.paneling);
    tints.set_values(want.color);
    QCOMPARE(outline_changed.count(), 0);
    QCOMPARE(paneling_changed.count(), 0);
    QCOMPARE(tints_changed.count(), 0);
  }

  // Which kind of change each value is: the window re-traces, redraws or
  // re-runs the tints on these.
  void each_value_says_what_it_changes() {
    OutlineGroup outline;
    QSignalSpy trace(&outline, &OutlineGroup::trace_changed);
    QSignalSpy band(&outline, &OutlineGroup::band_changed);
    QSignalSpy any(&outline, &OutlineGroup::changed);
    // A step from the current value is a real change whatever the default; setting the same number
    // again would emit nothing.
    outline.spn_turdsize->setValue(outline.spn_turdsize->value() + 1);
    QCOMPARE(trace.count(), 1);
    QCOMPARE(band.count(), 0);
    outline.spn_solid_outline->setValue(outline.spn_solid_outline->value() + 0.5);
    QCOMPARE(trace.count(), 1);
    QCOMPARE(band.count(), 1);
    outline.chk_autorun->toggle();
    QCOMPARE(trace.count(), 1);
    // The counts add up over the whole test: turdsize, solid outline and autorun make 3, while
    // trace stays at 1 from the turdsize alone.
    QCOMPARE(any.count(), 3);

    QWidget box;
    TintsGroup tints(new QFormLayout(&box));
    QSignalSpy run(&tints, &TintsGroup::run_changed);
    QSignalSpy enable(&tints, &TintsGroup::enable_toggled);
    QSignalSpy tints_any(&tints, &TintsGroup::changed);
    tints.chk_color_enable->setChecked(true);
    QCOMPARE(enable.count(), 1);
    QVERIFY(tints.spn_n_colors->isEnabled());
    tints.spn_n_colors->setValue(tints.spn_n_colors->value() + 1);
    // Counted since before the tints were enabled, so 1 also shows that the enable switch emits
    // enable_toggled but not run_changed.
    QCOMPARE(run.count(), 1);
    tints.chk_pdf_legend->toggle();  // printed, not computed
    QCOMPARE(run.count(), 1);
    // Enable, colour count and legend: one changed() each, including the legend that starts no
    // run.
    QCOMPARE(tints_any.count(), 3);
  }
};

// Supplies main() with the QApplication that the widgets above need before they can be
// constructed.
QTEST_MAIN(GroupsTest)
#include "groups_test.moc"
