// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar group "3. A4 paneling": length units, subject size, paper and
// sheet orientation, printer margin, sheet overlap, registration marks, the
// reference grid and the one-line layout summary. It reads and writes its
// part of Settings, keeps width and height coupled through the crop's aspect
// ratio, and recomputes the sheet layout whenever one of its values or the
// crop changes. GUI thread only.
#pragma once

#include <QGroupBox>
#include <QSize>
#include <array>
#include <optional>

#include "tessaro/core/paneling.h"
#include "tessaro/core/settings.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QPushButton;

namespace tessaro {

class Dialogs;

class PanelingGroup : public QGroupBox {
  Q_OBJECT

 public:
  // dialogs answers the grid colour dialog; it must outlive the group.
  explicit PanelingGroup(Dialogs& dialogs, QWidget* parent = nullptr);

  QComboBox* cmb_units = nullptr;
  QDoubleSpinBox* spn_width = nullptr;
  QDoubleSpinBox* spn_height = nullptr;
  QComboBox* cmb_paper = nullptr;  // items PAPERS' names, data their keys
  QComboBox* cmb_orient = nullptr;
  QLabel* lbl_orient = nullptr;  // "{paper} orientation", the row's label
  QDoubleSpinBox* spn_margin = nullptr;
  QDoubleSpinBox* spn_overlap = nullptr;
  QCheckBox* chk_marks = nullptr;
  QCheckBox* chk_map_page = nullptr;
  QCheckBox* chk_grid = nullptr;
  QDoubleSpinBox* spn_grid_size = nullptr;
  QPushButton* btn_grid_color = nullptr;
  QLabel* lbl_layout_info = nullptr;
  QFormLayout* form = nullptr;

  // The group's part of the settings, lengths in canonical units whatever
  // units are shown.
  PanelingSettings values() const;
  // Sets every control from s as a user would (signals are not blocked, so
  // the width, the layout and the preview follow); lengths are converted to
  // the units shown, and each control clamps and rounds as it does for input.
  // An orientation or paper that is not one of the items keeps the selection.
  void set_values(const PanelingSettings& s);

  // Canonical units of the spin boxes: cm for the subject, mm for the rest.
  bool is_imperial() const { return is_imperial_; }
  // The selected paper's key ("a4", "letter", "a3").
  std::string paper() const;
  double height_cm() const;
  double width_cm() const;
  double margin_mm() const;
  double overlap_mm() const;
  double grid_spacing_mm() const;
  std::array<int, 3> grid_color() const { return grid_color_; }
  // The subject's true width in mm: the height times the crop's aspect (not
  // the width spin box, which clamps), or width_cm() × 10 without a crop.
  double subject_width_mm() const;
  // Pixels per subject millimetre of a raster that spans the whole subject
  // width in raster_w_px; 0 when the subject width is not positive.
  double preview_px_per_mm(int raster_w_px) const;

  // The crop's size in px (none: no image). The window sets it before
  // sync_width_from_height() and update_layout().
  void set_crop_size(std::optional<QSize> crop_px);
  // Width/height ratio of the crop; none without a crop.
  std::optional<double> current_aspect() const;
  // Sets the width from the height and the crop's aspect, silently.
  void sync_width_from_height();
  // Recomputes the layout and the summary, then emits layout_updated. Without
  // a crop it does nothing: the summary and layout stay as they are.
  void update_layout();
  // The last layout computed; none before a crop or after a layout error.
  const std::optional<PanelLayout>& layout() const { return layout_; }

  // Switches the units shown ("Metric (cm / mm)" or "Imperial (in)").
  void set_imperial(bool imperial);

 signals:
  // A new layout (or none, after an error) is in layout().
  void layout_updated();
  // The reference grid or the units changed: the outline preview is redrawn.
  void grid_changed();
  // The grid's colour was picked anew.
  void grid_color_changed();
  // The units shown changed (set_imperial).
  void units_changed(bool imperial);
  // Any value of values() changed (the width follows the height, so a new
  // width in the units shown is a new height).
  void changed();

 private:
  void build();
  void on_units_changed(const QString& text);
  void on_paper_changed();
  void on_subject_height_changed(double value);
  void on_subject_width_changed(double value);
  void on_grid_toggled(bool on);
  void pick_grid_color();
  void update_grid_color_button();
  static void set_size_silent(QDoubleSpinBox* spin, double value);
  void fit_width_range();

  Dialogs& dialogs_;
  bool is_imperial_ = false;
  std::array<int, 3> grid_color_;
  std::optional<QSize> crop_px_;
  std::optional<PanelLayout> layout_;
};

}  // namespace tessaro
