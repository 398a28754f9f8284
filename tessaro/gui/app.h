// Start-up: the application object, icon, splash banner, font and compact
// style sheet, then the main window and the event loop. GUI thread only.
#pragma once

#include <optional>

class QApplication;

namespace tessaro {

class MainWindow;

// The compact style sheet applied to the whole application.
extern const char* const COMPACT_QSS;

// How long the splash stays after the main window is shown, in ms.
inline constexpr int SPLASH_MS = 4000;

// The width at which a banner banner_w_px wide is shown on a screen whose
// available width is available_width_px (absent: no screen). The limit is
// 60 % of the available width, truncated; a wider banner is scaled down to
// exactly the limit (keeping its aspect ratio), a narrower one keeps its size.
int banner_display_width(int banner_w_px, std::optional<int> available_width_px);

// The 11-point application font, then COMPACT_QSS over it.
void apply_application_look(QApplication& app);

// SIGTERM, SIGINT and SIGHUP (each unless ignored at start) close window as
// closing it does: an export is cancelled and its file removed, the settings
// are saved (a failure is told on standard error, as nobody may be there to
// answer a box). A second signal before the window is gone ends the program
// at once, its temporary files removed. Call once.
void close_on_quit_signals(MainWindow& window);

// The whole start-up; returns the event loop's exit code.
int run_application();

}  // namespace tessaro
