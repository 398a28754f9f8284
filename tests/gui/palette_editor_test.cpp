// SPDX-License-Identifier: GPL-3.0-or-later
// The palette editor (table, buttons, colour dialog, import, export,
// read-back) and the screen pick: the eyedropper on a synthetic capture and
// the system-sampler path with a stand-in sampler.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "gui/gui_test_util.h"
#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/paths.h"
#include "tessaro/gui/dialogs/eyedropper.h"
#include "tessaro/gui/dialogs/mac_color_sampler.h"
#include "tessaro/gui/dialogs/palette_editor.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/views/symbol_icons.h"

using namespace tessaro;

namespace {

// A w x h logical capture at ratio, filled with fill; device pixel (x, y)
// of the image holds (x % 256, y % 256, 7) where paint_coords is set.
ScreenCapture synthetic_capture(int w, int h, double ratio, QColor fill,
                                bool paint_coords = false) {
  // The image is sized in device pixels and the geometry in logical ones: 100 x 80 at ratio 2.0
  // gives a 200 x 160 image under a 100 x 80 geometry. The products are truncated to int, so w *
  // ratio and h * ratio should come out whole.
  QImage img(static_cast<int>(w * ratio), static_cast<int>(h * ratio), QImage::Format_RGB32);
  img.fill(fill);
  if (paint_coords) {
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) img.setPixelColor(x, y, QColor(x % 256, y % 256, 7));
  }
  ScreenCapture cap;
  cap.image = img;
  cap.pixmap = QPixmap::fromImage(img);
  // The ratio makes the pixmap measure w x h in logical pixels when painted. The QImage carries no
  // ratio, so it stays indexed by device pixels.
  cap.pixmap.setDevicePixelRatio(ratio);
  cap.ratio = ratio;
  cap.geometry = QRect(0, 0, w, h);
  return cap;
}

// A fresh value on each call, so a test can open an editor on one copy and compare with another.
// The second paint has neither brand nor code, which covers rows with empty cells.
Palette two_paints() {
  Palette p;
  p.name = "Mine";
  p.paints = {{"Rosso", "B", "1", {200, 0, 0}}, {"Blu", "", "", {0, 0, 200}}};
  return p;
}

// Reads column 0 from top to bottom. Each row must already have an item there, since item()
// returns null for an empty cell and the result is dereferenced.
QStringList names(const QTableWidget* t) {
  QStringList out;
  for (int r = 0; r < t->rowCount(); ++r) out << t->item(r, 0)->text();
  return out;
}

// Whether an in-place editor is open on the cell (row, col).
bool editor_open_on(QTableWidget* t, int row, int col) {
  // The line edit found below does not tell which cell it belongs to, so the current cell has to
  // settle that first. Hidden line edits are passed over because a closed editor can linger until
  // its deferred deletion.
  if (t->currentRow() != row || t->currentColumn() != col) return false;
  for (QLineEdit* e : t->viewport()->findChildren<QLineEdit*>()) {
    if (e->isVisible()) return true;
  }
  return false;
}

// The lambda holds its own copy of the capture, so the services stay usable after the caller's
// temporary is gone. With sampler_available false the pick takes the eyedropper path, and
// sampler_pick can stay unset.
PaletteEditorDialog::PickServices overlay_only(ScreenCapture cap) {
  PaletteEditorDialog::PickServices s;
  s.capture = [cap] { return cap; };
  s.sampler_available = [] { return false; };
  return s;
}

// The palette editor as "Edit…" runs it: modal, in exec(). The scenario runs
// inside the editor's event loop; whatever it leaves open is closed after it,
// so a failed check cannot keep exec() waiting. Returns whether it ran.
bool with_modal_editor(MainWindow& w, const std::function<void(PaletteEditorDialog&)>& scenario) {
  bool ran = false;
  // The timer is queued before the click because click() does not return until exec() ends; the
  // shot then fires in the nested event loop. If no palette editor is the active modal widget by
  // then, ran stays false.
  QTimer::singleShot(0, &w, [&] {
    auto* ed = qobject_cast<PaletteEditorDialog*>(QApplication::activeModalWidget());
    if (ed == nullptr) return;
    ran = true;
    // A failed QVERIFY or QCOMPARE in the scenario returns only from the scenario's lambda, so the
    // closing steps below still run.
    scenario(*ed);
    if (ed->eyedropper()) ed->eyedropper()->close();
    // A scenario that pressed OK has already hidden the dialog. The visibility check keeps
    // Rejected from being applied on top of that accepted result.
    if (ed->isVisible()) ed->done(QDialog::Rejected);
  });
  w.tints->btn_palette_edit->click();
  return ran;
}

}  // namespace

class PaletteEditorTest : public QObject {
  Q_OBJECT

  QTemporaryDir config_;

 private slots:
  // The directory is a member, not a local, so that it still exists while the later slots run.
  void initTestCase() { test::isolate_user_data(config_); }

  void table_shows_the_polycolor_palette() {
    test::FakeDialogs d;
    const Palette poly = builtin_maimeri_polycolor();
    PaletteEditorDialog ed(poly, d);
    QCOMPARE(ed.windowTitle(), QString("Acrylic palette editor"));
    QCOMPARE(ed.ed_name->text(), QString("Maimeri Polycolor (set of 25)"));
    QCOMPARE(ed.table->rowCount(), 25);
    for (int r = 0; r < 25; ++r) {
      const AcrylicPaint& p = poly.paints[static_cast<size_t>(r)];
      QCOMPARE(ed.table->item(r, 0)->text(), QString::fromStdString(p.name));
      QCOMPARE(ed.table->item(r, 1)->text(), QString("Maimeri Polycolor"));
      QCOMPARE(ed.table->item(r, 2)->text(), QString::fromStdString(p.code));
      QTableWidgetItem* c = ed.table->item(r, 3);
      QCOMPARE(c->text(), QString::fromStdString(p.hex()));
      QCOMPARE(c->background().color(), QColor(p.rgb[0], p.rgb[1], p.rgb[2]));
      QVERIFY(!(c->flags() & Qt::ItemIsEditable));
    }
    QCOMPARE(ed.result_palette(), poly);  // unchanged rows read back as they came
    // Under the table: how the mixes of these tubes are worked out.
    QVERIFY(ed.lbl_mixing->text().contains("as paint mixes"));
    ed.show_mixing(MixingModel::screen);
    QVERIFY(ed.lbl_mixing->text().contains("as screen colours mix"));
  }

  void text_colour_follows_luma() {
    // A grey's luma is its own value, here 200. Pure red shows that luma decides and not the
    // strongest channel: 0.299 * 255 is about 76, so the text is white although one channel is at
    // 255.
    QCOMPARE(readable_text_color(QColor(200, 200, 200)), QColor(Qt::black));
    QCOMPARE(readable_text_color(QColor(30, 30, 26)), QColor(Qt::white));
    QCOMPARE(readable_text_color(QColor(255, 0, 0)), QColor(Qt::white));  // luma 76
    test::FakeDialogs d;
    Palette p;
    p.paints = {{"Light", "", "", {200, 200, 200}}, {"Dark", "", "", {30, 30, 26}}};
    PaletteEditorDialog ed(p, d);
    // The same rule has to reach the table when the rows are first filled, not only when a colour
    // is changed later.
    QCOMPARE(ed.table->item(0, 3)->foreground().color(), QColor(Qt::black));
    QCOMPARE(ed.table->item(1, 3)->foreground().color(), QColor(Qt::white));
  }

  void read_back_trims_skips_unnamed_and_defaults_the_name() {
    test::FakeDialogs d;
    const Palette original = two_paints();
    PaletteEditorDialog ed(original, d);
    ed.ed_name->setText("   ");
    // Blanks around a name are cut, while a name made only of blanks counts as none. Row 1
    // therefore disappears with its blue, and row 0 keeps its colour because text edits do not
    // touch it.
    ed.table->item(0, 0)->setText("  Rosso vivo ");
    ed.table->item(0, 1)->setText(" Brand ");
    ed.table->item(1, 0)->setText("   ");
    const Palette out = ed.result_palette();
    QCOMPARE(QString::fromStdString(out.name), QString("Custom"));
    QCOMPARE(out.paints.size(), size_t{1});
    QCOMPARE(QString::fromStdString(out.paints[0].name), QString("Rosso vivo"));
    QCOMPARE(QString::fromStdString(out.paints[0].brand), QString("Brand"));
    QVERIFY((out.paints[0].rgb == Rgb{200, 0, 0}));
    QCOMPARE(original, two_paints());  // the palette it was opened on is untouched
  }

  void add_remove_and_colour_dialog() {
    test::FakeDialogs d;
    PaletteEditorDialog ed(builtin_maimeri_polycolor(), d);
    ed.show();
    // The window must be on screen for the later check of the in-place editor, because a child
    // widget is not visible while its window is hidden.
    QVERIFY(QTest::qWaitForWindowExposed(&ed));
    // Cells of rows 2 and 5 selected: both rows go.
    ed.table->setSelectionMode(QAbstractItemView::MultiSelection);
    // The two cells lie in different columns, since removal goes by the row of a selected cell and
    // does not need a whole row selected.
    ed.table->item(2, 1)->setSelected(true);
    ed.table->item(5, 3)->setSelected(true);
    const QString row3 = ed.table->item(3, 0)->text();
    ed.btn_remove->click();
    QCOMPARE(ed.table->rowCount(), 23);
    // The old row 3 moves up by exactly one: row 2 above it is gone, and losing row 5 below does
    // not shift it. 25 rows less two leaves 23.
    QCOMPARE(ed.table->item(2, 0)->text(), row3);
    ed.table->clearSelection();
    ed.btn_remove->click();  // nothing selected, nothing removed
    QCOMPARE(ed.table->rowCount(), 23);

    ed.btn_add->click();
    // The index is taken after the click because the new row is appended at the end. Its starting
    // colour #C8C8C8 is 200 in each channel.
    const int last = ed.table->rowCount() - 1;
    QCOMPARE(ed.table->item(last, 0)->text(), QString("New"));
    QCOMPARE(ed.table->item(last, 3)->text(), QString("#C8C8C8"));
    QVERIFY(editor_open_on(ed.table, last, 0));

    d.color_answers.push_back(QColor(0, 128, 255));
    // The handler is called directly, without a mouse event, and takes the queued answer. 0, 128,
    // 255 must come back as 00, 80, FF.
    ed.cell_double_clicked(last, 3);
    QCOMPARE(d.calls.back().kind, QString("color"));
    QCOMPARE(d.calls.back().title, QString("Pick colour"));
    QCOMPARE(ed.table->item(last, 3)->text(), QString("#0080FF"));
    d.color_answers.push_back(QColor());  // cancelled: nothing changes
    ed.cell_double_clicked(last, 3);
    QCOMPARE(ed.table->item(last, 3)->text(), QString("#0080FF"));
    // The number of calls is compared, not the last one, because the last recorded call would
    // still be the earlier colour dialog.
    const size_t asked = d.calls.size();
    ed.cell_double_clicked(last, 0);  // other columns edit in place
    QCOMPARE(d.calls.size(), asked);
  }

  void new_empty_palette_asks_only_when_rows_exist() {
    test::FakeDialogs d;
    PaletteEditorDialog ed(two_paints(), d);
    // The first answer refuses, so both rows must survive; only the second answer clears the
    // table.
    d.question_answers.push_back(false);
    ed.btn_new->click();
    QCOMPARE(d.calls.back().title, QString("New empty palette"));
    QCOMPARE(d.calls.back().text, QString("Discard the current rows and start an empty palette?"));
    QCOMPARE(ed.table->rowCount(), 2);
    d.question_answers.push_back(true);
    ed.btn_new->click();
    QCOMPARE(ed.table->rowCount(), 0);
    QCOMPARE(ed.ed_name->text(), QString("New palette"));
    // The new name is left selected, so that typing replaces it at once.
    QCOMPARE(ed.ed_name->selectedText(), QString("New palette"));
    const size_t asked = d.calls.size();
    ed.btn_new->click();  // empty table: no question
    QCOMPARE(d.calls.size(), asked);
  }

  void import_and_export() {
    QTemporaryDir tmp;
    test::FakeDialogs d;
    PaletteEditorDialog ed(two_paints(), d);

    const QString bad = tmp.filePath("bad.json");
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    // Closing flushes the buffered text to disk before the import opens the same path.
    f.close();
    d.file_answers.push_back(bad);
    ed.btn_import->click();
    QCOMPARE(d.calls.back().kind, QString("critical"));
    QCOMPARE(d.calls.back().title, QString("Error"));
    // A file that does not parse must leave the rows as they were, so loading has to succeed
    // before the table is replaced.
    QCOMPARE(names(ed.table), QStringList({"Rosso", "Blu"}));
    // The first recorded call is the file dialog, the last one the error box. For file dialogs the
    // recorded text is the suggested path, here the palette folder.
    QCOMPARE(d.calls[0].title, QString("Import palette JSON"));
    QCOMPARE(d.calls[0].text, QString::fromStdString(paths::palette_dir().string()));

    // Export writes the table as it is now; import reads it back.
    const QString out = tmp.filePath("out.json");
    // The edit exists only in the table. An export that wrote the palette the editor was opened on
    // would give "Blu" here.
    ed.table->item(1, 0)->setText("Blu scuro");
    d.file_answers.push_back(out);
    ed.btn_export->click();
    QCOMPARE(d.calls.back().title, QString("Export palette JSON"));
    QVERIFY(d.calls.back().text.endsWith("/palettes/palette.json"));
    const Palette written = Palette::load(out.toStdString());
    QCOMPARE(written.paints[1].name, std::string("Blu scuro"));

    PaletteEditorDialog other(builtin_generic(), d);
    d.file_answers.push_back(out);
    other.btn_import->click();
    QCOMPARE(other.ed_name->text(), QString("Mine"));
    QCOMPARE(names(other.table), QStringList({"Rosso", "Blu scuro"}));

    // An unwritable target: an "Error" box, nothing else.
    d.file_answers.push_back(tmp.filePath("no/such/dir/x.json"));
    // The folders in the path do not exist and export does not create them. The message has to
    // name the file that could not be written.
    ed.btn_export->click();
    QCOMPARE(d.calls.back().kind, QString("critical"));
    QVERIFY(d.calls.back().text.contains("x.json"));
  }

  void loupe_flips_near_the_right_and_bottom_edges() {
    ScreenEyedropper dropper(synthetic_capture(800, 600, 1.0, Qt::gray));
    QCOMPARE(dropper.size(), QSize(800, 600));
    // Before any mouse event the pointer position is the middle of the capture, so the loupe has a
    // place to start from.
    QCOMPARE(dropper.cursor_pos(), QPoint(400, 300));
    QCOMPARE(dropper.loupe_origin(QPoint(100, 100)), QPoint(120, 120));
    // Within 180 px of the right edge: to the left; within 202 px of the bottom: above.
    QCOMPARE(dropper.loupe_origin(QPoint(620, 100)), QPoint(640, 120));
    // The loupe sits 20 px from the pointer and is 160 px wide. At x = 620 it ends at 620 + 20 +
    // 160 = 800 and just fits; at 621 it would overrun by one, so it moves to 441 and ends 20 px
    // left of the pointer.
    QCOMPARE(dropper.loupe_origin(QPoint(621, 100)).x(), 621 - 180);
    // Downwards the caption counts too: 20 + 160 + 22 = 202. From y = 398 that reaches exactly
    // 600, the height of the capture, so 399 is the first position that flips.
    QCOMPARE(dropper.loupe_origin(QPoint(100, 398)).y(), 418);
    QCOMPARE(dropper.loupe_origin(QPoint(100, 399)).y(), 399 - 202);
  }

  // The symbols many desktops have no font for are drawn from the program's
  // own icons; the texts stay whole for accessibility and the settings.
  void symbols_are_drawn_from_icons() {
    for (const char* text : {"\U0001F5D1", "\u2316 Pick from screen\u2026", "\U0001F4C1 Mine",
                             "\u23CD Mine (edited)"}) {
      const QImage icon = symbol_icon(QString::fromUtf8(text)).pixmap(16, 16).toImage();
      QVERIFY2(!icon.isNull(), text);
      // An icon can have a pixmap and still be fully transparent, so pixels with some alpha are
      // counted. More than 20 of them at 16 x 16 means that something was drawn.
      int painted = 0;
      for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) painted += qAlpha(icon.pixel(x, y)) > 0;
      QVERIFY2(painted > 20, text);
    }
    // Text without a known symbol gives a null icon and passes through without_symbol unchanged,
    // so plain entries can take the same path.
    QVERIFY(symbol_icon("Generic multi-brand (30)").isNull());
    QCOMPARE(without_symbol(QString::fromUtf8("\U0001F4C1 Mine")), QString("Mine"));
    QCOMPARE(without_symbol("Custom (empty)"), QString("Custom (empty)"));

    test::FakeDialogs d;
    PaletteEditorDialog ed(two_paints(), d);
    // The visible label loses its symbol, which moves to the icon, while the accessible name keeps
    // the full text.
    QCOMPARE(ed.btn_pick->text(), QString::fromUtf8("Pick from screen\u2026"));
    QCOMPARE(ed.btn_pick->accessibleName(), QString::fromUtf8("\u2316 Pick from screen\u2026"));
    QVERIFY(!ed.btn_pick->icon().isNull());
    QVERIFY(ed.btn_pick->toolTip().startsWith("Click anywhere on screen"));

    SymbolComboBox combo;
    combo.addItem(QString::fromUtf8("\U0001F4C1 Mine"));
    QCOMPARE(combo.currentText(), QString::fromUtf8("\U0001F4C1 Mine"));
    combo.resize(200, 24);
    // grab() renders the widget without showing it, which runs the combo box's own painting.
    QVERIFY(!combo.grab().isNull());  // paints with the icon
  }

  void caption_fits_its_box() {
    ScreenEyedropper dropper(synthetic_capture(800, 600, 1.0, Qt::white));
    const QFontMetrics metrics(dropper.caption_font());
    QVERIFY(dropper.caption_font().bold());
    QCOMPARE(dropper.caption_font().pointSize(), 9);
    for (const QPoint at : {QPoint(100, 100), QPoint(700, 500), QPoint(0, 0), QPoint(799, 0)}) {
      // White gives the longest caption, with three digits in each channel, so a box wide enough
      // here also has room for colours with fewer digits.
      QCOMPARE(dropper.caption(at), QString("RGB 255, 255, 255   #FFFFFF"));
      const QRect box = dropper.caption_rect(at);
      QVERIFY(metrics.horizontalAdvance(dropper.caption(at)) <= box.width());
      QVERIFY(box.width() >= ScreenEyedropper::LOUPE_PX);
      // The caption stays under the loupe even when the loupe has flipped. For (700, 500) the
      // loupe starts at y = 298, so the box begins at 458 and ends 20 px above the pointer.
      QCOMPARE(box.top(), dropper.loupe_origin(at).y() + ScreenEyedropper::LOUPE_PX);
      QCOMPARE(box.height(), ScreenEyedropper::CAPTION_H_PX);
      QVERIFY(dropper.rect().contains(box));  // never off the screen
    }
    // Away from the edges it is centred under the loupe.
    const QRect box = dropper.caption_rect(QPoint(300, 300));
    // The loupe starts at x = 320 here, so its middle is 400. One pixel of slack is allowed
    // because QRect::center() rounds to whole pixels.
    QVERIFY(qAbs(box.center().x() - (dropper.loupe_origin(QPoint(300, 300)).x() + 80)) <= 1);
  }

  void colours_are_read_in_device_pixels() {
    ScreenEyedropper dropper(synthetic_capture(100, 80, 2.0, Qt::gray, true));
    QCOMPARE(dropper.size(), QSize(100, 80));
    // The painted coordinates show which pixel was read: logical (10, 10) at ratio 2.0 is device
    // pixel (20, 20).
    QCOMPARE(dropper.color_at(QPoint(10, 10)), QColor(20, 20, 7));
    // Clamping has to happen after scaling. The last logical row, 79, would scale to 158, while
    // the last device row is 159.
    QCOMPARE(dropper.color_at(QPoint(-5, 500)), QColor(0, 159, 7));  // clamped to the edge
    // The magnified area is 32 device pixels wide and starts 16 before the pixel under the
    // pointer: 20 - 16 = 4.
    QCOMPARE(dropper.source_rect(QPoint(10, 10)), QRect(4, 4, 32, 32));
    QCOMPARE(dropper.caption(QPoint(10, 10)), QString("RGB 20, 20, 7   #141407"));

    // The event is sent straight to the widget, which is not shown here. No button is held, so the
    // loupe must follow a plain move and not only a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 20), QPointF(30, 20), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&dropper, &move);
    QCOMPARE(dropper.cursor_pos(), QPoint(30, 20));
  }

  void escape_and_right_click_cancel() {
    for (int how = 0; how < 2; ++how) {
      auto* dropper = new ScreenEyedropper(synthetic_capture(300, 200, 1.0, Qt::red));
      QSignalSpy picked(dropper, &ScreenEyedropper::picked);
      QSignalSpy canceled(dropper, &ScreenEyedropper::canceled);
      dropper->show();
      if (how == 0) {
        QTest::keyClick(dropper, Qt::Key_Escape);
      } else {
        QTest::mouseClick(dropper, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
      }
      QCOMPARE(canceled.count(), 1);
      QCOMPARE(picked.count(), 0);
      // Letting the event loop run once handles pending events and deferred deletions before the
      // next round opens another eyedropper.
      QTest::qWait(0);
    }
    // Other keys and buttons do nothing.
    ScreenEyedropper dropper(synthetic_capture(300, 200, 1.0, Qt::red));
    QSignalSpy any(&dropper, &ScreenEyedropper::canceled);
    QTest::keyClick(&dropper, Qt::Key_A);
    QTest::mouseClick(&dropper, Qt::MiddleButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(any.count(), 0);
  }

  void pick_on_red_adds_a_row_with_its_name_open() {
    test::FakeDialogs d;
    PaletteEditorDialog ed(two_paints(), d, nullptr,
                           overlay_only(synthetic_capture(400, 300, 1.0, QColor(255, 0, 0))));
    ed.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ed));
    ed.btn_pick->click();
    // The editor turns fully transparent instead of being hidden, so it remains a visible window
    // to Qt during the pick.
    QCOMPARE(ed.windowOpacity(), 0.0);
    QVERIFY(ed.eyedropper() == nullptr);  // the 120 ms wait
    ed.btn_pick->click();                 // a second click starts nothing more
    QVERIFY(QTest::qWaitFor([&] { return ed.eyedropper() != nullptr; }, 2000));
    ScreenEyedropper* dropper = ed.eyedropper();
    QVERIFY(dropper->isVisible());
    QTest::mouseClick(dropper, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    // Everything is undone within the click itself, so no wait is needed. The old dropper pointer
    // must not be used from here on.
    QVERIFY(ed.eyedropper() == nullptr);
    QCOMPARE(ed.windowOpacity(), 1.0);
    QCOMPARE(ed.table->rowCount(), 3);
    QTableWidgetItem* colour = ed.table->item(2, 3);
    QCOMPARE(colour->text(), QString("#FF0000"));
    QCOMPARE(colour->foreground().color(), QColor(Qt::white));
    // A picked row starts with no name, unlike the "New" of the add button, and its name cell
    // opens for typing at once.
    QCOMPARE(ed.table->item(2, 0)->text(), QString());
    QCOMPARE(ed.table->currentRow(), 2);
    QVERIFY(editor_open_on(ed.table, 2, 0));
    // Left unnamed, the row is dropped on read-back.
    QCOMPARE(ed.result_palette().paints.size(), size_t{2});
  }

  void cancelled_pick_brings_the_editor_back_unchanged() {
    test::FakeDialogs d;
    PaletteEditorDialog ed(two_paints(), d, nullptr,
                           overlay_only(synthetic_capture(400, 300, 1.0, Qt::blue)));
    ed.show();
    ed.btn_pick->click();
    // The wait is needed because eyedropper() is still null during the delay after the click.
    QVERIFY(QTest::qWaitFor([&] { return ed.eyedropper() != nullptr; }, 2000));
    ed.eyedropper()->close();  // closed by the window manager: counts as a cancel
    QVERIFY(ed.eyedropper() == nullptr);
    QCOMPARE(ed.windowOpacity(), 1.0);
    QCOMPARE(ed.table->rowCount(), 2);
  }

  // The window runs the editor modally; the loupe it opens must still follow
  // the mouse and pick, and Escape in the loupe ends only the pick. Input goes
  // through the loupe's window as the desktop delivers it, and the key to
  // whichever window has the focus.
  void pick_through_the_modal_editor() {
    auto dialogs = std::make_shared<test::FakeDialogs>();
    std::unique_ptr<MainWindow> w = test::make_window(dialogs);
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->tints->chk_color_enable->setChecked(true);
    const size_t before = w->colors->palette().paints.size();

    // Declared outside the scenario because the comparison with the stored palette comes after the
    // editor has closed.
    QColor picked;
    const bool ran = with_modal_editor(*w, [&](PaletteEditorDialog& ed) {
      QVERIFY(ed.isModal());
      ed.btn_add->click();  // a row named "New": the edit to keep
      const int rows = ed.table->rowCount();

      ed.btn_pick->click();
      QVERIFY(QTest::qWaitFor([&] { return ed.eyedropper() != nullptr; }, 5000));
      ScreenEyedropper* dropper = ed.eyedropper();
      QVERIFY(QTest::qWaitForWindowExposed(dropper));
      QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
      QVERIFY(ed.eyedropper() == nullptr);
      QVERIFY(ed.isVisible());
      QCOMPARE(ed.windowOpacity(), 1.0);
      QCOMPARE(ed.table->rowCount(), rows);
      // The row added before the pick must survive the cancel; it is the last one, at rows - 1.
      QCOMPARE(ed.table->item(rows - 1, 0)->text(), QString("New"));

      // Escape while the pick waits to start ends the pick, not the editor.
      ed.btn_pick->click();
      // During the delay there is no loupe yet, so picking() is what tells that a pick is under
      // way. A QDialog closes on Escape by default, so the editor has to catch the key in this
      // state.
      QVERIFY(ed.picking());
      QTest::keyClick(&ed, Qt::Key_Escape);
      QVERIFY(ed.isVisible());
      QVERIFY(!ed.picking());
      QCOMPARE(ed.windowOpacity(), 1.0);

      ed.btn_pick->click();
      QVERIFY(QTest::qWaitFor([&] { return ed.eyedropper() != nullptr; }, 5000));
      // The pointer is fetched again because the loupe of the first pick has ended.
      dropper = ed.eyedropper();
      QVERIFY(QTest::qWaitForWindowExposed(dropper));
      // The native window handle exists only once the loupe has been shown, hence the wait before
      // it.
      QWindow* loupe = dropper->windowHandle();
      const QPoint at(37, 41);
      QTest::mouseMove(loupe, at);
      // Window-level mouse input travels through the event loop, so the position is polled until
      // it arrives.
      QTRY_COMPARE(dropper->cursor_pos(), at);
      // The colour is read before the click, because the loupe is gone after it. It serves as the
      // expected value, since the screen content is not fixed by the test.
      picked = dropper->color_at(at);
      QTest::mouseClick(loupe, Qt::LeftButton, Qt::NoModifier, at);
      QVERIFY(ed.eyedropper() == nullptr);
      QCOMPARE(ed.table->rowCount(), rows + 1);
      QCOMPARE(ed.table->item(rows, 3)->background().color(), picked);
      // Without a name the picked row would be dropped when OK reads the table back.
      ed.table->item(rows, 0)->setText("Picked");
      ed.buttons->button(QDialogButtonBox::Ok)->click();
    });
    QVERIFY(ran);
    // Checks that failed inside the scenario only left its lambda. Stopping here avoids follow-on
    // failures from an edit that was not finished.
    if (QTest::currentTestFailed()) return;
    const Palette& p = w->colors->palette();
    QCOMPARE(p.paints.size(), before + 2);
    QCOMPARE(p.paints[before].name, std::string("New"));
    QVERIFY((p.paints[before + 1].rgb == Rgb{picked.red(), picked.green(), picked.blue()}));
  }

  void message_boxes_show_names_as_text() {
    QtDialogs qt;
    bool plain = false;
    QTimer::singleShot(0, [&plain] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box != nullptr);
      // The flag starts false and is set only inside the box's event loop, so the final check also
      // fails if the box never appeared.
      plain = box->textFormat() == Qt::PlainText;
      // The file name looks like an HTML tag. With Qt's automatic text format it could be rendered
      // as markup and vanish from the question.
      QCOMPARE(box->text(), QString("Delete \"<img src=x>.json\"?"));
      box->button(QMessageBox::No)->click();
    });
    QVERIFY(!qt.question(nullptr, "Delete palette", "Delete \"<img src=x>.json\"?"));
    QVERIFY(plain);
  }

  void system_sampler_path() {
    QCOMPARE(mac_color_sampler::available(), false);
    // 0.5 * 255 is 127.5, which must round up to 128; truncation would give 127. The next line
    // adds clamping at both ends and 0.502 * 255 = 128.01.
    QVERIFY((mac_color_sampler::components_to_rgb(1.0, 0.5, 0.0) == Rgb{255, 128, 0}));
    QVERIFY((mac_color_sampler::components_to_rgb(-0.1, 1.2, 0.502) == Rgb{0, 255, 128}));
    bool called = false;
    // Without a system sampler the callback still runs, before pick() returns and with no colour,
    // so a caller waiting for an answer is not left hanging.
    mac_color_sampler::pick([&](std::optional<Rgb> rgb) { called = !rgb; });
    QVERIFY(called);

    std::vector<mac_color_sampler::Callback> pending;
    PaletteEditorDialog::PickServices s;
    s.capture = [] { return ScreenCapture{}; };
    s.sampler_available = [] { return true; };
    // The callbacks are kept so the test decides when the sampler answers. The vector is declared
    // before the editor and so outlives it.
    s.sampler_pick = [&](mac_color_sampler::Callback cb) { pending.push_back(std::move(cb)); };
    test::FakeDialogs d;
    PaletteEditorDialog ed(two_paints(), d, nullptr, s);
    ed.btn_pick->click();
    QCOMPARE(ed.windowOpacity(), 0.0);
    QVERIFY(QTest::qWaitFor([&] { return !pending.empty(); }, 2000));
    QVERIFY(ed.eyedropper() == nullptr);  // no overlay beside the system sampler
    pending.back()(std::nullopt);
    QCOMPARE(ed.windowOpacity(), 1.0);
    QCOMPARE(ed.table->rowCount(), 2);

    ed.btn_pick->click();
    // The first callback stays in the vector, so a size of two shows that the second pick has
    // reached the sampler.
    QVERIFY(QTest::qWaitFor([&] { return pending.size() == 2; }, 2000));
    pending.back()(Rgb{255, 128, 0});
    QCOMPARE(ed.table->rowCount(), 3);
    QCOMPARE(ed.table->item(2, 3)->text(), QString("#FF8000"));
  }
};

// The test class is declared in a .cpp file, so its generated meta-object code has to be included
// after it.
QTEST_MAIN(PaletteEditorTest)
#include "palette_editor_test.moc"
