// SPDX-License-Identifier: GPL-3.0-or-later
// The palette choices a user picks from: the four built-ins under their
// drop-down captions, then every palette file stored in the user palette
// directory (paths::palette_dir()). Reads the file system on every call; any
// thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tessaro/core/palette/palette.h"

namespace tessaro {

// Drop-down captions of the built-ins, in BUILTIN_PALETTES order.
inline constexpr const char* BUILTIN_DISPLAY_NAMES[4] = {
    "Maimeri Polycolor (set of 25)",
    "Maimeri Acrilico 200ml (kit 98)",
    "Generic multi-brand (30)",
    "Custom (empty)",
};

struct PaletteChoice {
  std::string display_name;  // caption: a built-in's, or "📁 {palette name}"
  std::string data;          // built-in key, or the stored file's absolute path
};

// File-name stem for a palette name: every character that is not a Unicode
// letter or digit, "-", "_" or a space becomes "_"; outer spaces are trimmed;
// "palette" when nothing is left; spaces become "_"; at most 64 characters.
// A stem that Windows reserves for a device (CON, PRN, AUX, NUL, COM0-9,
// LPT0-9, any letter case) gets a trailing "_", so the file can be created on
// every system. "Tubi/Miei" -> "Tubi_Miei", "nul" -> "nul_".
std::string palette_slug(const std::string& name);

// The regular "*.json" files of dir, sorted by path; empty when dir cannot be
// listed.
std::vector<std::filesystem::path> user_palette_files(const std::filesystem::path& dir);

// The built-ins, then one "📁 {name}" entry per readable stored file of dir
// (unreadable files are skipped silently).
std::vector<PaletteChoice> palette_choices(const std::filesystem::path& dir);

// name, or when a stored file of dir other than except already holds a
// palette of that name, the first of "{name} (2)", "{name} (3)", ... that none
// holds: a palette imported beside a hand-placed one of the same name gets a
// name of its own, so its entry can be told apart and chosen.
std::string unused_palette_name(const std::string& name, const std::filesystem::path& dir,
                                const std::filesystem::path& except);

// Whether a and b name the same file or folder once links and relative parts
// are resolved; false when either cannot be resolved.
bool same_place(const std::filesystem::path& a, const std::filesystem::path& b);

// A palette file to keep among the stored palettes of dir: the palette read
// from it and the file that holds it there. A file already in dir stays where
// it is. One from elsewhere is copied to palette_slug(name) + ".json", its name
// first made unused_palette_name, so two entries alike never appear.
struct PaletteImport {
  Palette palette;
  std::filesystem::path stored;
  bool copy = false;      // stored is still to be written
  bool replaces = false;  // and a file of that name is there already
};
// Reads file, with Palette::load's errors.
PaletteImport plan_palette_import(const std::filesystem::path& file,
                                  const std::filesystem::path& dir);
// Writes the copy when one is to be made, with Palette::save's errors.
void finish_palette_import(const PaletteImport& import);

// Removes a stored palette file of dir. Throws InvalidArgument when file is
// not a regular file directly in dir, and IoError("cannot delete {file}:
// {reason}") when the system refuses.
void delete_user_palette(const std::filesystem::path& file, const std::filesystem::path& dir);

// The palette a caption names: a fresh built-in for a built-in caption, else
// the stored palette of that name in dir (or paths::palette_dir_unmade()): the file
// palette_slug(name) + ".json" when it holds that name, else the first other
// stored file that does. Throws InvalidArgument("unknown palette: {text}"),
// and Palette::load's errors when the file of that name cannot be read or is
// refused (too large, too many paints).
Palette palette_by_display_name(const std::string& display_name);
Palette palette_by_display_name(const std::string& display_name, const std::filesystem::path& dir);

}  // namespace tessaro
