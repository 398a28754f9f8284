// SPDX-License-Identifier: GPL-3.0-or-later
// Settings in the window: the controls as one Settings record and back, the
// "Save settings…" / "Load settings…" row, and the standard settings file,
// read when the window is built and written when it closes. tessaro-cli reads
// that same file when it is given no --settings.
#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tessaro/core/checked_file.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/paths.h"
#include "tessaro/core/settings.h"
#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/document.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/groups/settings_row.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/presenters/export_presenter.h"
#include "tessaro/gui/presenters/line_art_presenter.h"
#include "tessaro/gui/user_files.h"

namespace tessaro {

namespace fs = std::filesystem;

namespace {

// A settings file is a few hundred bytes; anything this large is not one,
// and reading it would only stall the window.
constexpr qint64 MAX_SETTINGS_FILE_BYTES = qint64(1) << 20;

QString path_text(const fs::path& p) { return QString::fromStdU16String(p.u16string()); }

fs::path to_path(const QString& s) { return fs::path(s.toStdU16String()); }

// The bytes of a settings file. Throws FileNotFound("cannot read {path}:
// {reason}") for what is not a readable regular file (a folder or a pipe
// would block or fail later), and InvalidArgument for a file too large.
std::string read_settings_text(const fs::path& path) {
  const QString name = path_text(path);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    const bool exists = fs::exists(path, ec);
    throw FileNotFound(QStringLiteral("cannot read %1: %2")
                           .arg(name, exists ? QStringLiteral("not a regular file")
                                             : QStringLiteral("No such file or directory"))
                           .toStdString());
  }
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    throw FileNotFound(
        QStringLiteral("cannot read %1: %2").arg(name, file.errorString()).toStdString());
  }
  if (file.size() > MAX_SETTINGS_FILE_BYTES) {
    throw InvalidArgument(QStringLiteral("%1 is too large for a settings file (%2 bytes)")
                              .arg(name)
                              .arg(file.size())
                              .toStdString());
  }
  const QByteArray bytes = file.read(MAX_SETTINGS_FILE_BYTES + 1);
  if (file.error() != QFileDevice::NoError) {
    throw FileNotFound(
        QStringLiteral("cannot read %1: %2").arg(name, file.errorString()).toStdString());
  }
  return bytes.toStdString();
}

// Moves a file the window could not read to "{name}.bad" beside it (or
// "{name}.bad2", ... when that is taken); the new name, or absent when it
// cannot be moved.
std::optional<fs::path> keep_unreadable_file(const fs::path& path) {
  for (int n = 1; n < 100; ++n) {
    fs::path kept = path;
    kept += n == 1 ? std::string(".bad") : ".bad" + std::to_string(n);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(kept, ec))) continue;
    fs::rename(path, kept, ec);
    if (ec) return std::nullopt;
    return kept;
  }
  return std::nullopt;
}

}  // namespace

Settings MainWindow::collect_settings() const {
  Settings s;
  const OutlineSettings o = outline->values();
  s.pipeline = o.pipeline;
  s.solid_as_outline_mm = o.solid_as_outline_mm;
  s.autorun = o.autorun;
  s.paneling = paneling->values();
  s.color = tints->values();
  s.look.outline_tone = sld_outline_grey->value();
  s.look.zone_tone = sld_zone_grey->value();
  s.window.reopen_last_photo = act_reopen_last_photo->isChecked();
  return s;
}

void MainWindow::apply_settings(const Settings& s) {
  // The units first: every length below is given in the units they set.
  if (s.paneling.units == controls::UNITS_CHOICES[0] ||
      s.paneling.units == controls::UNITS_CHOICES[1]) {
    paneling->set_imperial(s.paneling.units == controls::UNITS_CHOICES[1]);
  }
  outline->set_values({s.pipeline, s.solid_as_outline_mm, s.autorun});
  paneling->set_values(s.paneling);
  tints->set_values(s.color);
  sld_outline_grey->setValue(s.look.outline_tone);
  sld_zone_grey->setValue(s.look.zone_tone);
  act_reopen_last_photo->setChecked(s.window.reopen_last_photo);
}

// On top of the controls' values, so that keys the file lacks leave their
// controls as they are; the whole file is checked before anything is applied.
Settings MainWindow::read_settings_for_window(const fs::path& path,
                                              std::vector<std::string>* notes) const {
  const LengthReading lengths =
      paneling->is_imperial() ? LengthReading::imperial : LengthReading::metric;
  return parse_settings(read_settings_text(path), collect_settings(), notes, lengths);
}

SettingsRow* MainWindow::build_settings_row() {
  settings_row = new SettingsRow;
  connect(settings_row->btn_save_settings, &QPushButton::clicked, this, &MainWindow::save_settings);
  connect(settings_row->btn_load_settings, &QPushButton::clicked, this, &MainWindow::load_settings);
  return settings_row;
}

// Proposed beside the photo under its name, never on the standard file,
// which the window writes over at every close.
void MainWindow::save_settings() {
  const QString chosen =
      dialogs_->save_file_name(this, QStringLiteral("Save settings"),
                               proposed_save_path(photo_path_, QStringLiteral("-settings.json"),
                                                  QStringLiteral("settings.json")),
                               QStringLiteral("JSON (*.json)"));
  if (chosen.isEmpty()) return;
  try {
    const fs::path target = to_path(chosen);
    check_save_target(target.string(), exports->kept_files(true));
    write_settings_file(target, collect_settings());
  } catch (const std::exception& e) {
    dialogs_->critical(this, QStringLiteral("Error"),
                       QStringLiteral("Save failed:\n") + QString::fromStdString(e.what()));
    return;
  }
  status_msg->setText(QStringLiteral("Settings saved: ") + chosen);
}

void MainWindow::load_settings() {
  const std::optional<fs::path> standard = usable_settings_path();
  const QString chosen =
      dialogs_->open_file_name(this, QStringLiteral("Load settings"),
                               standard ? path_text(standard->parent_path()) : QString(),
                               QStringLiteral("JSON (*.json);;All files (*)"));
  if (chosen.isEmpty()) return;
  Settings s;
  std::vector<std::string> notes;
  try {
    s = read_settings_for_window(to_path(chosen), &notes);
  } catch (const std::exception& e) {
    dialogs_->critical(this, QStringLiteral("Error"),
                       QStringLiteral("Load failed:\n") + QString::fromStdString(e.what()));
    return;
  }
  apply_settings(s);
  status_msg->setText(QStringLiteral("Settings loaded: ") + chosen);
  if (!notes.empty()) {
    // Keys the window does not know and values it had to bring into range:
    // said, so that a misspelt key does not pass for a loaded one.
    QString text = QStringLiteral("Loaded, but not everything as written:");
    for (const std::string& n : notes)
      text += QStringLiteral("\n\u2022 ") + QString::fromStdString(n);
    dialogs_->warning(this, QStringLiteral("Load settings"), text);
  }
  // With auto-reprocess off no change starts a run, so the new values would
  // not show until the user asks.
  if (!outline->chk_autorun->isChecked() && doc_->has_photo()) {
    line_art->debounce_timer()->stop();  // a change applied before auto-reprocess went off
    line_art->run();
  }
}

// The same file tessaro-cli reads without --settings. Looking for it creates
// nothing; a missing file leaves the initial values. A file that is there but
// refused is said at once, and moved aside first so that closing, which writes
// the settings, keeps it; when it cannot be moved, closing does not replace it.
void MainWindow::auto_load_settings() {
  const fs::path path = paths::settings_path_unmade();
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return;
  std::vector<std::string> notes;
  QString text;
  try {
    apply_settings(read_settings_for_window(path, &notes));
    if (notes.empty()) return;
    text = QStringLiteral("%1 was read, but not everything as written:").arg(path_text(path));
    for (const std::string& n : notes)
      text += QStringLiteral("\n\u2022 ") + QString::fromStdString(n);
  } catch (const std::exception& e) {
    text = QStringLiteral("%1 could not be read: %2\n\nThe initial values are used.")
               .arg(path_text(path), QString::fromStdString(e.what()));
    if (fs::is_regular_file(path, ec)) {
      const std::optional<fs::path> kept = keep_unreadable_file(path);
      if (kept) {
        text += QStringLiteral(" Your file is kept as %1.").arg(path_text(*kept));
      } else {
        settings_file_kept_ = true;
        text += QStringLiteral(
            " Your file could not be moved aside, so it is left as it is and "
            "the settings are not saved over it.");
      }
    }
  }
  // Once the window is up, so that the box shows over it.
  QTimer::singleShot(0, this,
                     [this, text] { dialogs_->warning(this, QStringLiteral("Settings"), text); });
}

void MainWindow::close_for_signal() {
  closing_for_signal_ = true;
  close();
}

// The old file stays as it was when the new one cannot be written (it is
// written whole or not at all); the user hears of it and may save elsewhere.
void MainWindow::save_settings_on_close() {
  const Settings s = collect_settings();
  const std::optional<fs::path> path = usable_settings_path();
  QString why;
  QString where = path ? path_text(*path) : QStringLiteral("your user data folder");
  if (!path) {
    why = QStringLiteral("the user data folder cannot be created");
  } else if (settings_file_kept_) {
    why = QStringLiteral("the file there could not be read when the window opened, and is kept");
  } else {
    try {
      write_settings_file(*path, s);
      return;
    } catch (const std::exception& e) {
      why = QString::fromStdString(e.what());
    }
  }
  if (closing_for_signal_) {
    std::fprintf(stderr, "tessaro-studio: settings not saved: %s\n", why.toLocal8Bit().constData());
    return;
  }
  for (;;) {
    const bool elsewhere = dialogs_->question(
        this, QStringLiteral("Settings not saved"),
        QStringLiteral("Your settings could not be saved to %1:\n%2\n\nChoose another place to "
                       "save them? (No closes without saving them.)")
            .arg(where, why));
    if (!elsewhere) return;
    const QString chosen = dialogs_->save_file_name(
        this, QStringLiteral("Save settings"),
        path ? path_text(*path) : QStringLiteral("settings.json"), QStringLiteral("JSON (*.json)"));
    if (chosen.isEmpty()) return;
    try {
      check_save_target(to_path(chosen).string(), exports->kept_files(true));
      write_settings_file(to_path(chosen), s);
      return;
    } catch (const std::exception& e) {
      where = chosen;
      why = QString::fromStdString(e.what());
    }
  }
}

}  // namespace tessaro
