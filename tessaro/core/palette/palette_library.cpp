// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/palette/palette_library.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <set>
#include <system_error>

#include "tessaro/core/errors.h"
#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/paths.h"

namespace tessaro {

namespace fs = std::filesystem;

namespace {

// palette_choices adds this and palette_by_display_name strips it, so both must use the same
// bytes. It also keeps a stored palette apart from a built-in one of the same name.
const char* const USER_PREFIX = "\U0001F4C1 ";  // folder sign and a space

// Whether stem, with any extension, is a device name Windows reserves in every
// folder (CON, PRN, AUX, NUL, COM0-9, LPT0-9 and the superscript 1-3 forms),
// letter case ignored. Such a file cannot be created there.
bool is_windows_device_name(std::u32string stem) {
  const size_t dot = stem.find(U'.');
  if (dot != std::u32string::npos) stem.resize(dot);
  for (char32_t& c : stem) {
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  }
  if (stem == U"CON" || stem == U"PRN" || stem == U"AUX" || stem == U"NUL") return true;
  if (stem.size() != 4 || (stem.compare(0, 3, U"COM") != 0 && stem.compare(0, 3, U"LPT") != 0)) {
    return false;
  }
  const char32_t d = stem[3];
  return (d >= U'0' && d <= U'9') || d == U'\u00B9' || d == U'\u00B2' || d == U'\u00B3';
}

}  // namespace

// Makes a file name stem: " Blu/Mare 2 " becomes "Blu_Mare_2". Separators and dots turn into
// underscores, so the result is a single path component. Different names can share a slug ("A/B"
// and "A_B"), so callers can't take a matching file name as proof of a matching palette.
std::string palette_slug(const std::string& name) {
  std::u32string s;
  for (char32_t c : QString::fromStdString(name).toUcs4()) {
    const bool keep = QChar::isLetterOrNumber(c) || c == U'-' || c == U'_' || c == U' ';
    s.push_back(keep ? c : U'_');
  }
  const size_t first = s.find_first_not_of(U' ');
  // An empty or all-blank name has nothing left to trim and gets a fixed stem.
  if (first == std::u32string::npos) return "palette";
  s = s.substr(first, s.find_last_not_of(U' ') - first + 1);
  // Done after trimming, or the outer blanks would survive as underscores.
  std::replace(s.begin(), s.end(), U' ', U'_');
  // Counts code points, not bytes, so the cut can't split a UTF-8 sequence.
  if (s.size() > 64) s.resize(64);
  // Tested on the finished stem, since trimming can expose a reserved name: " con " becomes "con"
  // and then "con_".
  if (is_windows_device_name(s)) s.push_back(U'_');
  return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size())).toStdString();
}

std::vector<fs::path> user_palette_files(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // A folder that is missing or can't be opened counts as holding no palettes.
  if (ec) return files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return {};
    const fs::path& p = it->path();
    std::error_code type_ec;
    // A failed type query has its own error code and merely skips that entry.
    if (p.extension() == ".json" && fs::is_regular_file(p, type_ec)) files.push_back(p);
  }
  // Directory order is unspecified; sorting keeps the list stable and decides which file wins when
  // two hold the same palette name.
  std::sort(files.begin(), files.end());
  return files;
}

namespace {

// A readable stored file of dir, with the palette in it and the name it is
// listed under.
struct StoredEntry {
  fs::path file;
  Palette palette;
  std::string shown;
};

// The readable stored files of dir, by path, each under a name of its own:
// its palette's name, or for a second file holding a name already listed
// (two files placed by hand) the first of "{name} (2)", "{name} (3)", ...
// that no stored palette holds. The file the window would store a name in
// (palette_slug) keeps the name itself.
std::vector<StoredEntry> stored_entries(const fs::path& dir) {
  std::vector<StoredEntry> out;
  for (const fs::path& file : user_palette_files(dir)) {
    try {
      Palette pal = Palette::load(file);
      out.push_back({file, std::move(pal), std::string()});
    } catch (const std::exception&) {
      // A stored file that cannot be read is simply not offered.
    }
  }
  std::set<std::string> used;
  for (const StoredEntry& e : out) used.insert(e.palette.name);
  std::set<std::string> listed;
  const auto own = [](const StoredEntry& e) {
    return e.file.filename() == fs::u8path(palette_slug(e.palette.name) + ".json");
  };
  for (bool own_files : {true, false}) {
    for (StoredEntry& e : out) {
      if (own(e) != own_files) continue;
      std::string shown = e.palette.name;
      for (int n = 2; listed.count(shown) != 0; ++n) {
        shown = e.palette.name + " (" + std::to_string(n) + ")";
        if (used.count(shown) != 0) shown = e.palette.name;  // held by another palette
      }
      listed.insert(shown);
      e.shown = shown;
    }
  }
  return out;
}

}  // namespace

std::vector<PaletteChoice> palette_choices(const fs::path& dir) {
  std::vector<PaletteChoice> out;
  for (size_t k = 0; k < BUILTIN_PALETTES.size(); ++k) {
    out.push_back({BUILTIN_DISPLAY_NAMES[k], BUILTIN_PALETTES[k].key});
  }
  for (const StoredEntry& e : stored_entries(dir)) {
    out.push_back({USER_PREFIX + e.shown, fs::absolute(e.file).string()});
  }
  return out;
}

std::string unused_palette_name(const std::string& name, const fs::path& dir,
                                const fs::path& except) {
  std::set<std::string> taken;
  std::error_code ec;
  for (const fs::path& file : user_palette_files(dir)) {
    // The file named by except doesn't reserve its name, because the caller may overwrite it. If
    // it doesn't exist, equivalent reports an error and returns false, so nothing is left out.
    if (fs::equivalent(file, except, ec)) continue;
    try {
      taken.insert(Palette::load(file).name);
    } catch (const std::exception&) {
      // Not listed, so its name is free.
    }
  }
  std::string out = name;
  // With "Mare" and "Mare (2)" taken, the result is "Mare (3)".
  for (int n = 2; taken.count(out) != 0; ++n) out = name + " (" + std::to_string(n) + ")";
  return out;
}

bool same_place(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  // Resolves links and dot segments even when the tail of the path doesn't exist, so different
  // spellings of one folder compare equal. An error on either side counts as a different place.
  const fs::path ca = fs::weakly_canonical(a, ec1);
  const fs::path cb = fs::weakly_canonical(b, ec2);
  return !ec1 && !ec2 && ca == cb;
}

PaletteImport plan_palette_import(const fs::path& file, const fs::path& dir) {
  PaletteImport out;
  out.palette = Palette::load(file);
  out.stored = file;
  // A file already in the folder is used where it is, under its own name.
  if (same_place(file.parent_path(), dir)) return out;
  // The file this name would normally be stored in. Excluding it lets a repeated import of "Mare"
  // replace Mare.json; if another file holds that name, the import becomes "Mare (2)".
  const fs::path own = dir / fs::u8path(palette_slug(out.palette.name) + ".json");
  out.palette.name = unused_palette_name(out.palette.name, dir, own);
  // The slug is taken again because the name may have changed: "Mare (2)" is stored as
  // Mare__2_.json.
  out.stored = dir / fs::u8path(palette_slug(out.palette.name) + ".json");
  out.copy = true;
  std::error_code ec;
  // Also true when the file there holds a differently named palette with the same slug.
  out.replaces = fs::exists(out.stored, ec);
  return out;
}

void finish_palette_import(const PaletteImport& import) {
  if (import.copy) import.palette.save(import.stored);
}

void delete_user_palette(const fs::path& file, const fs::path& dir) {
  std::error_code ec;
  // Both conditions must hold before anything is removed: a regular file, lying directly in dir.
  if (!fs::is_regular_file(file, ec) || !same_place(file.parent_path(), dir))
    throw InvalidArgument(file.string() + " is not a stored palette");
  // remove returns false without an error code when the file has vanished since the check, hence
  // the separate text.
  if (!fs::remove(file, ec) || ec)
    throw IoError("cannot delete " + file.string() + ": " +
                  (ec ? ec.message() : std::string("it is gone")));
}

Palette palette_by_display_name(const std::string& display_name, const fs::path& dir) {
  for (size_t k = 0; k < BUILTIN_PALETTES.size(); ++k) {
    if (display_name == BUILTIN_DISPLAY_NAMES[k]) return BUILTIN_PALETTES[k].make();
  }
  const std::string prefix = USER_PREFIX;
  if (display_name.compare(0, prefix.size(), prefix) == 0) {
    // The file the window stores a palette of that name in is read first, and
    // alone when it holds that palette; a file it cannot read is reported,
    // not passed over for another palette.
    const std::string name = display_name.substr(prefix.size());
    const fs::path own = dir / fs::u8path(palette_slug(name) + ".json");
    std::error_code ec;
    if (fs::is_regular_file(own, ec)) {
      Palette pal = Palette::load(own);
      if (pal.name == name) return pal;
    }
    // A file placed by hand under another name, or one listed under a name
    // of its own beside another of the same name.
    for (StoredEntry& e : stored_entries(dir)) {
      if (e.shown == name) return std::move(e.palette);
    }
  }
  throw InvalidArgument("unknown palette: " + display_name);
}

Palette palette_by_display_name(const std::string& display_name) {
  for (size_t k = 0; k < BUILTIN_PALETTES.size(); ++k) {
    if (display_name == BUILTIN_DISPLAY_NAMES[k]) return BUILTIN_PALETTES[k].make();
  }
  // Looking for a stored palette creates no folder.
  return palette_by_display_name(display_name, paths::palette_dir_unmade());
}

}  // namespace tessaro
