// Takes the README's screenshots of the colour workspace (run under Xvfb):
//   take_colour_screenshots OUT_DIR PHOTO TINTS
// writes OUT_DIR/screenshot-tints.png (the Tints tab after a colour run of
// PHOTO with TINTS tints, three-tube mixes on), OUT_DIR/screenshot-zones.png
// (its Zones tab) and OUT_DIR/screenshot-palette-editor.png (the palette
// editor on the palette in use).
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "tessaro/gui/app.h"
#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/dialogs/palette_editor.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/views/tints_group.h"
#include "tools/screenshot_util.h"

using tessaro::tools::save_widget;
using tessaro::tools::wait_until;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: take_colour_screenshots OUT_DIR PHOTO TINTS\n");
    return 2;
  }
  const tessaro::tools::ScratchConfig config;
  QApplication app(argc, argv);
  tessaro::apply_application_look(app);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  tessaro::MainWindow window;
  window.resize(1280, 800);
  window.show();
  window.load_image_path(QString::fromLocal8Bit(argv[2]));
  if (!wait_until([&] { return !window.loading() && !window.pipeline_busy(); }, 600000)) return 1;

  window.tints->spn_n_colors->setValue(std::atoi(argv[3]));
  window.tints->chk_allow_modulator->setChecked(true);
  window.tints->chk_color_enable->setChecked(true);
  if (!wait_until(
          [&] {
            return !window.color_busy() && !window.color_debounce_timer()->isActive() &&
                   window.color_outcome();
          },
          600000)) {
    return 1;
  }
  window.tabs->setCurrentIndex(3);
  if (!save_widget(window, out.filePath("screenshot-tints.png"))) return 1;
  window.tabs->setCurrentIndex(1);
  if (!save_widget(window, out.filePath("screenshot-zones.png"))) return 1;

  tessaro::QtDialogs dialogs;
  tessaro::PaletteEditorDialog editor(window.palette(), dialogs, &window);
  editor.show();
  if (!save_widget(editor, out.filePath("screenshot-palette-editor.png"))) return 1;
  return 0;
}
