// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar group "2. Outline extraction": extraction mode, the drawing's
// detail, threshold (with "auto", Otsu's level), blur, Canny thresholds (with
// "auto", from the photo's gradients), invert, potrace's speckle size, the
// smallest mark at the printed size, corner smoothing and curve tolerance,
// solid areas as outlines,
// auto-reprocess and "Reprocess now". It reads and writes its part of
// Settings and says which kind of value changed. GUI thread only.
#pragma once

#include <QGroupBox>
#include <optional>

#include "tessaro/core/controls.h"
#include "tessaro/core/pipeline.h"
#include "tessaro/core/pipeline_params.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace tessaro {

// The group's part of Settings.
struct OutlineSettings {
  // mode, invert and potrace's parameters; edge_dilate keeps its default.
  PipelineParams pipeline;
  // Solid ink areas printed as a band of this width along their edges (mm
  // on the canvas; 0 = solid).
  double solid_as_outline_mm = controls::SOLID_AS_OUTLINE.metric.initial;
  bool autorun = controls::AUTORUN.initial;
};

class OutlineGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit OutlineGroup(QWidget* parent = nullptr);

  QComboBox* cmb_mode = nullptr;
  // The "drawing" mode's level of detail.
  QSlider* sld_detail = nullptr;
  QLabel* lbl_detail = nullptr;
  QSlider* sld_threshold = nullptr;
  QLabel* lbl_threshold = nullptr;
  // "auto" beside the threshold slider: Otsu's level, which the label then
  // shows after each trace ("threshold: auto (97)").
  QCheckBox* chk_auto_threshold = nullptr;
  QSlider* sld_blur = nullptr;
  QLabel* lbl_blur = nullptr;
  QSlider* sld_canny_low = nullptr;
  QLabel* lbl_canny_low = nullptr;
  QSlider* sld_canny_high = nullptr;
  QLabel* lbl_canny_high = nullptr;
  // "auto" beside the Canny sliders: levels from the photo's gradients, shown
  // in their labels after each trace ("strong edges: auto (96)").
  QCheckBox* chk_auto_canny = nullptr;
  QCheckBox* chk_invert = nullptr;
  QSpinBox* spn_turdsize = nullptr;
  // Marks smaller than this at the printed size are dropped (mm on the canvas).
  QDoubleSpinBox* spn_smallest_mark = nullptr;
  QDoubleSpinBox* spn_alphamax = nullptr;
  QDoubleSpinBox* spn_opttol = nullptr;
  // Shown at scale in the Vector and A4 grid tabs.
  QDoubleSpinBox* spn_solid_outline = nullptr;
  QCheckBox* chk_autorun = nullptr;
  QPushButton* btn_process = nullptr;

  OutlineSettings values() const;
  // Sets every control from s as a user would (signals not blocked): mode
  // (an unknown text keeps the selection), threshold and its "auto" box,
  // blur, Canny low and high, invert, speckle size, corner smoothing, curve
  // tolerance, the band, auto-reprocess. Each control clamps to its range.
  void set_values(const OutlineSettings& s);
  // The line-art parameters alone, read and set as above.
  PipelineParams params() const;
  void set_params(const PipelineParams& p);

  // The level the last trace cut at with "auto" on, shown in the threshold's
  // label; absent: none yet. Forgotten when "auto" is switched.
  void show_auto_level(std::optional<int> level);
  // Likewise the Canny levels with "auto" on.
  void show_auto_canny(std::optional<CannyLevels> levels);

 signals:
  // Any value changed (each intermediate slider value too).
  void changed();
  // A value the trace depends on changed: a new trace is due.
  void trace_changed();
  // The solid areas' band changed: the same outlines print differently.
  void band_changed();
  // "Reprocess now" was pressed.
  void process_requested();

 private:
  void update_threshold_label();
  void update_canny_labels();
  void update_mode_enables();

  std::optional<int> auto_level_;
  std::optional<CannyLevels> auto_canny_;
};

}  // namespace tessaro
