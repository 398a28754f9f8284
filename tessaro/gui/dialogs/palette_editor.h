// SPDX-License-Identifier: GPL-3.0-or-later
// The acrylic palette editor: a modal table of paints (name, brand, code,
// colour) with add, remove, start-empty, colour dialog, screen pick, import
// and export. It never changes the palette it is opened on; the caller takes
// result_palette() after OK. Questions and file and colour dialogs go through
// the window's Dialogs. GUI thread only.
#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <functional>

#include "tessaro/core/colorize/match.h"
#include "tessaro/core/palette/palette.h"
#include "tessaro/gui/dialogs/eyedropper.h"
#include "tessaro/gui/dialogs/mac_color_sampler.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tessaro {

class Dialogs;

// Delay between making the editor transparent and starting a screen pick,
// so the capture does not show the editor.
inline constexpr int PICK_DELAY_MS = 120;

// Text colour of a colour cell: black above a luma (0.299 R + 0.587 G +
// 0.114 B) of 140, else white.
QColor readable_text_color(const QColor& background);

class PaletteEditorDialog : public QDialog {
  Q_OBJECT

 public:
  // The screen-pick services; tests put in their own.
  struct PickServices {
    // The capture the eyedropper freezes (default: the primary screen).
    std::function<ScreenCapture()> capture;
    // The system sampler (default: mac_color_sampler).
    std::function<bool()> sampler_available;
    std::function<void(mac_color_sampler::Callback)> sampler_pick;
  };

  PaletteEditorDialog(const Palette& palette, Dialogs& dialogs, QWidget* parent = nullptr,
                      PickServices services = {});
  ~PaletteEditorDialog() override;

  // The palette read back from the table: rows in order, rows with an empty
  // (trimmed) name left out, texts trimmed, the colour from the colour cell;
  // named after the trimmed name field, or "Custom" when it is empty.
  Palette result_palette() const;

  // The running overlay of a screen pick, or null.
  ScreenEyedropper* eyedropper() const { return eyedropper_; }
  // Whether a screen pick is under way (from the click until its answer).
  bool picking() const { return pick_pending_; }

  // Says under the table how mixes are worked out (mixing_note, swatch.h).
  void show_mixing(MixingModel model);

  // Cancel and Escape: while a screen pick is under way they end the pick
  // only (the edited rows stay); otherwise they close the editor.
  void reject() override;

  QLineEdit* ed_name = nullptr;
  QTableWidget* table = nullptr;
  QPushButton* btn_add = nullptr;
  QPushButton* btn_pick = nullptr;
  QPushButton* btn_remove = nullptr;
  QPushButton* btn_new = nullptr;
  QPushButton* btn_import = nullptr;
  QPushButton* btn_export = nullptr;
  QDialogButtonBox* buttons = nullptr;
  QLabel* lbl_mixing = nullptr;  // how mixes are worked out

  // The buttons' actions (public so the window's tests can drive them).
  void add_row();
  void remove_selected();
  void new_empty_palette();
  void import_json();
  void export_json();
  void pick_from_screen();
  void cell_double_clicked(int row, int col);

 private:
  void populate();
  void append_row(const AcrylicPaint& paint);
  void set_row_color(int row, const QColor& color);
  void open_name_editor(int row);
  Palette read_back() const;
  void launch_mac_sampler();
  void launch_eyedropper();
  void restore_editor();
  void on_picked(const QColor& color);
  void on_pick_canceled();

  Palette palette_;  // working copy; only feeds the table
  Dialogs& dialogs_;
  PickServices services_;
  QPointer<ScreenEyedropper> eyedropper_;
  bool pick_pending_ = false;     // from the click until the pick's answer
  bool sampler_running_ = false;  // the system sampler is showing
};

}  // namespace tessaro
