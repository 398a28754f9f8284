#include <QApplication>
#include <QMainWindow>

#include "tessaro/core/paths.h"

int main() {
  int argc = 1;
  char name[] = "tessaro-studio";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QMainWindow w;
  w.setWindowTitle(QString::fromUtf8(tessaro::APP_TITLE));
  w.show();
  return app.exec();
}
