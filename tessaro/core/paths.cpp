// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/paths.h"

#include <mutex>
#include <system_error>
#include <vector>

#include "tessaro/core/platform/system.h"

namespace tessaro::paths {

namespace {

// A function-local static is built on first use, so the lock works even when called during another
// file's static initialisation.
std::mutex& override_mutex() {
  static std::mutex m;
  return m;
}

// Hold override_mutex while using the returned reference, since it exposes the shared string
// itself.
std::string& potrace_override() {
  static std::string value;
  return value;
}

std::string env_or_empty(const char* name) { return platform::environment_value(name); }

std::string platform_name() {
#if defined(_WIN32)
  return "win32";
#elif defined(__APPLE__)
  return "darwin";
#else
  return "linux";
#endif
}

bool dir_exists(const fs::path& p) {
  // With an error code the test does not throw: a path that cannot be examined counts as no
  // directory.
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool is_executable_file(const fs::path& p) { return platform::is_executable_file(p.string()); }

fs::path installed_data_root(const fs::path& exe_dir) {
  // Folds the ".." textually, without resolving links: /opt/x/bin becomes /opt/x/ followed by the
  // data subfolder.
  return (exe_dir / ".." / TESSARO_DATA_SUBDIR).lexically_normal();
}

// Installed: <prefix>/share/tessaro-studio/tessaro/<name>; in the build tree,
// <exe dir>/tessaro/<name>, which the build links to the sources.
fs::path data_dir_for(const fs::path& exe_dir, const char* name) {
  return data_root_at(exe_dir) / "tessaro" / name;
}

}  // namespace

fs::path home_dir() { return fs::path(platform::home_folder()); }

fs::path executable_dir() {
  const std::string exe = platform::executable_path();
  std::error_code ec;
  // With no known executable path the current folder stands in; if that fails too, the result is
  // an empty path.
  if (exe.empty()) return fs::current_path(ec);
  return fs::path(exe).parent_path();
}

bool is_frozen_at(const fs::path& exe_dir) { return dir_exists(installed_data_root(exe_dir)); }

fs::path data_root_at(const fs::path& exe_dir) {
  fs::path root = installed_data_root(exe_dir);
  return dir_exists(root) ? root : exe_dir;
}

bool is_frozen() { return is_frozen_at(executable_dir()); }

fs::path data_root() { return data_root_at(executable_dir()); }

fs::path resources_dir_at(const fs::path& exe_dir) { return data_dir_for(exe_dir, "resources"); }

fs::path help_dir_at(const fs::path& exe_dir) { return data_dir_for(exe_dir, "help"); }

fs::path user_data_dir_for(const std::string& platform, const fs::path& home,
                           const std::string& env_value) {
  // rfind with position 0 matches only at the start, so "win32" passes but "darwin", which
  // contains "win" further in, does not.
  if (platform.rfind("win", 0) == 0) {
    fs::path base = env_value.empty() ? home / "AppData" / "Roaming" : fs::path(env_value);
    return base / APP_DIR_NAME;
  }
  if (platform == "darwin") return home / "Library" / "Application Support" / APP_DIR_NAME;
  fs::path base = env_value.empty() ? home / ".config" : fs::path(env_value);
  return base / APP_DIR_NAME_FLAT;
}

namespace {
fs::path user_data_dir_unmade() {
  const std::string platform = platform_name();
  const std::string env = env_or_empty(platform == "win32" ? "APPDATA" : "XDG_CONFIG_HOME");
  return user_data_dir_for(platform, home_dir(), env);
}
}  // namespace

fs::path user_data_dir() {
  fs::path dir = user_data_dir_unmade();
  fs::create_directories(dir);
  return dir;
}

fs::path settings_path() { return user_data_dir() / "settings.json"; }

fs::path settings_path_unmade() { return user_data_dir_unmade() / "settings.json"; }

fs::path palette_dir() {
  fs::path dir = user_data_dir() / "palettes";
  fs::create_directories(dir);
  return dir;
}

fs::path palette_dir_unmade() { return user_data_dir_unmade() / "palettes"; }

fs::path resources_dir() { return resources_dir_at(executable_dir()); }

fs::path help_dir() { return help_dir_at(executable_dir()); }

fs::path default_save_dir_for(const fs::path& home) {
  // Only Documents has to exist; the program's own folder in it is neither checked nor created
  // here.
  if (dir_exists(home / "Documents")) return home / "Documents" / APP_NAME;
  return home / APP_NAME;
}

fs::path default_save_dir() { return default_save_dir_for(home_dir()); }

std::string potrace_binary_for(bool frozen, const fs::path& root, const fs::path& exe_dir,
                               const std::string& search_path) {
  std::vector<fs::path> candidates;
  if (frozen) {
    // Candidates are tried in the order they are added, so the shipped copies win over PATH and
    // PATH over the fixed folders.
    candidates = {root / "potrace", root / "bin" / "potrace", exe_dir / "potrace"};
  }
#if defined(_WIN32)
  const char separator = ';';
  const char* program = "potrace.exe";
#else
  const char separator = ':';
  const char* program = "potrace";
#endif
  // Each turn handles one entry, and <= lets the last end at the string's end. "/a::/b" gives /a,
  // an empty entry that is skipped, then /b; start becomes 7, past size 6, and the loop stops.
  for (size_t start = 0; start <= search_path.size();) {
    size_t end = search_path.find(separator, start);
    if (end == std::string::npos) end = search_path.size();
    // An empty entry means the current folder, which a program found by
    // accident there should not be taken from.
    if (end > start)
      candidates.push_back(fs::path(search_path.substr(start, end - start)) / program);
    start = end + 1;
  }
  for (const char* p :
       {"/opt/homebrew/bin/potrace", "/usr/local/bin/potrace", "/usr/bin/potrace"}) {
    candidates.emplace_back(p);
  }
  for (const fs::path& c : candidates) {
    if (is_executable_file(c)) return c.string();
  }
  // The bare name leaves the search to whoever starts the program.
  return "potrace";
}

std::string potrace_binary() {
  {
    std::lock_guard<std::mutex> lock(override_mutex());
    // The string is copied into the result while the lock is still held. The inner block then
    // releases the lock before the slower file probing below.
    if (!potrace_override().empty()) return potrace_override();
  }
  return potrace_binary_for(is_frozen(), data_root(), executable_dir(), env_or_empty("PATH"));
}

void set_potrace_override(const std::string& path) {
  std::lock_guard<std::mutex> lock(override_mutex());
  potrace_override() = path;
}

}  // namespace tessaro::paths
