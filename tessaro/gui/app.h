// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the application object, icon, splash banner, font and compact
// style sheet, then the main window and the event loop. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QApplication;
class QSplashScreen;
class QWidget;

namespace tessaro {

class MainWindow;

// The compact style sheet applied to the whole application.
extern const char* const COMPACT_QSS;

// The banner at banner_path in a splash screen, shown and painted; null when
// there is no such picture. It does not stay on top of other windows.
std::unique_ptr<QSplashScreen> show_splash(const QString& banner_path);
// The splash closes as the main window appears (finish(), without staying
// on top of it): a painter who opens the program wants to work at once.
void hand_over_splash(QSplashScreen& splash, QWidget& window);

// The width at which a banner banner_w_px wide is shown on a screen whose
// available width is available_width_px (absent: no screen). The limit is
// 60 % of the available width, truncated; a wider banner is scaled down to
// exactly the limit (keeping its aspect ratio), a narrower one keeps its size.
int banner_display_width(int banner_w_px, std::optional<int> available_width_px);

// The compact text size: COMPACT_FONT_PX on a desktop whose font is
// COMPACT_BASE_DESKTOP_PT or smaller, growing with it above (a 12 pt desktop
// gets 15 px), so painters who set larger text get it here too.
inline constexpr int COMPACT_FONT_PX = 11;
inline constexpr double COMPACT_BASE_DESKTOP_PT = 9.0;
int compact_font_px(double desktop_pt);
// COMPACT_QSS with its text at font_px.
QString compact_style_sheet(int font_px);

// The application font (11 points, or the desktop's when larger), then the
// compact style sheet at compact_font_px of the desktop's font over it.
void apply_application_look(QApplication& app);

// SIGTERM, SIGINT and SIGHUP (each unless ignored at start) close window as
// closing it does: an export is cancelled and its file removed, the settings
// are saved (a failure is told on standard error, as nobody may be there to
// answer a box). A second signal before the window is gone ends the program
// at once, its temporary files removed. Call once.
void close_on_quit_signals(MainWindow& window);

// The photo named on the command line (args without the program's name):
// the first argument that does not start with "-", or the first after
// "--"; "" for none. A desktop's file manager passes the photos opened with
// the program this way.
QString photo_argument(const QStringList& args);

// The whole start-up; returns the event loop's exit code. Of the arguments
// only a photo to open is taken (photo_argument); the program has no options.
int run_application(int argc = 0, char** argv = nullptr);

}  // namespace tessaro
