/*
 * Calls the path lookups and turns a std::exception from either into an empty optional, so a
 * caller tests a value instead of catching.
 */
#include "tessaro/gui/user_files.h"

#include <exception>

#include "tessaro/core/paths.h"

namespace tessaro {

std::optional<std::filesystem::path> usable_settings_path() {
  try {
    return paths::settings_path();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::filesystem::path> usable_palette_dir() {
  try {
    return paths::palette_dir();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace tessaro
