// What the screenshot tools share: waiting on the event loop and saving a
// widget's picture.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QString>
#include <QThread>
#include <QWidget>
#include <cstdio>

namespace tessaro::tools {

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

// Lets pending paints settle, then writes widget's picture to path as PNG.
inline bool save_widget(QWidget& widget, const QString& path) {
  wait_until([] { return false; }, 400);
  const QPixmap shot = widget.grab();
  if (!shot.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("wrote %s (%dx%d)\n", qPrintable(path), shot.width(), shot.height());
  return true;
}

}  // namespace tessaro::tools
