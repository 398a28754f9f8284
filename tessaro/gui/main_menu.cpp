// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar: File (open, recent photos, the PDF and SVG, settings, quit),
// View (zoom of the preview shown) and Help, with the desktop's usual
// shortcuts. Each entry does what its sidebar button does; the buttons stay.
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

#include "tessaro/core/controls.h"
#include "tessaro/core/paths.h"
#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/dialogs/help_dialog.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/presenters/export_presenter.h"
#include "tessaro/gui/views/tints_tab.h"
#include "tessaro/gui/views/zoom_view.h"

namespace tessaro {

namespace {

QAction* add_action(QMenu* menu, const QString& text, const QKeySequence& keys,
                    const QString& tip) {
  QAction* a = menu->addAction(text);
  if (!keys.isEmpty()) a->setShortcut(keys);
  a->setShortcutContext(Qt::WindowShortcut);
  a->setStatusTip(tip);
  a->setToolTip(tip);
  return a;
}

}  // namespace

ZoomView* MainWindow::current_view() const {
  QWidget* page = tabs->currentWidget();
  if (page == nullptr) return nullptr;
  if (auto* view = qobject_cast<ZoomView*>(page)) return view;
  if (page == tints_tab) return view_tints;
  return page->findChild<ZoomView*>();
}

void MainWindow::build_menu_bar() {
  QMenuBar* bar = menuBar();

  menu_file = bar->addMenu(QStringLiteral("&File"));
  act_open = add_action(menu_file, QStringLiteral("&Open\u2026"), QKeySequence::Open,
                        QStringLiteral("Choose a photo to work on"));
  connect(act_open, &QAction::triggered, this, &MainWindow::open_image);
  menu_recent = menu_file->addMenu(QStringLiteral("Open &Recent"));
  // Rebuilt as the File menu opens: the entry is enabled once there is a
  // photo to list, and lists the ones that are there now.
  connect(menu_file, &QMenu::aboutToShow, this, &MainWindow::rebuild_recent_menu);
  rebuild_recent_menu();
  menu_file->addSeparator();
  act_export_pdf =
      add_action(menu_file, QStringLiteral("&Export PDF\u2026"), QKeySequence(Qt::CTRL | Qt::Key_E),
                 QStringLiteral("Print the painting guide: every sheet at real size in one PDF"));
  connect(act_export_pdf, &QAction::triggered, exports, &ExportPresenter::export_pdf);
  act_save_svg = add_action(menu_file, QStringLiteral("Save &SVG\u2026"), QKeySequence(),
                            QStringLiteral("Save the outline drawing as a vector file"));
  connect(act_save_svg, &QAction::triggered, exports, &ExportPresenter::save_svg);
  menu_file->addSeparator();
  act_save_settings =
      add_action(menu_file, QStringLiteral("Save Se&ttings\u2026"), QKeySequence::Save,
                 QStringLiteral("Save all current parameters to a JSON file"));
  connect(act_save_settings, &QAction::triggered, this, &MainWindow::save_settings);
  act_load_settings =
      add_action(menu_file, QStringLiteral("&Load Settings\u2026"), QKeySequence(),
                 QStringLiteral("Load parameters from a previously saved JSON file"));
  connect(act_load_settings, &QAction::triggered, this, &MainWindow::load_settings);
  act_reopen_last_photo =
      add_action(menu_file, QStringLiteral("Reopen the last photo at start"), QKeySequence(),
                 QStringLiteral("Open the photo you had open at the last close, with its crop"));
  act_reopen_last_photo->setCheckable(true);
  act_reopen_last_photo->setChecked(controls::REOPEN_LAST_PHOTO.initial);
  menu_file->addSeparator();
  act_quit = add_action(menu_file, QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
                        QStringLiteral("Close Tessaro Studio (your settings are kept)"));
  // Ctrl+W closes the one window too, which ends the program as Quit does.
  act_quit->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_W)});
  act_quit->setMenuRole(QAction::QuitRole);
  connect(act_quit, &QAction::triggered, this, &QWidget::close);

  menu_view = bar->addMenu(QStringLiteral("&View"));
  act_zoom_in = add_action(menu_view, QStringLiteral("Zoom &In"), QKeySequence::ZoomIn,
                           QStringLiteral("Enlarge the preview"));
  connect(act_zoom_in, &QAction::triggered, this, [this] {
    if (ZoomView* v = current_view()) v->zoom_by(1);
  });
  act_zoom_out = add_action(menu_view, QStringLiteral("Zoom &Out"), QKeySequence::ZoomOut,
                            QStringLiteral("Shrink the preview"));
  connect(act_zoom_out, &QAction::triggered, this, [this] {
    if (ZoomView* v = current_view()) v->zoom_by(-1);
  });
  act_zoom_fit =
      add_action(menu_view, QStringLiteral("&Fit to Window"), QKeySequence(Qt::CTRL | Qt::Key_0),
                 QStringLiteral("Show the whole picture"));
  connect(act_zoom_fit, &QAction::triggered, this, [this] {
    if (ZoomView* v = current_view()) v->fit();
  });

  menu_help = bar->addMenu(QStringLiteral("&Help"));
  act_help =
      add_action(menu_help, QStringLiteral("&Help"), QKeySequence::HelpContents,
                 QStringLiteral("Open the help wiki (concepts, controls, step-by-step guide)"));
  connect(act_help, &QAction::triggered, this, &MainWindow::open_help);
  act_about = add_action(menu_help, QStringLiteral("&About Tessaro Studio"), QKeySequence(),
                         QStringLiteral("Version and licence"));
  act_about->setMenuRole(QAction::AboutRole);
  connect(act_about, &QAction::triggered, this, &MainWindow::show_about);
}

void MainWindow::rebuild_recent_menu() {
  menu_recent->clear();
  for (const QString& path : state_.recent_photos) {
    QAction* a = menu_recent->addAction(QFileInfo(path).fileName());
    a->setToolTip(path);
    a->setStatusTip(path);
    a->setData(path);
    a->setEnabled(QFileInfo(path).isFile());
    connect(a, &QAction::triggered, this, [this, path] {
      last_image_dir_ = QFileInfo(path).absolutePath();
      load_image_path(path);
    });
  }
  menu_recent->setEnabled(!state_.recent_photos.isEmpty());
}

void MainWindow::show_about() {
  dialogs_->information(
      this, QStringLiteral("About %1").arg(QString::fromUtf8(APP_NAME)),
      QStringLiteral("%1 %2\n%3\n\nTurns a photograph into a printable painting guide: outlines "
                     "and colour zones at the real size of your canvas, tiled over sheets of "
                     "paper.\n\nFree software under the GNU General Public License, version 3 "
                     "or later.")
          .arg(QString::fromUtf8(APP_NAME), QString::fromUtf8(APP_VERSION),
               QString::fromUtf8(APP_TAGLINE)));
}

}  // namespace tessaro
