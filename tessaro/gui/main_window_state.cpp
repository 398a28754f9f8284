// SPDX-License-Identifier: GPL-3.0-or-later
// What the window remembers besides the settings (window_state.h): read when
// the window is built, written when it closes, never with a message: losing
// the window's place is no reason to keep a painter from closing.
#include <QAction>
#include <QFileInfo>
#include <QSplitter>
#include <exception>
#include <filesystem>

#include "tessaro/core/paths.h"
#include "tessaro/gui/document.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/user_files.h"

namespace tessaro {

namespace {

std::filesystem::path state_file_unmade() {
  return paths::settings_path_unmade().parent_path() / "window.json";
}

}  // namespace

void MainWindow::restore_window_state(const Options& options) {
  try {
    state_ = read_window_state(state_file_unmade());
  } catch (const std::exception&) {
    state_ = WindowState{};
  }
  last_image_dir_ = state_.photo_folder;
  if (options.restore_session) {
    if (!state_.geometry.isEmpty()) restoreGeometry(state_.geometry);
    if (state_.splitter.size() == 2) splitter_->setSizes(state_.splitter);
  }
  if (!options.photo.isEmpty()) {
    load_image_path(QFileInfo(options.photo).absoluteFilePath());
  } else if (options.restore_session && act_reopen_last_photo->isChecked() &&
             !state_.last_photo.isEmpty() && QFileInfo(state_.last_photo).isFile()) {
    if (state_.last_crop) pending_crop_ = std::make_pair(state_.last_photo, *state_.last_crop);
    load_image_path(state_.last_photo);
  }
}

void MainWindow::save_window_state() {
  state_.geometry = saveGeometry();
  state_.splitter = splitter_->sizes();
  state_.photo_folder = last_image_dir_;
  state_.last_photo = photo_path_;
  state_.last_crop.reset();
  if (!photo_path_.isEmpty() && doc_->crop()) state_.last_crop = *doc_->crop();
  const std::optional<std::filesystem::path> settings = usable_settings_path();
  if (!settings) return;
  try {
    write_window_state(settings->parent_path() / "window.json", state_);
  } catch (const std::exception&) {
    // The window opens at its first place next time; nothing else is lost.
  }
}

}  // namespace tessaro
