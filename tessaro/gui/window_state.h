// SPDX-License-Identifier: GPL-3.0-or-later
// What the window remembers between runs besides the settings: its place and
// size, the splitter, the folder photos were last opened from, the recent
// photos and the last photo with its crop. Kept in "window.json" beside
// settings.json, apart from it, since a settings file saved for a friend or
// another computer carries no paths and no screen places. Plain data and
// its file; any thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>

namespace tessaro {

inline constexpr int RECENT_PHOTOS_MAX = 10;

struct WindowState {
  QByteArray geometry;  // QWidget::saveGeometry(); empty: none yet
  QList<int> splitter;  // the sidebar's and the previews' widths
  QString photo_folder;
  QStringList recent_photos;  // newest first, at most RECENT_PHOTOS_MAX
  QString last_photo;         // empty: none
  std::optional<QRect> last_crop;

  // Puts path first, once, keeping at most RECENT_PHOTOS_MAX.
  void add_recent(const QString& path);
};

// The state in file; an empty state when it is missing, unreadable or not
// a state file (the window then opens as it would the first time).
WindowState read_window_state(const std::filesystem::path& file);
// Writes the state whole. Throws IoError when it cannot.
void write_window_state(const std::filesystem::path& file, const WindowState& state);

}  // namespace tessaro
