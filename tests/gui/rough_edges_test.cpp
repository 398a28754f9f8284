// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a new user walks through it: the size boxes agree with the
// summary for every crop, every control can be reached at the smallest
// window, the Tints tab and the status line say what is going on, and the
// sizes are given in the units chosen.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <QSlider>
#include "gui/gui_test_util.h"
#include "tessaro/core/export/pages.h"
#include "tessaro/gui/dialogs/help_dialog.h"
#include "tessaro/gui/groups/export_group.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/views/crop_view.h"
#include "tessaro/gui/views/grid_overlay_view.h"
#include "tessaro/gui/views/help_icon.h"
#include "tessaro/gui/views/swatch.h"
#include "tessaro/gui/views/tints_tab.h"

using namespace tessaro;

class RoughEdgesTest : public QObject {
  Q_OBJECT

  QTemporaryDir config_;
  std::shared_ptr<test::FakeDialogs> dialogs_;
  std::unique_ptr<MainWindow> w_;

  void set_crop(const QRect& r) {
    w_->view_src->set_crop(QRectF(r));
    emit w_->view_src->crop_changed(QRectF(r));
  }

 private slots:
  void initTestCase() { test::isolate_user_data(config_); }
  void init() { QVERIFY(test::open_shown_window(dialogs_, w_)); }
  void cleanup() { w_.reset(); }

  // The width box shows the subject's width, the one the summary gives and
  // the sheets print, whatever the crop and the height, in both units.
  void the_width_box_is_the_summarys_width_for_every_crop() {
    w_->load_image_path(test::testdata("wood-l.webp"));
    QVERIFY(test::wait_idle(*w_));
    PanelingGroup* p = w_->paneling;
    const int W = w_->document().photo().cols, H = w_->document().photo().rows;
    const QRect crops[] = {{0, 0, W, H}, {0, 0, W, 1}, {0, 0, 1, H}, {10, 10, 3, 2}};
    for (bool inches : {false, true}) {
      p->set_imperial(inches);
      const double per = inches ? 25.4 : 10.0;
      for (const QRect& crop : crops) {
        set_crop(crop);
        for (double h :
             {p->spn_height->minimum(), 170.0 / (inches ? 2.54 : 1.0), p->spn_height->maximum()}) {
          p->spn_height->setValue(h);
          const double width = p->subject_width_mm() / per;
          const QString at =
              QString("crop %1x%2, height %3").arg(crop.width()).arg(crop.height()).arg(h);
          QVERIFY2(std::abs(p->spn_width->value() - width) <= 0.005 + 1e-9,
                   qPrintable(at + ": box " + p->spn_width->text() + ", subject " +
                              QString::number(width)));
          // A strip too long for any printer has no layout, and says so.
          if (!p->layout()) continue;
          QCOMPARE(p->layout()->target_w_mm, p->subject_width_mm());
          QVERIFY2(p->lbl_layout_info->text().contains(
                       QString("subject %1\u00d7").arg(QString::number(width, 'f', 1))),
                   qPrintable(at + ": " + p->lbl_layout_info->text()));
          QVERIFY(p->lbl_layout_info->text().endsWith(inches ? " in" : " cm"));
        }
      }
    }
  }

  // At the smallest window every control of the sidebar is whole within the
  // sidebar's width, and the ones below can be scrolled to.
  void every_control_is_reachable_at_the_minimum_size() {
    w_->resize(w_->minimumSize());
    QCOMPARE(w_->width(), 820);
    QTest::qWait(0);
    auto* scroll = w_->grp_source->parentWidget()->parentWidget()->parentWidget();
    auto* area = qobject_cast<QScrollArea*>(scroll);
    QVERIFY(area != nullptr);
    QWidget* viewport = area->viewport();
    const QList<QWidget*> controls = area->widget()->findChildren<QWidget*>();
    int checked = 0;
    for (QWidget* c : controls) {
      if (!c->isVisibleTo(area->widget()) ||
          !(qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) ||
            qobject_cast<QAbstractSpinBox*>(c)))
        continue;
      // Its right and bottom edges can be scrolled into view (a scroll bar
      // that is not shown does not count).
      const QRect r(c->mapTo(area->widget(), QPoint(0, 0)), c->size());
      const auto reach = [area](QScrollBar* bar) {
        return bar->isVisibleTo(area) ? bar->maximum() : 0;
      };
      const int dx = reach(area->horizontalScrollBar());
      const int dy = reach(area->verticalScrollBar());
      QVERIFY2(r.right() < dx + viewport->width() && r.bottom() < dy + viewport->height(),
               qPrintable(QString("%1 \"%2\" at %3,%4 %5x%6; view %7x%8, scrolls to %9,%10")
                              .arg(c->metaObject()->className(), c->accessibleName())
                              .arg(r.x())
                              .arg(r.y())
                              .arg(r.width())
                              .arg(r.height())
                              .arg(viewport->width())
                              .arg(viewport->height())
                              .arg(area->horizontalScrollBar()->maximum())
                              .arg(area->verticalScrollBar()->maximum())));
      ++checked;
    }
    QVERIFY(checked > 30);
  }

  // With a photo open and the tints off, the Tints tab says how to get them;
  // while a colour run goes on the status line says so, and the idle bar
  // shows no "0%"; the swatches come in the legend's painting order, and
  // with mixes off a poor match does not say to use one.
  void the_tints_tab_and_the_status_say_what_goes_on() {
    QVERIFY(!w_->progress->isTextVisible());
    QCOMPARE(w_->view_tints->placeholder(), QString("Drag & drop an image here"));
    w_->load_image_path(test::testdata("coffee.png"));
    QVERIFY(test::wait_idle(*w_));
    QVERIFY2(w_->view_tints->placeholder().startsWith("Tints are off"),
             qPrintable(w_->view_tints->placeholder()));
    QCOMPARE(w_->status_msg->text(), QString("Ready."));
    QVERIFY(!w_->progress->isTextVisible());

    w_->tints->chk_allow_mix->setChecked(false);
    QStringList said;  // the status line as each colour run starts
    connect(w_.get(), &MainWindow::colorize_started, this,
            [this, &said] { said << w_->status_msg->text(); });
    w_->tints->chk_color_enable->setChecked(true);
    QVERIFY(QTest::qWaitFor([&said] { return !said.isEmpty(); }, 60000));
    QCOMPARE(said.front(), QString::fromUtf8("Extracting tints\u2026"));
    QVERIFY(test::wait_color_idle(*w_));
    QCOMPARE(w_->status_msg->text(), QString("Ready."));

    const ColorOutcome& o = *w_->document().colour();
    const std::vector<int> painting = legend_tints(o.result.qr);
    const std::vector<Swatch*> shown = w_->tints_tab->swatches();
    QVERIFY(shown.size() >= painting.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      if (i < painting.size()) QCOMPARE(shown[i]->index(), painting[i]);
      QVERIFY(!shown[i]->lbl_single->text().contains("use mix"));
    }
    // The paint line's words for each case.
    MatchRecord far;
    far.single = SingleMatch{};
    far.single->name = "Ochre";
    far.single->dE = 9.0;
    QVERIFY(single_line_html(far, true).contains(QString::fromUtf8("(poor \u2014 use mix)")));
    QVERIFY(
        single_line_html(far, false).contains(QString::fromUtf8("(poor \u2014 turn on mixes)")));
  }

  // Every control has a name of its own for a screen reader (not its group's
  // title, not the value a drop-down shows), its row's label leads to it,
  // and the "i" icons are reached with Tab and open the help with Enter.
  void every_control_has_a_name_of_its_own() {
    QStringList groups;
    for (QGroupBox* g : w_->findChildren<QGroupBox*>()) groups << g->title();
    QMap<QString, QWidget*> named;
    QStringList faults;
    for (QWidget* c : w_->findChildren<QWidget*>()) {
      const bool icon = qobject_cast<HelpIcon*>(c) != nullptr;
      if (!icon && !qobject_cast<QAbstractButton*>(c) && !qobject_cast<QComboBox*>(c) &&
          !qobject_cast<QAbstractSpinBox*>(c) && !qobject_cast<QAbstractSlider*>(c))
        continue;
      if (qobject_cast<QScrollBar*>(c) || c->inherits("QTabBar") ||
          c->parentWidget()->inherits("QTabBar") || c->inherits("QToolButton"))
        continue;
      // (A drop-down's name is its value on Linux, where Qt gives its label
      // through the buddy relation instead: the name set is what counts.)
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
      const QString name = !c->accessibleName().isEmpty() ? c->accessibleName()
                           : a                            ? a->text(QAccessible::Name)
                                                          : QString();
      const QString what = QString(c->metaObject()->className()) + " \"" + name + "\" (" +
                           c->toolTip().left(40) + ")";
      if (name.isEmpty() || groups.contains(name)) faults << what + ": no name of its own";
      if (auto* combo = qobject_cast<QComboBox*>(c); combo && name == combo->currentText())
        faults << what + ": named by its value";
      if (name.contains(QRegularExpression("^\\W+$"))) faults << what + ": a symbol";
      if (icon) {
        if (c->focusPolicy() == Qt::NoFocus) faults << what + ": not reached with Tab";
        continue;
      }
      if (named.contains(name)) faults << what + ": shared";
      named.insert(name, c);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    QVERIFY(named.size() > 40);

    // The labels lead to their controls.
    for (QLabel* l : w_->paneling->findChildren<QLabel*>()) {
      if (l->text() == "printer margin") QCOMPARE(l->buddy(), w_->paneling->spn_margin);
    }
    HelpIcon* icon = w_->findChild<HelpIcon*>();
    icon->setFocus();
    QTest::keyClick(icon, Qt::Key_Return);
    QVERIFY(
        QTest::qWaitFor([] { return HelpDialog::shared() && HelpDialog::shared()->isVisible(); }));
    HelpDialog::shared()->close();
  }

  // Plain words for a painter, the technical term in the tooltip; "A4"
  // names the paper chosen.
  void labels_speak_a_painters_words() {
    QStringList shown;
    for (QLabel* l : w_->findChildren<QLabel*>()) shown << l->text();
    for (QAbstractButton* b : w_->findChildren<QAbstractButton*>()) shown << b->text();
    for (const char* jargon :
         {"turdsize", "alphamax", "opttol", "Canny", "(tessaro)", "min region area"}) {
      for (const QString& t : shown) QVERIFY2(!t.contains(jargon), qPrintable(t));
    }
    QVERIFY(w_->outline->spn_turdsize->toolTip().contains("potrace turdsize"));
    QVERIFY(w_->outline->sld_canny_low->toolTip().contains("Canny"));

    const int grid_tab = w_->tabs->indexOf(w_->view_grid);
    QCOMPARE(w_->tabs->tabText(grid_tab), QString("A4 grid"));
    QCOMPARE(w_->grp_paneling->title(), QString("3. A4 paneling"));
    w_->paneling->cmb_paper->setCurrentIndex(w_->paneling->cmb_paper->findData("letter"));
    QCOMPARE(w_->tabs->tabText(grid_tab), QString("Letter grid"));
    QCOMPARE(w_->grp_paneling->title(), QString("3. Letter paneling"));
    QCOMPARE(w_->paneling->lbl_orient->text(), QString("Letter orientation"));
    QCOMPARE(w_->export_group->btn_export->toolTip(),
             QString("Export the Letter-tiled PDF (outlines at 300 DPI)"));
  }
};

QTEST_MAIN(RoughEdgesTest)
#include "rough_edges_test.moc"
