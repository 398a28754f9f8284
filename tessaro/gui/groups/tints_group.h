// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of the sidebar group "4. Tints & acrylics": the tint switch, the
// number of tints, the smallest region, the palette row and its buttons, the
// mix switches, the mixing model and the paint coverage, the three PDF switches and the status
// line. It builds and holds the widgets, reads or sets their part of Settings and says which kind
// of value changed; the palette row's buttons and drop-down are wired by the window. GUI thread
// only.
#pragma once

#include <QObject>

#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/settings.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

namespace tessaro {

class TintsGroup : public QObject {
  Q_OBJECT

 public:
  // Adds the rows to form; every control but the switch starts disabled.
  explicit TintsGroup(QFormLayout* form, QObject* parent = nullptr);

  // The enabling rule: every control of the group but the switch and the
  // delete button follows on; the modulator box needs mixes allowed too.
  void set_controls_enabled(bool on);

  // The run parameters the controls show (the modulator counts only while
  // mixes are allowed).
  // print_height_mm: the subject's printed height, which sizes the regions.
  ColorRunParams run_params(double print_height_mm = 0.0) const;

  // The controls' values as settings (palette: the drop-down's text).
  ColorSettings values() const;
  // Sets the controls as a user would, signals not blocked, in the order of
  // the settings file: the switch, the numbers (clamped by the spin boxes),
  // the palette entry whose text equals s.palette exactly (none: the
  // selection stays), then the mix and PDF switches.
  void set_values(const ColorSettings& s);

  QCheckBox* chk_color_enable = nullptr;
  QSpinBox* spn_n_colors = nullptr;
  QSpinBox* spn_min_area = nullptr;
  QDoubleSpinBox* spn_min_region = nullptr;  // smallest region, mm on the canvas
  QComboBox* cmb_palette = nullptr;
  QPushButton* btn_palette_edit = nullptr;
  QPushButton* btn_palette_load = nullptr;
  QPushButton* btn_palette_delete = nullptr;
  QCheckBox* chk_allow_mix = nullptr;
  QCheckBox* chk_allow_modulator = nullptr;
  QComboBox* cmb_mixing = nullptr;               // "paint" or "screen" as item data
  QDoubleSpinBox* spn_paint_coverage = nullptr;  // ml per 10 cm² of canvas
  QCheckBox* chk_pdf_numbers = nullptr;
  QCheckBox* chk_pdf_legend = nullptr;
  QCheckBox* chk_pdf_preview = nullptr;
  QComboBox* cmb_zone_outlines = nullptr;
  // The pinned colours as chips, each removed by a click.
  QWidget* wdg_pinned = nullptr;
  QLabel* lbl_pinned_hint = nullptr;
  QPushButton* btn_pin_colour = nullptr;  // "Pin a colour": pick one on the Source tab

  // Pins rgb as a tint (a new run is due). Returns false, changing nothing,
  // when as many colours as tints are pinned already or it is pinned.
  bool pin_colour(const std::array<int, 3>& rgb);
  void unpin_colour(int index);
  const std::vector<std::array<int, 3>>& pinned() const { return pinned_; }
  QLabel* lbl_color_info = nullptr;

 signals:
  // Any value of values() changed.
  void changed();
  // The tint switch was turned on or off.
  void enable_toggled(bool on);
  // A value the colour run depends on changed (number of tints, smallest
  // area or region, the mix switches, the mixing model): a new run is due. The palette is the
  // window's to follow.
  void run_changed();

 private:
  void show_pinned();
  std::vector<std::array<int, 3>> pinned_;
};

}  // namespace tessaro
