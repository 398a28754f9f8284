// SPDX-License-Identifier: GPL-3.0-or-later
// Where things live: the per-user data directory, the read-only resources and
// help pages, where save dialogs start, and which potrace to run. Nothing is
// cached; every call looks again. Safe on any thread.
#pragma once

#include <filesystem>
#include <string>

namespace tessaro {

inline constexpr const char* APP_NAME = "Tessaro Studio";
inline constexpr const char* APP_TAGLINE = "Turn your Photos into Painting Guide";
inline constexpr const char* APP_TITLE =
    "Tessaro Studio \u2014 Turn your Photos into Painting Guide";
inline constexpr const char* APP_VERSION = "0.2.0";

namespace paths {

namespace fs = std::filesystem;

// Per-user data directory names: with a space on Windows and macOS, without
// one elsewhere.
inline constexpr const char* APP_DIR_NAME = "Tessaro Studio";
inline constexpr const char* APP_DIR_NAME_FLAT = "TessaroStudio";

// True when running as an installed program (the executable has its data tree
// at <exe dir>/../share/tessaro-studio); false in the build tree.
bool is_frozen();

// The installed program's data root (<exe dir>/../share/tessaro-studio), or
// the executable's directory when that does not exist. The help pages and
// resources are in its folder "tessaro".
fs::path data_root();

// Per-user writable directory, created with its parents on every call.
// Throws fs::filesystem_error when it cannot be created.
fs::path user_data_dir();
// user_data_dir() / "settings.json"; creates the directory, not the file.
fs::path settings_path();
// The same path, creating nothing: for readers that only look for the file.
fs::path settings_path_unmade();
// user_data_dir() / "palettes", created on every call.
fs::path palette_dir();
// The same folder, creating nothing: for readers of the stored palettes.
fs::path palette_dir_unmade();
// Read-only icon and banner directory; not created.
fs::path resources_dir();
// Read-only help pages directory; not created.
fs::path help_dir();
// Where "save as" dialogs start: ~/Documents/Tessaro Studio or ~/Tessaro Studio.
fs::path default_save_dir();
// The potrace program: a full path to an executable file, or the bare name.
std::string potrace_binary();

// The rules behind the functions above, with the platform and the
// environment given explicitly so that every rule can be tested anywhere.
// platform is "win32", "darwin", "linux", ...; env_value is the value of
// APPDATA on Windows or XDG_CONFIG_HOME elsewhere ("" when unset).
fs::path user_data_dir_for(const std::string& platform, const fs::path& home,
                           const std::string& env_value);
fs::path default_save_dir_for(const fs::path& home);
// The potrace to run: for an installed program, the one shipped beside it
// (data_root, data_root/bin, exe_dir); then the first in search_path (a PATH
// value, directories separated by ':' or ';' on Windows); then the usual
// system folders. The first regular, executable file wins, else "potrace".
std::string potrace_binary_for(bool frozen, const fs::path& data_root, const fs::path& exe_dir,
                               const std::string& search_path = "");

// The same answers for a program whose executable lives in exe_dir.
bool is_frozen_at(const fs::path& exe_dir);
fs::path data_root_at(const fs::path& exe_dir);
fs::path resources_dir_at(const fs::path& exe_dir);
fs::path help_dir_at(const fs::path& exe_dir);

// The home directory: $HOME, else the password database entry.
fs::path home_dir();
// Directory of the running executable.
fs::path executable_dir();

}  // namespace paths
}  // namespace tessaro

namespace tessaro::paths {
// Test seam: when set, potrace_binary() returns this instead of probing.
// Pass "" to clear. Not thread-safe against concurrent traces; set it before
// starting work.
void set_potrace_override(const std::string& path);
}  // namespace tessaro::paths
