// SPDX-License-Identifier: GPL-3.0-or-later
// What the screenshot tools share: waiting on the event loop and saving a
// widget's picture.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <cstdio>

namespace tessaro::tools {

// The window reads and writes the standard settings file. While one of these
// lives, the per-user data folder is a temporary one: the pictures show the
// initial values and the user's own file is left alone. Make it before the
// application.
class ScratchConfig {
 public:
  ScratchConfig() { qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8()); }

 private:
  QTemporaryDir dir_;
};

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
