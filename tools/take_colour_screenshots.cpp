// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the README's screenshots of the colour workspace (run under Xvfb):
//   take_colour_screenshots OUT_DIR PHOTO TINTS
// writes OUT_DIR/screenshot-tints.png (the Tints tab after a colour run of
// PHOTO with TINTS tints, three-tube mixes on), OUT_DIR/screenshot-zones.png
// (its Zones tab), OUT_DIR/screenshot-palette-editor.png (the palette editor
// on the palette in use, opened by "Edit…" as a user opens it),
// OUT_DIR/screenshot-loupe.png (its "Pick from screen…" loupe over the Tints
// tab) and OUT_DIR/screenshot-palettes.png (the palette drop-down with a
// stored and an edited palette). A palette named "My tubes" is stored in the
// scratch user data folder first, so the drop-down lists one.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/gui/app.h"
#include "tessaro/gui/dialogs/eyedropper.h"
#include "tessaro/gui/dialogs/palette_editor.h"
#include "tessaro/gui/document.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/presenters/color_presenter.h"
#include "tessaro/gui/presenters/export_presenter.h"
#include "tessaro/gui/presenters/line_art_presenter.h"
#include "tessaro/gui/user_files.h"
#include "tessaro/gui/views/tints_tab.h"
#include "tessaro/gui/views/zoom_view.h"
#include "tessaro/gui/workers/color_job.h"
#include "tessaro/gui/workers/stage_runner.h"
#include "tools/screenshot_util.h"

using tessaro::tools::save_widget;
using tessaro::tools::wait_until;

namespace {

// Writes the part rect (global pixels) of what the screen shows.
bool save_screen_part(const QRect& rect, const QString& path) {
  wait_until([] { return false; }, 400);
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(),
                                                                    rect.width(), rect.height());
  if (!shot.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("wrote %s (%dx%d)\n", qPrintable(path), shot.width(), shot.height());
  return true;
}

// In the editor "Edit…" opened: its picture, then a pick with the loupe over
// the Tints tab's picture, then a name for the picked row and OK.
bool editor_shots(tessaro::MainWindow& window, tessaro::PaletteEditorDialog& editor,
                  const QDir& out) {
  // Aside, at the bottom right of the screen, so the loupe has the photo to
  // show (a desktop without a compositor shows the transparent editor).
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  editor.move(screen.right() - editor.width(), screen.bottom() - editor.height());
  if (!save_widget(editor, out.filePath("screenshot-palette-editor.png"))) return false;

  editor.btn_pick->click();
  if (!wait_until([&] { return editor.eyedropper() != nullptr; }, 10000)) return false;
  tessaro::ScreenEyedropper* loupe = editor.eyedropper();
  if (!wait_until([&] { return loupe->isVisible(); }, 10000)) return false;
  // Over the picture of the Tints tab, a third of the way in.
  tessaro::ZoomView* view = window.tints_tab->view;
  const QPoint at =
      loupe->mapFromGlobal(view->mapToGlobal(QPoint(view->width() / 3, view->height() / 2)));
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(loupe->mapToGlobal(at)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(loupe, &move);
  const QRect part = QRect(at - QPoint(260, 200), QSize(560, 440)).intersected(loupe->rect());
  wait_until([] { return false; }, 400);
  const QPixmap shot = loupe->grab(part);
  const QString loupe_path = out.filePath("screenshot-loupe.png");
  if (!shot.save(loupe_path)) return false;
  std::printf("wrote %s (%dx%d)\n", qPrintable(loupe_path), shot.width(), shot.height());

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(loupe->mapToGlobal(at)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(loupe, &press);
  if (!wait_until([&] { return editor.eyedropper() == nullptr; }, 10000)) return false;
  const int row = editor.table->rowCount() - 1;
  editor.table->item(row, 0)->setText(QStringLiteral("Picked from the photo"));
  editor.ed_name->setText(QStringLiteral("Polycolor and one more"));
  editor.buttons->button(QDialogButtonBox::Ok)->click();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: take_colour_screenshots OUT_DIR PHOTO TINTS\n");
    return 2;
  }
  const tessaro::tools::ScratchConfig config;
  QApplication app(argc, argv);
  tessaro::apply_application_look(app);
  const QDir out(QString::fromLocal8Bit(argv[1]));

  if (const auto dir = tessaro::usable_palette_dir()) {
    tessaro::Palette mine = tessaro::builtin_generic();
    mine.name = "My tubes";
    mine.save(*dir / "my-tubes.json");
  }

  tessaro::MainWindow window;
  window.resize(1280, 800);
  window.show();
  window.load_image_path(QString::fromLocal8Bit(argv[2]));
  if (!wait_until([&] { return !window.loading() && !window.line_art->runner()->busy(); }, 600000))
    return 1;

  window.tints->spn_n_colors->setValue(std::atoi(argv[3]));
  window.tints->chk_allow_modulator->setChecked(true);
  window.tints->chk_color_enable->setChecked(true);
  if (!wait_until(
          [&] {
            return !window.colors->runner()->busy() &&
                   !window.colors->debounce_timer()->isActive() && window.document().colour();
          },
          600000)) {
    return 1;
  }
  // The sidebar scrolled down to "4. Tints & acrylics".
  for (QWidget* w = window.grp_tints; w != nullptr; w = w->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
      scroll->ensureWidgetVisible(window.tints->lbl_color_info, 0, 8);
      break;
    }
  }
  window.tabs->setCurrentIndex(3);
  if (!save_widget(window, out.filePath("screenshot-tints.png"))) return 1;
  window.tabs->setCurrentIndex(1);
  if (!save_widget(window, out.filePath("screenshot-zones.png"))) return 1;
  window.tabs->setCurrentIndex(3);

  // "Edit…" runs the editor modally; the shots are taken inside its loop.
  bool edited = false;
  QTimer::singleShot(0, &window, [&] {
    auto* editor = qobject_cast<tessaro::PaletteEditorDialog*>(QApplication::activeModalWidget());
    if (editor == nullptr) return;
    edited = editor_shots(window, *editor, out);
    if (editor->isVisible()) editor->done(QDialog::Rejected);
  });
  window.tints->btn_palette_edit->click();
  if (!edited) return 1;

  QComboBox* palettes = window.tints->cmb_palette;
  palettes->showPopup();
  QWidget* popup = palettes->view()->window();
  if (!wait_until([&] { return popup->isVisible(); }, 10000)) return 1;
  // The drop-down's row and the buttons below it, with the list.
  const QRect box = QRect(palettes->mapToGlobal(QPoint(0, 0)), palettes->size());
  const QWidget* buttons = window.tints->btn_palette_edit->parentWidget();
  const QRect group = QRect(window.grp_tints->mapToGlobal(QPoint(0, 0)), window.grp_tints->size());
  const int bottom = buttons->mapToGlobal(QPoint(0, buttons->height())).y() + 6;
  const QRect row(QPoint(group.left(), box.top() - 6), QPoint(group.right(), bottom));
  const QRect list = QRect(popup->mapToGlobal(QPoint(0, 0)), popup->size());
  if (!save_screen_part(row.united(list).adjusted(-4, -4, 4, 4),
                        out.filePath("screenshot-palettes.png"))) {
    return 1;
  }
  palettes->hidePopup();
  return 0;
}
