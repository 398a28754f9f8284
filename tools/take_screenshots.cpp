// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the README's screenshots of the real window (run under Xvfb):
//   take_screenshots OUT_DIR PHOTO MODE [LEFT TOP RIGHT BOTTOM]
// (MODE: combined, outline or edges) writes OUT_DIR/screenshot.png (the window with PHOTO on the
// Source tab, cropped by dragging the frame's corners to the given image pixels) and
// OUT_DIR/screenshot-outlines.png (its outlines on the Vector tab), OUT_DIR/screenshot-grid.png
// (the sheets over them on the A4 grid tab), OUT_DIR/screenshot-help.png (the help window the
// "HELP" button opens), OUT_DIR/screenshot-menu.png (the File menu open),
// OUT_DIR/screenshot-minimum.png (the window at its smallest size) and
// OUT_DIR/screenshot-reopened.png (a new window, opened on the last photo with its crop).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "tessaro/gui/app.h"
#include "tessaro/gui/dialogs/help_dialog.h"
#include "tessaro/gui/document.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/presenters/color_presenter.h"
#include "tessaro/gui/presenters/export_presenter.h"
#include "tessaro/gui/presenters/line_art_presenter.h"
#include "tessaro/gui/views/crop_view.h"
#include "tessaro/gui/workers/color_job.h"
#include "tessaro/gui/workers/stage_runner.h"
#include "tools/screenshot_util.h"

using tessaro::tools::save_widget;
using tessaro::tools::wait_until;

namespace {

// Drags the crop frame's corner at from to to (image pixels) with the mouse.
void drag_corner(tessaro::CropView& view, QPointF from, QPointF to) {
  auto send = [&view](QEvent::Type type, QPointF scene_pt, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
    const QPointF local = view.viewportTransform().map(scene_pt);
    QMouseEvent e(type, local, view.viewport()->mapToGlobal(local), button, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 8) {
    std::fprintf(stderr, "usage: take_screenshots OUT_DIR PHOTO MODE [LEFT TOP RIGHT BOTTOM]\n");
    return 2;
  }
  const tessaro::tools::ScratchConfig config;
  QApplication app(argc, argv);
  tessaro::apply_application_look(app);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  const QString photo = QString::fromLocal8Bit(argv[2]);

  tessaro::MainWindow window;
  window.show();
  if (!wait_until([&] { return window.isVisible(); }, 5000)) return 1;
  wait_until([] { return false; }, 500);
  window.outline->cmb_mode->setCurrentText(QString::fromLocal8Bit(argv[3]));
  window.load_image_path(photo);
  if (!wait_until([&] { return !window.loading() && !window.line_art->runner()->busy(); }, 120000))
    return 1;
  if (argc == 8) {
    const QRectF full = window.view_src->crop_rect();
    drag_corner(*window.view_src, full.topLeft(), QPointF(std::atof(argv[4]), std::atof(argv[5])));
    drag_corner(*window.view_src, full.bottomRight(),
                QPointF(std::atof(argv[6]), std::atof(argv[7])));
    if (!wait_until([&] { return !window.loading() && !window.line_art->runner()->busy(); },
                    120000))
      return 1;
  }

  if (!save_widget(window, out.filePath("screenshot.png"))) return 1;
  window.tabs->setCurrentIndex(2);
  if (!save_widget(window, out.filePath("screenshot-outlines.png"))) return 1;
  window.tabs->setCurrentIndex(4);
  if (!save_widget(window, out.filePath("screenshot-grid.png"))) return 1;
  tessaro::HelpDialog* help = tessaro::HelpDialog::open_for(&window, QStringLiteral("overview"));
  if (!save_widget(*help, out.filePath("screenshot-help.png"))) return 1;
  help->close();

  // The File menu is a window of its own: the screen is taken, cut to the
  // window and the menu.
  window.tabs->setCurrentIndex(0);
  window.activateWindow();
  window.menu_file->popup(window.menuBar()->mapToGlobal(
      window.menuBar()->actionGeometry(window.menu_file->menuAction()).bottomLeft()));
  wait_until([] { return false; }, 600);
  const QRect area = window.frameGeometry().united(window.menu_file->geometry());
  const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(
      0, area.x(), area.y(), std::min(area.width(), 760), std::min(area.height(), 420));
  window.menu_file->hide();
  if (!screen.save(out.filePath("screenshot-menu.png"))) return 1;
  std::printf("wrote %s\n", qPrintable(out.filePath("screenshot-menu.png")));

  window.resize(window.minimumSize());
  if (!save_widget(window, out.filePath("screenshot-minimum.png"))) return 1;
  window.resize(1200, 760);
  window.close();

  tessaro::MainWindow::Options options;
  options.restore_session = true;
  tessaro::MainWindow again(options);
  again.show();
  if (!wait_until(
          [&] {
            return again.document().has_photo() && !again.loading() &&
                   !again.line_art->runner()->busy();
          },
          120000))
    return 1;
  if (!save_widget(again, out.filePath("screenshot-reopened.png"))) return 1;
  return 0;
}
