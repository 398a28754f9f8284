// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/app.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QSplashScreen>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <memory>

#include "tessaro/core/checked_file.h"
#include "tessaro/core/image_memory.h"
#include "tessaro/core/paths.h"
#include "tessaro/core/platform/process.h"
#include "tessaro/gui/main_window.h"

namespace tessaro {

const char* const COMPACT_QSS =
    "* { font-size: 11px; }\n"
    "QGroupBox { font-size: 11px; font-weight: bold; margin-top: 6px; padding-top: 4px;"
    " border: 1px solid rgba(127,127,127,0.35); border-radius: 3px; }\n"
    "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 3px; }\n"
    "QPushButton { padding: 2px 8px; min-height: 18px; }\n"
    "QComboBox, QSpinBox, QDoubleSpinBox, QLineEdit { min-height: 18px; padding: 0 4px; }\n"
    "QCheckBox { spacing: 4px; }\n"
    "QCheckBox::indicator { width: 13px; height: 13px; }\n"
    "QLabel { padding: 0; }\n"
    "QSlider::groove:horizontal { height: 4px; }\n"
    "QSlider::handle:horizontal { width: 12px; margin: -5px 0; }\n"
    "QToolTip { font-size: 11px; padding: 3px 6px; }\n"
    "QHeaderView::section, QTableView, QListView { font-size: 11px; }\n"
    "QScrollBar:vertical, QScrollBar:horizontal { background: transparent; }\n"
    "QScrollBar:vertical { width: 10px; }\n"
    "QScrollBar:horizontal { height: 10px; }\n";

// On a screen 1001 pixels wide the limit is 600.6, cut to 600: a banner of 800 is shown at 600,
// one of 500 stays at 500. Without a screen there is no limit.
int banner_display_width(int banner_w_px, std::optional<int> available_width_px) {
  if (!available_width_px) return banner_w_px;
  const int limit = static_cast<int>(*available_width_px * 0.6);
  return banner_w_px > limit ? limit : banner_w_px;
}

int compact_font_px(double desktop_pt) {
  if (!(desktop_pt > COMPACT_BASE_DESKTOP_PT)) return COMPACT_FONT_PX;
  return static_cast<int>(std::nearbyint(COMPACT_FONT_PX * desktop_pt / COMPACT_BASE_DESKTOP_PT));
}

QString compact_style_sheet(int font_px) {
  QString qss = QString::fromUtf8(COMPACT_QSS);
  if (font_px != COMPACT_FONT_PX) {
    qss.replace(QStringLiteral("font-size: %1px;").arg(COMPACT_FONT_PX),
                QStringLiteral("font-size: %1px;").arg(font_px));
  }
  return qss;
}

void apply_application_look(QApplication& app) {
  // The desktop's own size, as it was before the program set one.
  static const double desktop_pt = QApplication::font().pointSizeF();
  QFont font = QApplication::font();
  font.setPointSizeF(std::max(11.0, desktop_pt));
  QApplication::setFont(font);
  app.setStyleSheet(compact_style_sheet(compact_font_px(desktop_pt)));
}

namespace {

// An empty string stands for a missing file; the callers then go on without the icon or banner, so
// neither is needed to start.
QString resource_file(const char* name) {
  const QString path = QString::fromStdString((paths::resources_dir() / name).string());
  return QFileInfo(path).isFile() ? path : QString();
}

}  // namespace

std::unique_ptr<QSplashScreen> show_splash(const QString& banner_path) {
  if (banner_path.isEmpty()) return nullptr;
  QPixmap banner(banner_path);
  if (banner.isNull()) return nullptr;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const int width = banner_display_width(banner.width(), screen->availableGeometry().width());
    if (width != banner.width()) banner = banner.scaledToWidth(width, Qt::SmoothTransformation);
  }
  auto splash = std::make_unique<QSplashScreen>(banner);
  splash->show();
  QApplication::processEvents();
  return splash;
}

void hand_over_splash(QSplashScreen& splash, QWidget& window) { splash.finish(&window); }

QString photo_argument(const QStringList& args) {
  bool options_over = false;
  for (const QString& a : args) {
    if (!options_over && a == QStringLiteral("--")) {
      options_over = true;
      continue;
    }
    if (a.isEmpty() || (!options_over && a.startsWith(QLatin1Char('-')))) continue;
    return a;
  }
  return QString();
}

void close_on_quit_signals(MainWindow& window) {
  const int fd = platform::route_signals_to_pipe({SIGTERM, SIGINT, SIGHUP}, remove_temp_files_now);
  // Without a pipe there is nothing to watch, and the window runs without this way of closing.
  if (fd < 0) return;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [notifier, &window] {
    // Nothing here reads the descriptor, so it could stay readable and activate the notifier again
    // while the window is closing.
    notifier->setEnabled(false);
    window.close_for_signal();
  });
}

int run_application(int argc_in, char** argv_in) {
  QStringList args;
  for (int i = 1; i < argc_in && argv_in != nullptr; ++i) args << QFile::decodeName(argv_in[i]);
  // Before anything opens a file: none may take a standard stream's number.
  platform::open_closed_standard_streams();
  platform::ignore_write_signals();
  // The program takes no options: only its name reaches the application
  // (a photo named after it is taken below).
  static int argc = 1;
  static char name[] = "tessaro-studio";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> owned;
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) {
    // The program's own start, before any image is made.
    use_big_pages_for_images();
    owned = std::make_unique<QApplication>(argc, argv);
    app = owned.get();
  }

  const QString name_text = QString::fromUtf8(APP_NAME);
  // The display name is the application name ("Tessaro Studio") without
  // being set: once set, Qt appends it to every window title, and the main
  // window's title, which starts with the name, would show it twice.
  QApplication::setApplicationName(name_text);
  QApplication::setOrganizationName(name_text);

  const QString icon_path = resource_file("icon.png");
  if (!icon_path.isEmpty()) QApplication::setWindowIcon(QIcon(icon_path));
  std::unique_ptr<QSplashScreen> splash = show_splash(resource_file("banner.jpg"));

  apply_application_look(*app);

  MainWindow::Options options;
  options.restore_session = true;
  options.photo = photo_argument(args);
  MainWindow window(options);
  close_on_quit_signals(window);
  if (!icon_path.isEmpty()) window.setWindowIcon(QIcon(icon_path));
  window.show();
  if (splash) hand_over_splash(*splash, window);
  return app->exec();
}

}  // namespace tessaro
