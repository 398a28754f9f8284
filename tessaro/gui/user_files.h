// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user files the window reads and writes (settings, stored palettes),
// asked for without failing: a home or data directory that cannot be created
// or written (read-only home, a file in the way) gives "absent", and the
// window then runs without stored palettes and saved settings instead of
// failing at start-up. GUI thread or any thread.
#pragma once

#include <QString>
#include <filesystem>
#include <optional>

namespace tessaro {

// paths::settings_path(), or absent when its directory cannot be made.
std::optional<std::filesystem::path> usable_settings_path();
// paths::palette_dir(), or absent when it cannot be made.
std::optional<std::filesystem::path> usable_palette_dir();

// The file a save dialog proposes: beside the photo, named after it
// ("/photos/wood-l.jpg" with "-settings.json" gives
// "/photos/wood-l-settings.json"); without a photo, fallback_name in the
// default save folder, or in the home folder while that one does not exist.
// Creates nothing: a folder appears only when the user saves there.
QString proposed_save_path(const QString& photo_path, const QString& suffix,
                           const QString& fallback_name);

}  // namespace tessaro
