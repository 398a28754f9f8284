// SPDX-License-Identifier: GPL-3.0-or-later
// Group "3. A4 paneling": coupling of width and height, units, the layout
// summary, the reference grid controls and the grid on the outline preview.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsRectItem>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <opencv2/core.hpp>

#include "gui/gui_test_util.h"
#include "tessaro/core/export/master.h"
#include "tessaro/core/render.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/views/grid_overlay_view.h"
#include "tessaro/gui/views/zoom_view.h"

using namespace tessaro;

namespace {

// The text includes the suffix and the displayed decimals, so a comparison checks unit and
// rounding along with the number.
QString spin_text(const QDoubleSpinBox* spin) { return spin->text(); }

}  // namespace

class PanelingTest : public QObject {
  Q_OBJECT

  QTemporaryDir config_;
  std::shared_ptr<test::FakeDialogs> dialogs_;
  std::unique_ptr<PanelingGroup> g_;

 private slots:
  void initTestCase() { test::isolate_user_data(config_); }

  void init() {
    // The group is built on a reference to these dialogs, so they must exist first and outlive it.
    dialogs_ = std::make_shared<test::FakeDialogs>();
    g_ = std::make_unique<PanelingGroup>(*dialogs_);
  }

  // The group goes before the next init() replaces the dialogs it refers to.
  void cleanup() { g_.reset(); }

  void initial_state() {
    QCOMPARE(g_->title(), QString("3. A4 paneling"));
    QCOMPARE(g_->cmb_units->currentText(), QString("Metric (cm / mm)"));
    QCOMPARE(spin_text(g_->spn_width), QString("170.00 cm"));
    QCOMPARE(spin_text(g_->spn_height), QString("170.00 cm"));
    QCOMPARE(spin_text(g_->spn_margin), QString("5.00 mm"));
    QCOMPARE(spin_text(g_->spn_overlap), QString("12.00 mm"));
    QCOMPARE(spin_text(g_->spn_grid_size), QString("10.0 cm"));
    QCOMPARE(g_->spn_height->minimum(), 5.0);
    QCOMPARE(g_->spn_height->maximum(), 600.0);
    QCOMPARE(g_->spn_overlap->maximum(), 50.0);
    QVERIFY(g_->chk_marks->isChecked());
    QVERIFY(!g_->chk_grid->isChecked());
    QVERIFY(!g_->spn_grid_size->isEnabled());
    QVERIFY(!g_->btn_grid_color->isEnabled());
    QCOMPARE(g_->btn_grid_color->width(), 34);
    QCOMPARE(g_->btn_grid_color->styleSheet(),
             QString("QPushButton { background-color: rgb(200,60,60); border: 1px solid #888; }"));
    QCOMPARE(g_->lbl_layout_info->text(), QString::fromUtf8("Grid: \u2014"));
    const PanelingSettings defaults;
    // With nothing edited, reading the controls back must give the default settings, so the
    // displayed defaults lose nothing to rounding.
    const PanelingSettings v = g_->values();
    QCOMPARE(v.height_cm, defaults.height_cm);
    QCOMPARE(v.margin_mm, defaults.margin_mm);
    QCOMPARE(v.overlap_mm, defaults.overlap_mm);
    QCOMPARE(v.grid_spacing_mm, defaults.grid_spacing_mm);
  }

  void width_and_height_follow_the_crop() {
    // Without an image the two sizes are independent and nothing is computed.
    QSignalSpy updated(g_.get(), &PanelingGroup::layout_updated);
    g_->spn_width->setValue(100.0);
    QCOMPARE(spin_text(g_->spn_height), QString("170.00 cm"));
    g_->spn_height->setValue(150.0);
    QCOMPARE(spin_text(g_->spn_width), QString("100.00 cm"));
    QCOMPARE(g_->lbl_layout_info->text(), QString::fromUtf8("Grid: \u2014"));
    QCOMPARE(updated.count(), 0);
    QVERIFY(!g_->layout());

    g_->set_crop_size(QSize(3000, 4000));
    QSignalSpy height_changes(g_->spn_height, &QDoubleSpinBox::valueChanged);
    QSignalSpy width_changes(g_->spn_width, &QDoubleSpinBox::valueChanged);
    g_->spn_height->setValue(170.0);
    QCOMPARE(spin_text(g_->spn_width), QString("127.50 cm"));
    QCOMPARE(width_changes.count(), 0);  // set silently: no re-entry
    QCOMPARE(g_->lbl_layout_info->text(),
             QString::fromUtf8("Grid: 7\u00d77 = 49 sheets  \u00b7  subject 127.5\u00d7170.0 cm"));

    g_->set_crop_size(QSize(4000, 3000));
    height_changes.clear();
    g_->spn_width->setValue(100.0);
    QCOMPARE(spin_text(g_->spn_height), QString("75.00 cm"));
    QCOMPARE(height_changes.count(), 0);
    QCOMPARE(g_->layout()->target_h_mm, 750.0);

    // The width box shows the true width beyond 600 cm too, as the summary
    // and the preview scale do.
    g_->set_crop_size(QSize(2000, 1000));
    g_->spn_height->setValue(400.0);
    QCOMPARE(spin_text(g_->spn_width), QString("800.00 cm"));
    QVERIFY(g_->lbl_layout_info->text().contains(QString::fromUtf8("subject 800.0\u00d7400.0 cm")));
    QCOMPARE(g_->subject_width_mm(), 8000.0);
    QCOMPARE(g_->preview_px_per_mm(1600), 0.2);

    g_->set_crop_size(QSize(5000, 1000));
    g_->spn_height->setValue(600.0);
    QCOMPARE(
        g_->lbl_layout_info->text(),
        QString::fromUtf8("Grid: error \u2014 too many sheets (3520); reduce the subject size"));
    QVERIFY(!g_->layout());
  }

  void units_switch_converts_every_length() {
    // A square crop keeps width and height equal, so both must show the same converted number.
    g_->set_crop_size(QSize(1000, 1000));
    QSignalSpy grid(g_.get(), &PanelingGroup::grid_changed);
    g_->cmb_units->setCurrentIndex(1);
    QVERIFY(g_->is_imperial());
    // 170 / 2.54 is 66.929, shown with two decimals; the margin, 5 / 25.4 = 0.19685, has three.
    QCOMPARE(spin_text(g_->spn_height), QString("66.93 in"));
    QCOMPARE(spin_text(g_->spn_width), QString("66.93 in"));
    QCOMPARE(spin_text(g_->spn_margin), QString("0.197 in"));
    QCOMPARE(spin_text(g_->spn_overlap), QString("0.472 in"));
    QCOMPARE(spin_text(g_->spn_grid_size), QString("3.94 in"));
    // The limits are not exact conversions: 600 cm would be 236.2 in.
    QCOMPARE(g_->spn_height->maximum(), 240.0);
    QCOMPARE(g_->spn_margin->singleStep(), 0.05);
    QCOMPARE(g_->spn_grid_size->minimum(), 0.2);
    QCOMPARE(grid.count(), 1);  // the outline preview is redrawn
    // The displayed inches are what counts from here on, so the spacing is 100.076 mm and no
    // longer exactly 100.
    QCOMPARE(g_->grid_spacing_mm(), 3.94 * 25.4);
    QCOMPARE(g_->height_cm(), 66.93 * 2.54);
    // The layout is computed in millimetres whatever is shown.
    QCOMPARE(g_->layout()->margin_mm, 0.197 * 25.4);

    g_->cmb_units->setCurrentIndex(0);
    QCOMPARE(spin_text(g_->spn_height), QString("170.00 cm"));
    QCOMPARE(spin_text(g_->spn_margin), QString("5.00 mm"));
    // The switch there and back is not lossless: 12 mm was shown as 0.472 in, and 0.472 * 25.4 =
    // 11.9888. The other lengths happen to round back to where they began.
    QCOMPARE(spin_text(g_->spn_overlap), QString("11.99 mm"));
    QCOMPARE(spin_text(g_->spn_grid_size), QString("10.0 cm"));

    // 5 cm is 1.97 in, clamped to 2.00 in, which is 5.08 cm.
    g_->spn_height->setValue(5.0);
    g_->cmb_units->setCurrentIndex(1);
    QCOMPARE(spin_text(g_->spn_height), QString("2.00 in"));
    g_->cmb_units->setCurrentIndex(0);
    QCOMPARE(spin_text(g_->spn_height), QString("5.08 cm"));

    // No room: a margin of 3 in leaves 57.6 mm, which an overlap of 57.6 mm fills.
    g_->cmb_units->setCurrentIndex(1);
    g_->spn_margin->setValue(3.0);
    g_->spn_overlap->setValue(2.267);  // 57.58 mm
    QVERIFY(g_->layout());
    // One column is enough because the subject is still 2 in wide, or 50.8 mm, and fits the 57.6
    // mm window whole. A wider subject would need steps of less than 0.02 mm.
    QCOMPARE(g_->layout()->cols, 1);
    g_->spn_overlap->setValue(2.268);  // 57.6072 mm
    QCOMPARE(g_->lbl_layout_info->text(),
             QString::fromUtf8("Grid: error \u2014 margin/overlap leave no room on sheet"));
    QVERIFY(!g_->layout());

    // Choosing the system already shown changes nothing.
    g_->spn_height->setValue(66.93);
    const QString before = spin_text(g_->spn_height);
    // A second conversion of a value already in inches would turn 66.93 into 26.35.
    g_->set_imperial(true);
    QCOMPARE(spin_text(g_->spn_height), before);
  }

  void values_round_trip_in_both_units() {
    PanelingSettings s;
    s.height_cm = 60.0;
    s.orientation = "landscape";
    s.margin_mm = 5.0;
    s.overlap_mm = 20.0;
    s.marks = false;
    s.grid_enabled = true;
    s.grid_spacing_mm = 100.0;
    s.grid_color_rgb = {1, 2, 3};
    g_->set_values(s);
    PanelingSettings v = g_->values();
    QCOMPARE(v.height_cm, 60.0);
    QCOMPARE(v.orientation, std::string("landscape"));
    QCOMPARE(v.overlap_mm, 20.0);
    QVERIFY(!v.marks);
    QVERIFY(v.grid_enabled);
    QVERIFY(g_->spn_grid_size->isEnabled());
    QCOMPARE(v.grid_color_rgb, (std::array<int, 3>{1, 2, 3}));
    QVERIFY(g_->btn_grid_color->styleSheet().contains("rgb(1,2,3)"));

    // Shown in inches, stored in canonical units rounded as the controls show them.
    g_->set_imperial(true);
    s.units = "imperial";
    s.height_cm = 170.0;
    s.orientation = "sideways";  // unknown: the selection stays
    g_->set_values(s);
    QCOMPARE(spin_text(g_->spn_height), QString("66.93 in"));
    QCOMPARE(spin_text(g_->spn_margin), QString("0.197 in"));
    QCOMPARE(spin_text(g_->spn_grid_size), QString("3.94 in"));
    v = g_->values();
    QCOMPARE(v.orientation, std::string("landscape"));
    QCOMPARE(v.height_cm, 66.93 * 2.54);
    QCOMPARE(v.margin_mm, 0.197 * 25.4);
    QCOMPARE(v.grid_spacing_mm, 3.94 * 25.4);
  }

  void paper_choice_round_trips_and_names_the_row() {
    QCOMPARE(g_->cmb_paper->count(), 3);
    QCOMPARE(g_->cmb_paper->currentText(), QString("A4"));
    QCOMPARE(g_->lbl_orient->text(), QString("A4 orientation"));
    QCOMPARE(g_->values().paper, std::string("a4"));
    // The layout checked further down exists only with a crop size.
    g_->set_crop_size(QSize(1000, 1000));
    // Starting from the current values means that only the paper differs in the calls that follow.
    PanelingSettings s = g_->values();
    s.paper = "letter";
    g_->set_values(s);
    QCOMPARE(g_->cmb_paper->currentText(), QString("US Letter"));
    QCOMPARE(g_->lbl_orient->text(), QString("Letter orientation"));
    QCOMPARE(g_->cmb_orient->toolTip(), QString("Letter sheet orientation"));
    QCOMPARE(g_->values().paper, std::string("letter"));
    // Letter is 11 in tall, 11 * 25.4 = 279.4 mm, so the choice has reached the layout and not
    // just the labels.
    QCOMPARE(g_->layout()->sheet_h_mm, 279.4);
    s.paper = "legal";  // unknown: the selection stays
    g_->set_values(s);
    QCOMPARE(g_->values().paper, std::string("letter"));
    s.paper = "a4";
    g_->set_values(s);
    QCOMPARE(g_->lbl_orient->text(), QString("A4 orientation"));
    QCOMPARE(g_->cmb_orient->toolTip(), QString("A4 sheet orientation"));
  }

  // In the window: the paper drop-down changes the summary and the sheets
  // drawn over the outlines.
  void window_paper_changes_summary_and_overlay() {
    auto w = test::make_window(dialogs_);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    PanelingGroup* g = w->paneling;
    w->load_image_path(test::testdata("coffee.png"));  // 255 x 170 cm
    QVERIFY(test::wait_idle(*w));
    // Overlap lines lie between neighbouring sheets: vertical is (columns - 1) * rows and
    // horizontal is (rows - 1) * columns. For 10 by 5 sheets that is 9 * 5 = 45 and 4 * 10 = 40.
    // window_w_mm is the sheet width less two 5 mm margins, such as 297 - 10 = 287.
    struct Case {
      int paper;
      int orient;
      const char* summary;
      int sheets, vertical, horizontal;
      double window_w_mm;
    };
    const Case cases[] = {
        {2, 0, "Grid: 10\u00d75 = 50 sheets", 50, 45, 40, 287.0},  // A3 portrait
        {2, 1, "Grid: 7\u00d77 = 49 sheets", 49, 42, 42, 410.0},   // A3 landscape
        {1, 1, "Grid: 10\u00d79 = 90 sheets", 90, 81, 80, 269.4},  // Letter landscape
        {1, 0, "Grid: 14\u00d77 = 98 sheets", 98, 91, 84, 205.9},  // Letter portrait
        {0, 0, "Grid: 14\u00d77 = 98 sheets", 98, 91, 84, 200.0},  // A4 portrait
    };
    // The last two cases have the same summary and the same counts; only the window width, 205.9
    // against 200 mm, tells Letter from A4. A4 portrait comes last so that it has to be switched
    // to.
    for (const Case& c : cases) {
      g->cmb_paper->setCurrentIndex(c.paper);
      g->cmb_orient->setCurrentIndex(c.orient);
      QCOMPARE(g->lbl_layout_info->text(),
               QString::fromUtf8(c.summary) +
                   QString::fromUtf8("  \u00b7  subject 255.0\u00d7170.0 cm"));
      // The overlay is rebuilt later than the controls change. Without the wait the items could
      // still belong to the previous paper.
      QVERIFY(QTest::qWaitFor([&w] { return !w->view_grid->rebuild_pending(); }));
      QCOMPARE(w->view_grid->layout()->paper, g->paper());
      QCOMPARE(w->view_grid->overlay_items().size(), c.sheets + c.vertical + c.horizontal);
      // The first sheet's rectangle is its window at the picture's scale.
      const double scale = w->view_grid->pixmap().width() / 2550.0;
      // The sheet rectangles come before the overlap lines in the list, so the first item can be
      // read as a rectangle.
      const auto* first =
          qgraphicsitem_cast<QGraphicsRectItem*>(w->view_grid->overlay_items().front());
      QVERIFY(first);
      QVERIFY(qAbs(first->rect().width() - c.window_w_mm * scale) < 1e-6);
    }
  }

  // The window's settings carry the paper; a file without it is an A4 file.
  void window_settings_carry_the_paper() {
    auto w = test::make_window(dialogs_);
    w->paneling->cmb_paper->setCurrentIndex(2);
    QCOMPARE(w->collect_settings().paneling.paper, std::string("a3"));
    QTemporaryDir dir;
    const std::filesystem::path a3 = dir.filePath("a3.json").toStdString();
    const std::filesystem::path a4 = dir.filePath("a4.json").toStdString();
    write_settings_file(a3, w->collect_settings());
    w->paneling->cmb_paper->setCurrentIndex(0);
    write_settings_file(a4, w->collect_settings());
    // Letter is chosen before each load, so the paper shown afterwards must have come from the
    // file and cannot be left over from writing it.
    w->paneling->cmb_paper->setCurrentIndex(1);
    w->apply_settings(w->read_settings_for_window(a3));
    QCOMPARE(w->paneling->cmb_paper->currentText(), QString("A3"));
    w->paneling->cmb_paper->setCurrentIndex(1);
    w->apply_settings(w->read_settings_for_window(a4));
    QCOMPARE(w->paneling->cmb_paper->currentText(), QString("A4"));
    QCOMPARE(w->paneling->lbl_orient->text(), QString("A4 orientation"));
  }

  void grid_colour_through_the_dialog_seam() {
    // The colour button has to be enabled first, since a disabled button ignores the click.
    g_->chk_grid->setChecked(true);
    QVERIFY(g_->btn_grid_color->isEnabled());
    // The spy starts after the grid is switched on, so it counts only what the two colour clicks
    // cause: nothing for the cancelled one, one signal for the other.
    QSignalSpy grid(g_.get(), &PanelingGroup::grid_changed);
    QTest::mouseClick(g_->btn_grid_color, Qt::LeftButton);  // cancelled
    QCOMPARE(dialogs_->calls.back().title, QString("Pick grid colour"));
    QCOMPARE(g_->grid_color(), (std::array<int, 3>{200, 60, 60}));
    QCOMPARE(grid.count(), 0);
    dialogs_->color_answers.push_back(QColor(10, 20, 30));
    QTest::mouseClick(g_->btn_grid_color, Qt::LeftButton);
    QCOMPARE(g_->grid_color(), (std::array<int, 3>{10, 20, 30}));
    QCOMPARE(g_->btn_grid_color->styleSheet(),
             QString("QPushButton { background-color: rgb(10,20,30); border: 1px solid #888; }"));
    QCOMPARE(grid.count(), 1);
    g_->chk_grid->setChecked(false);
    QVERIFY(!g_->spn_grid_size->isEnabled());
    QVERIFY(!g_->btn_grid_color->isEnabled());
    // Switching the grid off disables its controls but keeps the spacing for the next time.
    QCOMPARE(spin_text(g_->spn_grid_size), QString("10.0 cm"));
  }

  // In the window: a real photo's summary, and the grid drawn on the outline
  // preview where the PDF prints it (spaced from the subject's true width).
  void window_summary_and_preview_grid() {
    auto w = test::make_window(dialogs_);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    PanelingGroup* g = w->paneling;
    QCOMPARE(g->lbl_layout_info->text(), QString::fromUtf8("Grid: \u2014"));
    w->load_image_path(test::testdata("coffee.png"));  // 600 x 400
    QVERIFY(test::wait_idle(*w));
    // The height keeps its default of 170 cm and the width follows the photo: 170 * 600 / 400 =
    // 255.
    QCOMPARE(spin_text(g->spn_width), QString("255.00 cm"));
    QCOMPARE(g->lbl_layout_info->text(),
             QString::fromUtf8("Grid: 14\u00d77 = 98 sheets  \u00b7  subject 255.0\u00d7170.0 cm"));
    // The A4 grid tab: the outline preview under 98 sheets, 91 vertical and
    // 84 horizontal overlap lines.
    QVERIFY(QTest::qWaitFor([&w] { return !w->view_grid->rebuild_pending(); }));
    QCOMPARE(w->view_grid->overlay_items().size(), 98 + 91 + 84);
    // With the reference grid off, both tabs must show the same picture, pixel for pixel; the
    // sheets are separate items on top.
    QCOMPARE(w->view_grid->pixmap().toImage(), w->view_vec->pixmap().toImage());

    // Solid areas as traced, so the preview is the plain render under the grid.
    w->outline->spn_solid_outline->setValue(0.0);
    g->chk_grid->setChecked(true);
    g->spn_grid_size->setValue(20.0);
    const cv::Mat base = w->document().outlines().preview_rgba;
    cv::Mat expected = tint_svg_render(base, 0);
    // The spacing is 20 cm in millimetres, and the scale is the render's pixels over the subject's
    // 2550 mm. The group must arrive at the same two numbers for the pixels to match.
    draw_reference_grid(expected, 200.0, base.cols / 2550.0, DEFAULT_GRID_RGB);
    // This format stores the bytes as R, G, B, A, the order of the expected render, so the rows
    // can be compared byte by byte.
    const QImage shown = w->view_vec->pixmap().toImage().convertToFormat(QImage::Format_RGBA8888);
    QCOMPARE(shown.width(), expected.cols);
    int differing = 0;
    for (int y = 0; y < expected.rows; ++y) {
      // Rows are fetched one at a time because the two images may pad their lines differently.
      // Differences are summed, so a failure reports how far apart the pictures are.
      const uchar* a = shown.constScanLine(y);
      const uchar* b = expected.ptr<uchar>(y);
      for (int i = 0; i < expected.cols * 4; ++i) differing += a[i] != b[i];
    }
    QCOMPARE(differing, 0);
    // Eleven vertical lines (every 20 cm of 255 cm) in the grid colour.
    const int x = static_cast<int>(std::nearbyint(200.0 * base.cols / 2550.0));
    QCOMPARE(QColor(shown.pixel(x, base.rows / 2)), QColor(200, 60, 60));
  }
};

QTEST_MAIN(PanelingTest)
#include "paneling_test.moc"
