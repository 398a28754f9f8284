// The palette in use: the drop-down of built-ins, stored palette files and
// the edited palette; "Edit…", "Load JSON…" and the delete button.
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalBlocker>
#include <exception>
#include <filesystem>
#include <system_error>

#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/palette/palette_library.h"
#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/dialogs/palette_editor.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/user_files.h"

namespace tessaro {

namespace fs = std::filesystem;

namespace {

// Keeps the palette in use, its entry in the drop-down and the colour run in step. Each entry
// carries a text that is a built-in's key, the edited marker or a file path, and
// on_palette_combo_changed picks the source of the palette by it. palette_index_ remembers the
// entry of the palette in use, so a failed read can return to it. Refilling the list and selecting
// quietly block the drop-down's signals, so neither loads a palette by itself; callers that want
// one loaded run the handler.
const QString EDITED = QStringLiteral("_edited");

// UTF-16 is QString's own encoding, so file names outside the system's narrow character set
// survive the trip; to_path goes back the same way.
QString path_text(const fs::path& p) { return QString::fromStdU16String(p.u16string()); }

fs::path to_path(const QString& s) { return fs::path(s.toStdU16String()); }

const BuiltinPalette* builtin_for(const QString& key) {
  for (const BuiltinPalette& b : BUILTIN_PALETTES) {
    if (key == QString::fromUtf8(b.key)) return &b;
  }
  return nullptr;
}

// With the error_code overload a path that cannot be examined counts as no file instead of
// throwing.
bool is_regular_file(const QString& data) {
  std::error_code ec;
  return !data.isEmpty() && fs::is_regular_file(to_path(data), ec);
}

QString edited_caption(const Palette& p) {
  return QStringLiteral("\u23CD %1 (edited)").arg(QString::fromStdString(p.name));
}

}  // namespace

void MainWindow::build_palette_row() {
  // The palette is set and the list filled before the signals are connected, so building the row
  // starts no colour run. Index 0 is right only while the list puts this built-in first.
  palette_ = builtin_maimeri_polycolor();
  populate_palette_combo();
  palette_index_ = 0;
  connect(tints->cmb_palette, &QComboBox::currentIndexChanged, this,
          &MainWindow::on_palette_combo_changed);
  connect(tints->btn_palette_edit, &QPushButton::clicked, this, &MainWindow::open_palette_editor);
  connect(tints->btn_palette_load, &QPushButton::clicked, this, &MainWindow::load_palette_json);
  connect(tints->btn_palette_delete, &QPushButton::clicked, this,
          &MainWindow::delete_current_palette);
  update_palette_delete_button();
}

// Refilling an empty QComboBox makes its first entry current, so the former selection is lost and
// callers must select again. The edited palette's entry is not put back here; it returns when the
// editor is next accepted.
void MainWindow::populate_palette_combo() {
  QComboBox* cmb = tints->cmb_palette;
  const QSignalBlocker block(cmb);
  cmb->clear();
  const std::optional<fs::path> dir = usable_palette_dir();
  std::vector<PaletteChoice> choices;
  if (dir) {
    choices = palette_choices(*dir);
  } else {
    choices = palette_choices(fs::path());  // the built-ins only
  }
  for (const PaletteChoice& c : choices) {
    cmb->addItem(QString::fromStdString(c.display_name), QString::fromStdString(c.data));
  }
}

void MainWindow::update_palette_delete_button() {
  const QString item = tints->cmb_palette->currentData().toString();
  // Built-in keys and the edited marker are ruled out before the disk is asked, so a file that
  // happens to be called "_edited" cannot enable the button.
  tints->btn_palette_delete->setEnabled(builtin_for(item) == nullptr && item != EDITED &&
                                        is_regular_file(item));
}

void MainWindow::select_palette_entry_quietly(int index) {
  const QSignalBlocker block(tints->cmb_palette);
  tints->cmb_palette->setCurrentIndex(index);
  // Read back instead of copied from index, because Qt may settle on another value: in an empty
  // list it is -1.
  palette_index_ = tints->cmb_palette->currentIndex();
}

void MainWindow::on_palette_combo_changed(int idx) {
  const QString item = tints->cmb_palette->itemData(idx).toString();
  // An index of -1, as after clearing the list, has no data and leaves the palette as it is.
  if (item.isEmpty()) return;
  if (const BuiltinPalette* b = builtin_for(item)) {
    palette_ = b->make();
    palette_index_ = idx;
    schedule_colorize();
  } else if (item == EDITED) {
    // The edited palette lives in memory only; choosing its entry again
    // brings it back.
    if (edited_palette_) {
      palette_ = *edited_palette_;
      palette_index_ = idx;
      schedule_colorize();
    }
  } else {
    try {
      // Loaded into a local first: if the read throws, palette_ and palette_index_ still describe
      // the palette in use.
      Palette loaded = Palette::load(to_path(item));
      palette_ = std::move(loaded);
      palette_index_ = idx;
      schedule_colorize();
    } catch (const std::exception& e) {
      // Gone or unreadable: the drop-down goes back to the palette in use,
      // so it never names another one.
      dialogs_->critical(this, QStringLiteral("Error"), QString::fromStdString(e.what()));
      select_palette_entry_quietly(palette_index_);
    }
  }
  update_palette_delete_button();
}

void MainWindow::open_palette_editor() {
  PaletteEditorDialog editor(palette_, *dialogs_, this);
  if (editor.exec() != QDialog::Accepted) return;
  palette_ = editor.result_palette();
  // A second copy is kept because palette_ is replaced as soon as another entry is chosen.
  edited_palette_ = palette_;
  QComboBox* cmb = tints->cmb_palette;
  {
    // Without the block, selecting the entry would run the change handler, which would load the
    // same palette again and schedule a colour run of its own.
    const QSignalBlocker block(cmb);
    const int last = cmb->count() - 1;
    // The edited entry is only ever appended, so checking the last one is enough. With five
    // entries and no edit yet it is added at index 5; the next edit just renames index 5.
    if (last < 0 || cmb->itemData(last).toString() != EDITED) {
      cmb->addItem(edited_caption(palette_), EDITED);
    } else {
      cmb->setItemText(last, edited_caption(palette_));
    }
    cmb->setCurrentIndex(cmb->count() - 1);
    palette_index_ = cmb->currentIndex();
  }
  update_palette_delete_button();
  schedule_colorize();
}

// The import is planned first and finished only after the overwrite question, so a bad file, a
// missing folder or a "no" leaves the palette in use untouched.
void MainWindow::load_palette_json() {
  const std::optional<fs::path> dir = usable_palette_dir();
  const QString chosen =
      dialogs_->open_file_name(this, QStringLiteral("Load palette JSON"),
                               dir ? path_text(*dir) : QString(), QStringLiteral("JSON (*.json)"));
  if (chosen.isEmpty()) return;
  PaletteImport import;
  try {
    import = plan_palette_import(to_path(chosen), dir ? *dir : fs::path());
  } catch (const std::exception& e) {
    dialogs_->critical(this, QStringLiteral("Error"), QString::fromStdString(e.what()));
    return;
  }
  // Checked after planning, so an unreadable file is reported as such even when there is no folder
  // to store it in.
  if (!dir) {
    dialogs_->critical(this, QStringLiteral("Error"),
                       QStringLiteral("Could not save palette: the user data folder cannot be "
                                      "created"));
    return;
  }
  if (import.replaces &&
      !dialogs_->question(this, QStringLiteral("Overwrite saved palette?"),
                          QStringLiteral("A saved palette named \"%1\" already exists in your "
                                         "user data folder. Overwrite it?")
                              .arg(path_text(import.stored.filename())))) {
    return;
  }
  try {
    finish_palette_import(import);
  } catch (const std::exception& e) {
    dialogs_->critical(
        this, QStringLiteral("Error"),
        QStringLiteral("Could not save palette: ") + QString::fromStdString(e.what()));
    return;
  }
  const Palette& loaded = import.palette;
  const fs::path& stored = import.stored;

  palette_ = loaded;
  // Refilled only after the file is stored, so that the new list can contain it.
  populate_palette_combo();
  const QString stored_abs = path_text(fs::absolute(stored));
  int index = -1;
  for (int i = 0; i < tints->cmb_palette->count(); ++i) {
    const QString item = tints->cmb_palette->itemData(i).toString();
    // The paths may be spelled differently for one file, so a mismatch in text is followed by
    // same_place. Built-in entries are skipped there, as their data is a key and not a path.
    if (item == stored_abs || (!builtin_for(item) && same_place(to_path(item), stored))) {
      index = i;
      break;
    }
  }
  if (index >= 0) {
    // Through the change handler, which reads the stored file as the
    // palette in use.
    palette_index_ = index;
    // palette_index_ already names this entry, so if the handler cannot read the file it falls
    // back to this same entry and the imported palette stays in use. If the entry is already
    // current, Qt emits no signal and the palette set above simply stands.
    tints->cmb_palette->setCurrentIndex(index);
  } else {
    // Stored but not listed (unreadable right after writing): back to the
    // first built-in, so the drop-down names the palette in use.
    select_palette_entry_quietly(0);
    on_palette_combo_changed(0);
  }
  update_palette_delete_button();
  schedule_colorize();
}

void MainWindow::delete_current_palette() {
  const QString item = tints->cmb_palette->currentData().toString();
  // Tested again although the button is enabled only for such entries, since the file may have
  // vanished since then.
  if (builtin_for(item) || item == EDITED || !is_regular_file(item)) return;
  const fs::path file = to_path(item);
  if (!dialogs_->question(this, QStringLiteral("Delete palette"),
                          QStringLiteral("Permanently delete \"%1\" from your user data folder?"
                                         "\n\nPath: %2")
                              .arg(path_text(file.filename()), item))) {
    return;
  }
  try {
    const std::optional<fs::path> dir = usable_palette_dir();
    delete_user_palette(file, dir ? *dir : fs::path());
  } catch (const std::exception& e) {
    dialogs_->critical(
        this, QStringLiteral("Error"),
        QStringLiteral("Could not delete palette: ") + QString::fromStdString(e.what()));
    return;
  }
  populate_palette_combo();
  // The refill has already made entry 0 current, so selecting it would emit nothing even
  // unblocked; the handler is called directly to replace the deleted palette and schedule the
  // colours.
  select_palette_entry_quietly(0);
  on_palette_combo_changed(0);
}

}  // namespace tessaro
