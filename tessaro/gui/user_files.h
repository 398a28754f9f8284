// The per-user files the window reads and writes (settings, stored palettes),
// asked for without failing: a home or data directory that cannot be created
// or written (read-only home, a file in the way) gives "absent", and the
// window then runs without stored palettes and saved settings instead of
// failing at start-up. GUI thread or any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace tessaro {

// paths::settings_path(), or absent when its directory cannot be made.
std::optional<std::filesystem::path> usable_settings_path();
// paths::palette_dir(), or absent when it cannot be made.
std::optional<std::filesystem::path> usable_palette_dir();

}  // namespace tessaro
