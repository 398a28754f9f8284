// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/groups/paneling_group.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <exception>
#include <vector>

#include "tessaro/core/controls.h"
#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/views/control_widgets.h"
#include "tessaro/gui/views/form_rows.h"
#include "tessaro/gui/views/sidebar_layout.h"

namespace tessaro {

namespace {

const QString METRIC_ITEM = QStringLiteral("Metric (cm / mm)");
// on_units_changed() recognises this item by the text "imperial" or "in)". A reworded metric item
// must contain neither, and a reworded imperial item must keep one of them.
const QString IMPERIAL_ITEM = QStringLiteral("Imperial (in)");
const QString SIZE_TOOLTIP_TAIL = QStringLiteral(
    " Load an image first so the aspect is known; without one the two values stay equal "
    "(assumed square).");

// Starts with the metric range because is_imperial_ starts false. The spin box has no parent until
// a layout takes it in, so each result has to be added to the form or to a row.
QDoubleSpinBox* length_spin(const LengthControlSpec& spec, const QString& tooltip) {
  auto* spin = new QDoubleSpinBox;
  apply_control(spin, spec.metric);
  spin->setToolTip(tooltip);
  return spin;
}

}  // namespace

PanelingGroup::PanelingGroup(Dialogs& dialogs, QWidget* parent)
    : QGroupBox(QStringLiteral("3. A4 paneling"), parent),
      dialogs_(dialogs),
      grid_color_{DEFAULT_GRID_RGB[0], DEFAULT_GRID_RGB[1], DEFAULT_GRID_RGB[2]} {
  // Runs last because build() paints the colour button from grid_color_, which the initialiser
  // list has to fill first.
  build();
}

void PanelingGroup::build() {
  form = new_group_form(this);

  cmb_units = new QComboBox;
  cmb_units->addItem(METRIC_ITEM, QString::fromUtf8(controls::UNITS_CHOICES[0]));
  cmb_units->addItem(IMPERIAL_ITEM, QString::fromUtf8(controls::UNITS_CHOICES[1]));
  cmb_units->setToolTip(QStringLiteral(
      "Switch length inputs between metric and imperial. Affects subject size, printer margin, "
      "sheet overlap and grid spacing."));
  form->addRow(QStringLiteral("units"), cmb_units);

  spn_width = length_spin(controls::WIDTH,
                          QStringLiteral("Target subject width on canvas \u2014 height follows the "
                                         "image's aspect ratio.") +
                              SIZE_TOOLTIP_TAIL);
  spn_height = length_spin(
      controls::HEIGHT, QStringLiteral("Target subject height on canvas \u2014 width follows the "
                                       "image's aspect ratio.") +
                            SIZE_TOOLTIP_TAIL);
  auto* size_row = new QWidget;
  auto* size_box = new QHBoxLayout(size_row);
  size_box->setContentsMargins(0, 0, 0, 0);
  size_box->setSpacing(4);
  size_box->addWidget(new QLabel(QStringLiteral("W")));
  size_box->addWidget(spn_width, 1);
  size_box->addWidget(new QLabel(QStringLiteral("\u00d7")));
  size_box->addWidget(new QLabel(QStringLiteral("H")));
  size_box->addWidget(spn_height, 1);
  form->addRow(label_with_help(QStringLiteral("subject size"), QStringLiteral("ctrl_height")),
               size_row);

  cmb_paper = new QComboBox;
  for (const Paper& p : PAPERS) {
    cmb_paper->addItem(QString::fromUtf8(p.name), QString::fromUtf8(p.key));
  }
  cmb_paper->setCurrentIndex(controls::PAPER.initial);
  cmb_paper->setToolTip(QStringLiteral(
      "Paper in your printer: A4 (210 \u00d7 297 mm), US Letter (8.5 \u00d7 11 in) or A3 "
      "(297 \u00d7 420 mm). Print the PDF at 100 % on that paper."));
  cmb_orient = new QComboBox;
  for (int i = 0; i < controls::ORIENTATION.n; ++i) {
    cmb_orient->addItem(QString::fromUtf8(controls::ORIENTATION.choices[i]));
  }
  cmb_orient->setCurrentIndex(controls::ORIENTATION.initial);
  cmb_orient->setToolTip(QStringLiteral("A4 sheet orientation"));
  cmb_paper->setAccessibleName(QStringLiteral("paper"));
  cmb_orient->setAccessibleName(QStringLiteral("sheet orientation"));
  lbl_orient = new QLabel(QStringLiteral("A4 orientation"));
  auto* sheet_row = new QWidget;
  auto* sheet_box = new QHBoxLayout(sheet_row);
  sheet_box->setContentsMargins(0, 0, 0, 0);
  sheet_box->setSpacing(4);
  sheet_box->addWidget(cmb_paper, 1);
  sheet_box->addWidget(cmb_orient, 1);
  form->addRow(dyn_label_with_help(lbl_orient, QStringLiteral("ctrl_orientation")), sheet_row);

  spn_margin =
      length_spin(controls::MARGIN, QStringLiteral("Non-printable border of your printer"));
  form->addRow(label_with_help(QStringLiteral("printer margin"), QStringLiteral("ctrl_margin")),
               spn_margin);
  spn_overlap = length_spin(controls::OVERLAP, QStringLiteral("How much adjacent sheets overlap"));
  form->addRow(label_with_help(QStringLiteral("sheet overlap"), QStringLiteral("ctrl_overlap")),
               spn_overlap);

  chk_marks = new QCheckBox(QStringLiteral("registration marks + overlap guides"));
  chk_marks->setChecked(controls::MARKS.initial);
  chk_marks->setToolTip(
      QStringLiteral("Add corner crosses + dashed overlap guides on every sheet"));
  form->addRow(QString(), check_row_with_help(chk_marks, QStringLiteral("ctrl_marks")));

  chk_map_page = new QCheckBox(QStringLiteral("sheet map as the first page"));
  chk_map_page->setChecked(controls::MAP_PAGE.initial);
  chk_map_page->setToolTip(QStringLiteral(
      "Start the PDF with a map of the sheets: where each goes, how to print and assemble them"));
  form->addRow(QString(), check_row_with_help(chk_map_page, QStringLiteral("ctrl_marks")));

  chk_grid = new QCheckBox(QStringLiteral("reference grid"));
  chk_grid->setChecked(controls::GRID_ENABLED.initial);
  chk_grid->setToolTip(QStringLiteral(
      "Overlay a square grid at your chosen spacing \u2014 handy for transferring the "
      "subject to canvas square-by-square."));
  spn_grid_size =
      length_spin(controls::GRID_SPACING, QStringLiteral("Side length of each grid square"));
  btn_grid_color = new QPushButton;
  btn_grid_color->setFixedWidth(34);
  btn_grid_color->setToolTip(QStringLiteral("Pick grid line colour"));
  // The row's label is the check box: these two are named for themselves.
  spn_grid_size->setAccessibleName(QStringLiteral("grid spacing"));
  btn_grid_color->setAccessibleName(QStringLiteral("grid colour"));
  spn_grid_size->setEnabled(false);
  btn_grid_color->setEnabled(false);
  auto* grid_row = new QWidget;
  auto* grid_box = new QHBoxLayout(grid_row);
  grid_box->setContentsMargins(0, 0, 0, 0);
  grid_box->setSpacing(4);
  grid_box->addWidget(chk_grid);
  grid_box->addWidget(spn_grid_size, 1);
  grid_box->addWidget(btn_grid_color);
  form->addRow(grid_row);
  update_grid_color_button();

  lbl_layout_info = new QLabel(QStringLiteral("Grid: \u2014"));
  lbl_layout_info->setStyleSheet(QStringLiteral("color: #555;"));
  lbl_layout_info->setWordWrap(true);
  lbl_layout_info->setMinimumWidth(0);
  form->addRow(lbl_layout_info);

  connect(cmb_units, &QComboBox::currentTextChanged, this, &PanelingGroup::on_units_changed);
  connect(spn_height, &QDoubleSpinBox::valueChanged, this,
          &PanelingGroup::on_subject_height_changed);
  connect(spn_width, &QDoubleSpinBox::valueChanged, this, &PanelingGroup::on_subject_width_changed);
  connect(cmb_paper, &QComboBox::currentIndexChanged, this, &PanelingGroup::on_paper_changed);
  connect(cmb_orient, &QComboBox::currentTextChanged, this, &PanelingGroup::update_layout);
  connect(spn_margin, &QDoubleSpinBox::valueChanged, this, &PanelingGroup::update_layout);
  connect(spn_overlap, &QDoubleSpinBox::valueChanged, this, &PanelingGroup::update_layout);
  connect(chk_grid, &QCheckBox::toggled, this, &PanelingGroup::on_grid_toggled);
  connect(spn_grid_size, &QDoubleSpinBox::valueChanged, this, &PanelingGroup::grid_changed);
  connect(btn_grid_color, &QPushButton::clicked, this, &PanelingGroup::pick_grid_color);
  // After the handlers above, so the layout is new when changed() arrives.
  connect(spn_height, &QDoubleSpinBox::valueChanged, this, &PanelingGroup::changed);
  connect(spn_width, &QDoubleSpinBox::valueChanged, this, &PanelingGroup::changed);
  connect(cmb_paper, &QComboBox::currentIndexChanged, this, &PanelingGroup::changed);
  connect(cmb_orient, &QComboBox::currentTextChanged, this, &PanelingGroup::changed);
  connect(spn_margin, &QDoubleSpinBox::valueChanged, this, &PanelingGroup::changed);
  connect(spn_overlap, &QDoubleSpinBox::valueChanged, this, &PanelingGroup::changed);
  connect(chk_marks, &QCheckBox::toggled, this, &PanelingGroup::changed);
  connect(chk_map_page, &QCheckBox::toggled, this, &PanelingGroup::changed);
  connect(chk_grid, &QCheckBox::toggled, this, &PanelingGroup::changed);
  connect(spn_grid_size, &QDoubleSpinBox::valueChanged, this, &PanelingGroup::changed);
  connect(this, &PanelingGroup::grid_color_changed, this, &PanelingGroup::changed);
}

PanelingSettings PanelingGroup::values() const {
  PanelingSettings s;
  s.height_cm = height_cm();
  s.orientation = cmb_orient->currentText().toStdString();
  s.paper = paper();
  s.margin_mm = margin_mm();
  s.overlap_mm = overlap_mm();
  s.marks = chk_marks->isChecked();
  s.grid_enabled = chk_grid->isChecked();
  s.grid_spacing_mm = grid_spacing_mm();
  s.grid_color_rgb = grid_color_;
  s.units = controls::UNITS_CHOICES[is_imperial_ ? 1 : 0];
  s.map_page = chk_map_page->isChecked();
  return s;
}

void PanelingGroup::set_values(const PanelingSettings& s) {
  // The units first: the lengths below are given in the units they set.
  if (s.units == controls::UNITS_CHOICES[0] || s.units == controls::UNITS_CHOICES[1]) {
    set_imperial(s.units == controls::UNITS_CHOICES[1]);
  }
  spn_height->setValue(is_imperial_ ? s.height_cm / 2.54 : s.height_cm);
  const int orient = cmb_orient->findText(QString::fromStdString(s.orientation), Qt::MatchExactly);
  if (orient >= 0) cmb_orient->setCurrentIndex(orient);
  const int sheet = cmb_paper->findData(QString::fromStdString(s.paper));
  if (sheet >= 0) cmb_paper->setCurrentIndex(sheet);
  spn_margin->setValue(is_imperial_ ? s.margin_mm / 25.4 : s.margin_mm);
  spn_overlap->setValue(is_imperial_ ? s.overlap_mm / 25.4 : s.overlap_mm);
  chk_marks->setChecked(s.marks);
  chk_map_page->setChecked(s.map_page);
  chk_grid->setChecked(s.grid_enabled);
  spn_grid_size->setValue(is_imperial_ ? s.grid_spacing_mm / 25.4 : s.grid_spacing_mm / 10.0);
  const std::array<int, 3> before = grid_color_;
  for (int i = 0; i < 3; ++i) grid_color_[i] = std::clamp(s.grid_color_rgb[i], 0, 255);
  update_grid_color_button();
  if (grid_color_ != before) emit grid_color_changed();
}

std::string PanelingGroup::paper() const {
  return cmb_paper->currentData().toString().toStdString();
}

void PanelingGroup::on_paper_changed() {
  const Paper* p = find_paper(paper());
  const QString name = QString::fromUtf8(p ? p->short_name : A4_PAPER.short_name);
  lbl_orient->setText(name + QStringLiteral(" orientation"));
  // "A4" in the group's title stands for the paper chosen.
  setTitle(QStringLiteral("3. %1 paneling").arg(name));
  cmb_orient->setToolTip(name + QStringLiteral(" sheet orientation"));
  update_layout();
}

double PanelingGroup::height_cm() const {
  return is_imperial_ ? spn_height->value() * 2.54 : spn_height->value();
}

// Reads the box as shown, with its rounding and clamping. With a crop, subject_width_mm() is the
// exact width.
double PanelingGroup::width_cm() const {
  return is_imperial_ ? spn_width->value() * 2.54 : spn_width->value();
}

double PanelingGroup::margin_mm() const {
  return is_imperial_ ? spn_margin->value() * 25.4 : spn_margin->value();
}

double PanelingGroup::overlap_mm() const {
  return is_imperial_ ? spn_overlap->value() * 25.4 : spn_overlap->value();
}

// The inverse of the conversion in set_values(): 5.0 shown is 50 mm in metric and 127 mm in
// imperial.
double PanelingGroup::grid_spacing_mm() const {
  return is_imperial_ ? spn_grid_size->value() * 25.4 : spn_grid_size->value() * 10.0;
}

// With a height of 60 cm and an aspect of 1.5 the result is 60 × 10 × 1.5 = 900 mm, even if the
// width box cannot go that high.
double PanelingGroup::subject_width_mm() const {
  const std::optional<double> aspect = current_aspect();
  return aspect ? height_cm() * 10.0 * *aspect : width_cm() * 10.0;
}

// A raster 1800 px wide over a 900 mm subject gives 2 px per mm. The width is a double, so the
// division keeps fractions.
double PanelingGroup::preview_px_per_mm(int raster_w_px) const {
  const double w_mm = subject_width_mm();
  return w_mm > 0.0 ? raster_w_px / w_mm : 0.0;
}

void PanelingGroup::set_crop_size(std::optional<QSize> crop_px) {
  if (crop_px && (crop_px->width() <= 0 || crop_px->height() <= 0)) crop_px.reset();
  crop_px_ = crop_px;
  fit_width_range();
}

// The width box takes every width the height's range gives at the crop's
// aspect: a wide photo 600 cm high is 1066.8 cm wide, and a crop one pixel
// wide a few millimetres, not the box's own 600 cm or 5 cm limits.
void PanelingGroup::fit_width_range() {
  const ControlSpec& h =
      controls::HEIGHT.shown(is_imperial_ ? LengthUnits::imperial : LengthUnits::metric);
  const ControlSpec& w =
      controls::WIDTH.shown(is_imperial_ ? LengthUnits::imperial : LengthUnits::metric);
  const QSignalBlocker block(spn_width);
  if (const std::optional<double> aspect = current_aspect()) {
    spn_width->setRange(h.lo * *aspect, h.hi * *aspect);
    spn_width->setValue(spn_height->value() * *aspect);
  } else {
    spn_width->setRange(w.lo, w.hi);
  }
}

std::optional<double> PanelingGroup::current_aspect() const {
  if (!crop_px_) return std::nullopt;
  // The cast prevents integer division, which would turn a 3000 × 2000 crop into 1 instead of 1.5.
  return static_cast<double>(crop_px_->width()) / crop_px_->height();
}

// Width and height write to each other. Blocking the target's signals stops the change from
// bouncing back and keeps changed() to one emission per edit.
void PanelingGroup::set_size_silent(QDoubleSpinBox* spin, double value) {
  const QSignalBlocker block(spin);
  spin->setValue(value);
}

// The ratio has no unit, so the shown numbers can be multiplied directly in cm or inches: height
// 40 at aspect 1.5 gives width 60. Without a crop the width stays as it is.
void PanelingGroup::sync_width_from_height() {
  if (const std::optional<double> aspect = current_aspect()) {
    set_size_silent(spn_width, spn_height->value() * *aspect);
  }
}

// Without a crop there is no aspect to follow: the two sizes stay apart.
void PanelingGroup::on_subject_height_changed(double value) {
  // The width is written before the layout is recomputed, so both boxes are in step when
  // layout_updated() goes out.
  if (const std::optional<double> aspect = current_aspect())
    set_size_silent(spn_width, value * *aspect);
  update_layout();
}

// Turns the width typed into the master height: 60 at aspect 1.5 gives 40. The layout then uses
// the height as its box rounded and clamped it, so its width can differ slightly from the number
// typed.
void PanelingGroup::on_subject_width_changed(double value) {
  if (const std::optional<double> aspect = current_aspect(); aspect && *aspect > 0.0) {
    set_size_silent(spn_height, value / *aspect);
  }
  update_layout();
}

void PanelingGroup::update_layout() {
  if (!crop_px_) return;
  try {
    layout_ =
        compute_layout(crop_px_->width(), crop_px_->height(), height_cm(),
                       cmb_orient->currentText().toStdString(), margin_mm(), overlap_mm(), paper());
  } catch (const std::exception& e) {
    layout_.reset();
    lbl_layout_info->setText(QStringLiteral("Grid: error \u2014 ") + QString::fromUtf8(e.what()));
    emit layout_updated();
    return;
  }
  // In the units shown: with inches chosen the subject is given in inches.
  const double per_unit = is_imperial_ ? 25.4 : 10.0;
  lbl_layout_info->setText(
      QStringLiteral("Grid: %1\u00d7%2 = %3 sheets  \u00b7  subject %4\u00d7%5 %6")
          .arg(layout_->cols)
          .arg(layout_->rows)
          .arg(layout_->n_sheets())
          .arg(QString::number(layout_->target_w_mm / per_unit, 'f', 1))
          .arg(QString::number(layout_->target_h_mm / per_unit, 'f', 1))
          .arg(is_imperial_ ? QStringLiteral("in") : QStringLiteral("cm")));
  emit layout_updated();
}

void PanelingGroup::on_units_changed(const QString& text) {
  const QString lower = text.toLower();
  set_imperial(lower.contains(QStringLiteral("imperial")) || lower.contains(QStringLiteral("in)")));
}

void PanelingGroup::set_imperial(bool imperial) {
  if (imperial == is_imperial_) return;
  is_imperial_ = imperial;
  {
    const QSignalBlocker keep_units(cmb_units);
    cmb_units->setCurrentIndex(imperial ? 1 : 0);
  }
  struct Converted {
    QDoubleSpinBox* spin;
    const LengthControlSpec& spec;
  };
  const Converted spins[] = {{spn_height, controls::HEIGHT},
                             {spn_width, controls::WIDTH},
                             {spn_margin, controls::MARGIN},
                             {spn_overlap, controls::OVERLAP},
                             {spn_grid_size, controls::GRID_SPACING}};
  {
    std::vector<QSignalBlocker> blocked;
    for (const Converted& c : spins) blocked.emplace_back(c.spin);
    for (const Converted& c : spins) {
      const double v = imperial ? c.spin->value() / c.spec.metric_per_inch
                                : c.spin->value() * c.spec.metric_per_inch;
      apply_control_range(c.spin, imperial ? c.spec.imperial : c.spec.metric);
      c.spin->setValue(v);
    }
  }
  fit_width_range();
  update_layout();
  emit units_changed(imperial);
  emit grid_changed();
}

// The grid is drawn over the subject and is no input to compute_layout(), so the layout is left
// alone.
void PanelingGroup::on_grid_toggled(bool on) {
  spn_grid_size->setEnabled(on);
  btn_grid_color->setEnabled(on);
  emit grid_changed();
}

void PanelingGroup::pick_grid_color() {
  const QColor initial(grid_color_[0], grid_color_[1], grid_color_[2]);
  const QColor c = dialogs_.color(window(), initial, QStringLiteral("Pick grid colour"));
  // An invalid colour means that nothing was picked; colour, button and listeners stay untouched.
  if (!c.isValid()) return;
  grid_color_ = {c.red(), c.green(), c.blue()};
  update_grid_color_button();
  // changed() goes out through this signal, before grid_changed(), so the new colour has to be
  // stored by now.
  emit grid_color_changed();
  emit grid_changed();
}

void PanelingGroup::update_grid_color_button() {
  btn_grid_color->setStyleSheet(
      QStringLiteral("QPushButton { background-color: rgb(%1,%2,%3); border: 1px solid #888; }")
          .arg(grid_color_[0])
          .arg(grid_color_[1])
          .arg(grid_color_[2]));
}

}  // namespace tessaro
