// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/user_files.h"

#include <QDir>
#include <QFileInfo>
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

QString proposed_save_path(const QString& photo_path, const QString& suffix,
                           const QString& fallback_name) {
  if (!photo_path.isEmpty()) {
    const QFileInfo photo(photo_path);
    return QDir(photo.absolutePath()).filePath(photo.completeBaseName() + suffix);
  }
  QString dir;
  try {
    dir = QString::fromStdU16String(paths::default_save_dir().u16string());
  } catch (const std::exception&) {
  }
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::homePath();
  return QDir(dir).filePath(fallback_name);
}

}  // namespace tessaro
