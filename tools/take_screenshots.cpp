// Takes the README's screenshots of the real window (run under Xvfb):
//   take_screenshots OUT_DIR PHOTO
// writes OUT_DIR/screenshot.png (the window with PHOTO on the Source tab)
// and OUT_DIR/screenshot-outlines.png (its outlines on the Vector tab).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "tessaro/gui/app.h"
#include "tessaro/gui/main_window.h"

namespace {

// Runs the event loop until done() or timeout_ms have passed.
template <typename Done>
bool wait_until(Done done, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  return true;
}

bool save_window(QWidget& window, const QString& path) {
  wait_until([] { return false; }, 400);
  const QPixmap shot = window.grab();
  if (!shot.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("wrote %s (%dx%d)\n", qPrintable(path), shot.width(), shot.height());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: take_screenshots OUT_DIR PHOTO\n");
    return 2;
  }
  QApplication app(argc, argv);
  tessaro::apply_application_look(app);
  const QDir out(QString::fromLocal8Bit(argv[1]));
  const QString photo = QString::fromLocal8Bit(argv[2]);

  tessaro::MainWindow window;
  window.show();
  if (!wait_until([&] { return window.isVisible(); }, 5000)) return 1;
  wait_until([] { return false; }, 500);
  window.load_image_path(photo);
  if (!wait_until([&] { return !window.pipeline_busy(); }, 120000)) return 1;

  if (!save_window(window, out.filePath("screenshot.png"))) return 1;
  window.tabs->setCurrentIndex(2);
  if (!save_window(window, out.filePath("screenshot-outlines.png"))) return 1;
  return 0;
}
