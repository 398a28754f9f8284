// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/groups/tints_group.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

#include "tessaro/core/guide_job.h"
#include "tessaro/gui/views/control_widgets.h"
#include "tessaro/gui/views/form_rows.h"
#include "tessaro/gui/views/help_icon.h"
#include "tessaro/gui/views/symbol_icons.h"

namespace tessaro {

namespace {

// The texts arrive as UTF-8 literals, hence fromUtf8(): the ellipsis in one caption would be
// garbled by a Latin-1 conversion.
QCheckBox* check(const char* text, bool checked, const char* tooltip) {
  auto* c = new QCheckBox(QString::fromUtf8(text));
  c->setChecked(checked);
  c->setToolTip(QString::fromUtf8(tooltip));
  return c;
}

QSpinBox* spin(const ControlSpec& spec, const char* tooltip) {
  auto* s = new QSpinBox;
  apply_control(s, spec);
  s->setToolTip(QString::fromUtf8(tooltip));
  return s;
}

}  // namespace

TintsGroup::TintsGroup(QFormLayout* form, QObject* parent) : QObject(parent) {
  const ColorSettings d;
  chk_color_enable = check("extract tints (colour by number)", d.enable,
                           "Reduce the photo to a few tints, number its regions and match each "
                           "tint to acrylic tubes (k-means colour extraction)");
  form->addRow(QString(),
               check_row_with_help(chk_color_enable, QStringLiteral("ctrl_colour_enable")));

  spn_n_colors = spin(controls::N_COLORS, "How many distinct tints to extract");
  form->addRow(label_with_help(QStringLiteral("number of tints"), QStringLiteral("ctrl_n_colors")),
               spn_n_colors);

  spn_min_area =
      spin(controls::MIN_AREA_PX,
           "Patches of the photo smaller than this many pixels are absorbed into the tint around "
           "them (minimum region area)");
  form->addRow(label_with_help(QStringLiteral("smallest patch in the photo"),
                               QStringLiteral("ctrl_min_area")),
               spn_min_area);

  spn_min_region = new QDoubleSpinBox;
  apply_control(spn_min_region, controls::MIN_REGION_MM);
  spn_min_region->setToolTip(QStringLiteral(
      "Smallest region a brush paints, in mm on the canvas: parts of a region too narrow for a "
      "circle this wide go to the tints around them"));
  form->addRow(label_with_help(QStringLiteral("smallest region"), QStringLiteral("ctrl_min_area")),
               spn_min_region);

  cmb_palette = new SymbolComboBox;
  cmb_palette->setToolTip(QStringLiteral(
      "Set of acrylic tubes used for matching. Imported palettes are saved under your user data "
      "folder and reappear at next launch."));
  form->addRow(label_with_help(QStringLiteral("palette"), QStringLiteral("ctrl_palette")),
               cmb_palette);

  auto* buttons = new QWidget;
  auto* h = new QHBoxLayout(buttons);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  btn_palette_edit = new QPushButton(QStringLiteral("Edit\u2026"));
  btn_palette_edit->setToolTip(QStringLiteral("Open the acrylic palette editor"));
  btn_palette_load = new QPushButton(QStringLiteral("Load JSON\u2026"));
  btn_palette_load->setToolTip(QStringLiteral(
      "Load a palette JSON file. A copy is saved to your user data folder so it shows up in the "
      "dropdown on next launch."));
  btn_palette_delete = new QPushButton;
  set_symbol_text(btn_palette_delete, QString::fromUtf8("\U0001F5D1"));
  btn_palette_delete->setFixedWidth(32);
  // Its face is a symbol; a screen reader says what it does.
  btn_palette_delete->setAccessibleName(QStringLiteral("Delete palette"));
  // Its face is a symbol; a screen reader says what it does.
  btn_palette_delete->setAccessibleName(QStringLiteral("Delete palette"));
  btn_palette_delete->setToolTip(QStringLiteral(
      "Delete the currently selected user palette from disk. Only enabled for palettes you have "
      "imported (built-ins can't be deleted)."));
  h->addWidget(btn_palette_edit);
  h->addWidget(btn_palette_load);
  h->addWidget(btn_palette_delete);
  h->addWidget(new HelpIcon(QStringLiteral("ctrl_palette_edit")));
  h->addStretch(1);
  form->addRow(QString(), buttons);

  chk_allow_mix = check("propose 2-tube mixes", d.allow_mix,
                        "Propose a 2-tube mix with percentages for each tint");
  form->addRow(QString(), check_row_with_help(chk_allow_mix, QStringLiteral("ctrl_allow_mix")));

  chk_allow_modulator =
      check("\u2026include white/black as 3rd tube", d.allow_modulator,
            "Also try a 3-tube mix: 2 chromatic base tubes + 1 white/black/grey modulator. Slower "
            "but matches typical painter mixing better.");
  auto* indented = new QWidget;
  auto* ih = new QHBoxLayout(indented);
  ih->setContentsMargins(16, 0, 0, 0);
  ih->addWidget(chk_allow_modulator);
  ih->addStretch(1);
  form->addRow(QString(), indented);

  cmb_mixing = new QComboBox;
  cmb_mixing->addItem(QStringLiteral("paint \u2014 as pigments mix"),
                      QString::fromUtf8(controls::MIXING_CHOICES[0]));
  cmb_mixing->addItem(QStringLiteral("screen \u2014 as light mixes"),
                      QString::fromUtf8(controls::MIXING_CHOICES[1]));
  cmb_mixing->setCurrentIndex(controls::MIXING.initial);
  cmb_mixing->setToolTip(QStringLiteral(
      "How mixes are worked out. paint: the tubes mix as pigments do (blue and yellow make "
      "green) and recipes come in whole parts. screen: their colours are averaged as light "
      "mixes, in percentages."));
  form->addRow(label_with_help(QStringLiteral("mixing"), QStringLiteral("ctrl_mixing")),
               cmb_mixing);

  spn_paint_coverage = new QDoubleSpinBox;
  apply_control(spn_paint_coverage, controls::PAINT_COVERAGE);
  spn_paint_coverage->setToolTip(QStringLiteral(
      "Paint a tint takes per 10 cm\u00b2 of canvas, for the amounts on the legend (about "
      "0.1 ml for two coats of acrylic)"));
  form->addRow(
      label_with_help(QString::fromUtf8("paint per 10 cm\u00b2"), QStringLiteral("ctrl_mixing")),
      spn_paint_coverage);

  chk_pdf_numbers = check("region numbers on PDF", d.pdf_numbers,
                          "Draw a numbered circle on each painted region");
  form->addRow(QString(), check_row_with_help(chk_pdf_numbers, QStringLiteral("ctrl_pdf_numbers")));
  chk_pdf_legend = check("legend page at the end of PDF", d.pdf_legend,
                         "Add a final A4 page listing every tint, tube match and mix recipe");
  form->addRow(QString(), check_row_with_help(chk_pdf_legend, QStringLiteral("ctrl_pdf_legend")));
  chk_pdf_preview = check("colour preview page (scaled subject)", d.pdf_preview,
                          "Add an A4 page with the whole subject coloured, scaled down");
  form->addRow(QString(), check_row_with_help(chk_pdf_preview, QStringLiteral("ctrl_pdf_preview")));
  cmb_zone_outlines = new QComboBox;
  for (int i = 0; i < controls::ZONE_OUTLINES.n; ++i) {
    cmb_zone_outlines->addItem(QString::fromUtf8(controls::ZONE_OUTLINES.choices[i]));
  }
  cmb_zone_outlines->setCurrentIndex(controls::ZONE_OUTLINES.initial);
  cmb_zone_outlines->setToolTip(QStringLiteral(
      "The traced outlines on the colour sheets, where the zone lines are the drawing: none, "
      "light, or as on the line-art sheets (never beside a zone line)"));
  form->addRow(label_with_help(QStringLiteral("outlines on colour sheets"),
                               QStringLiteral("ctrl_zone_outlines")),
               cmb_zone_outlines);
  wdg_pinned = new QWidget;
  auto* chips = new QHBoxLayout(wdg_pinned);
  chips->setContentsMargins(0, 0, 0, 0);
  chips->setSpacing(4);
  btn_pin_colour = new QPushButton(QStringLiteral("Pin a colour"));
  btn_pin_colour->setToolTip(QStringLiteral(
      "Click the photo on the Source tab: the colour under the pointer becomes a tint"));
  chips->addWidget(btn_pin_colour);
  lbl_pinned_hint = new QLabel(QStringLiteral("none"));
  lbl_pinned_hint->setStyleSheet(QStringLiteral("color: #888;"));
  lbl_pinned_hint->setTextFormat(Qt::PlainText);
  chips->addWidget(lbl_pinned_hint);
  chips->addStretch(1);
  form->addRow(label_with_help(QStringLiteral("pinned colours"), QStringLiteral("ctrl_pinned")),
               wdg_pinned);

  lbl_color_info = new QLabel(QStringLiteral("Status: \u2014"));
  lbl_color_info->setStyleSheet(QStringLiteral("color: #888;"));
  lbl_color_info->setWordWrap(true);
  lbl_color_info->setMinimumWidth(0);
  lbl_color_info->setTextFormat(Qt::PlainText);
  form->addRow(lbl_color_info);

  set_controls_enabled(false);

  connect(this, &TintsGroup::enable_toggled, this, &TintsGroup::changed);
  connect(this, &TintsGroup::run_changed, this, &TintsGroup::changed);
  connect(chk_color_enable, &QCheckBox::toggled, this, [this](bool on) {
    set_controls_enabled(on);
    emit enable_toggled(on);
  });
  connect(spn_n_colors, &QSpinBox::valueChanged, this, &TintsGroup::run_changed);
  connect(spn_min_area, &QSpinBox::valueChanged, this, &TintsGroup::run_changed);
  connect(spn_min_region, &QDoubleSpinBox::valueChanged, this, &TintsGroup::run_changed);
  connect(chk_allow_mix, &QCheckBox::toggled, this, [this](bool on) {
    chk_allow_modulator->setEnabled(on && chk_color_enable->isChecked());
    emit run_changed();
  });
  connect(chk_allow_modulator, &QCheckBox::toggled, this, &TintsGroup::run_changed);
  connect(cmb_mixing, &QComboBox::currentIndexChanged, this, &TintsGroup::run_changed);
  connect(spn_paint_coverage, &QDoubleSpinBox::valueChanged, this, &TintsGroup::changed);
  connect(cmb_palette, &QComboBox::currentIndexChanged, this, &TintsGroup::changed);
  for (QCheckBox* pdf : {chk_pdf_numbers, chk_pdf_legend, chk_pdf_preview}) {
    connect(pdf, &QCheckBox::toggled, this, &TintsGroup::changed);
  }
  connect(cmb_zone_outlines, &QComboBox::currentIndexChanged, this, &TintsGroup::changed);
}

void TintsGroup::set_controls_enabled(bool on) {
  for (QWidget* w :
       {static_cast<QWidget*>(spn_n_colors), static_cast<QWidget*>(spn_min_area),
        static_cast<QWidget*>(spn_min_region), static_cast<QWidget*>(cmb_palette),
        static_cast<QWidget*>(btn_palette_edit), static_cast<QWidget*>(btn_palette_load),
        static_cast<QWidget*>(chk_allow_mix), static_cast<QWidget*>(cmb_mixing),
        static_cast<QWidget*>(spn_paint_coverage), static_cast<QWidget*>(chk_pdf_numbers),
        static_cast<QWidget*>(chk_pdf_legend), static_cast<QWidget*>(chk_pdf_preview),
        static_cast<QWidget*>(cmb_zone_outlines), static_cast<QWidget*>(wdg_pinned)}) {
    w->setEnabled(on);
  }
  chk_allow_modulator->setEnabled(on && chk_allow_mix->isChecked());
}

ColorRunParams TintsGroup::run_params(double print_height_mm) const {
  return color_run_params(values(), print_height_mm);
}

ColorSettings TintsGroup::values() const {
  ColorSettings s;
  s.enable = chk_color_enable->isChecked();
  s.n_colors = spn_n_colors->value();
  s.min_area_px = spn_min_area->value();
  s.min_region_mm = spin_mm(spn_min_region);
  s.palette = cmb_palette->currentText().toStdString();
  s.allow_mix = chk_allow_mix->isChecked();
  s.allow_modulator = chk_allow_modulator->isChecked();
  s.pdf_numbers = chk_pdf_numbers->isChecked();
  s.pdf_legend = chk_pdf_legend->isChecked();
  s.pdf_preview = chk_pdf_preview->isChecked();
  s.mixing = cmb_mixing->currentData().toString().toStdString();
  s.paint_ml_per_10cm2 = spn_paint_coverage->value();
  s.zone_outlines = cmb_zone_outlines->currentText().toStdString();
  s.pinned = pinned_;
  return s;
}

void TintsGroup::set_values(const ColorSettings& s) {
  chk_color_enable->setChecked(s.enable);
  spn_n_colors->setValue(s.n_colors);
  spn_min_area->setValue(s.min_area_px);
  set_spin_mm(spn_min_region, s.min_region_mm);
  const int entry = cmb_palette->findText(QString::fromStdString(s.palette),
                                          Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (entry >= 0) cmb_palette->setCurrentIndex(entry);
  chk_allow_mix->setChecked(s.allow_mix);
  chk_allow_modulator->setChecked(s.allow_modulator);
  chk_pdf_numbers->setChecked(s.pdf_numbers);
  chk_pdf_legend->setChecked(s.pdf_legend);
  chk_pdf_preview->setChecked(s.pdf_preview);
  const int mixing = cmb_mixing->findData(QString::fromStdString(s.mixing));
  if (mixing >= 0) cmb_mixing->setCurrentIndex(mixing);
  spn_paint_coverage->setValue(s.paint_ml_per_10cm2);
  const int outlines = cmb_zone_outlines->findText(QString::fromStdString(s.zone_outlines),
                                                   Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (outlines >= 0) cmb_zone_outlines->setCurrentIndex(outlines);
  if (s.pinned != pinned_) {
    pinned_ = s.pinned;
    show_pinned();
    emit run_changed();
  }
}

bool TintsGroup::pin_colour(const std::array<int, 3>& rgb) {
  if (static_cast<int>(pinned_.size()) >= spn_n_colors->value()) return false;
  if (std::find(pinned_.begin(), pinned_.end(), rgb) != pinned_.end()) return false;
  pinned_.push_back(rgb);
  show_pinned();
  emit run_changed();
  return true;
}

void TintsGroup::unpin_colour(int index) {
  if (index < 0 || index >= static_cast<int>(pinned_.size())) return;
  pinned_.erase(pinned_.begin() + index);
  show_pinned();
  emit run_changed();
}

void TintsGroup::show_pinned() {
  auto* chips = static_cast<QHBoxLayout*>(wdg_pinned->layout());
  for (QPushButton* old : wdg_pinned->findChildren<QPushButton*>()) {
    if (old == btn_pin_colour) continue;
    chips->removeWidget(old);
    old->setParent(nullptr);
    old->deleteLater();
  }
  lbl_pinned_hint->setVisible(pinned_.empty());
  for (size_t i = 0; i < pinned_.size(); ++i) {
    const auto& c = pinned_[i];
    auto* chip = new QPushButton(QStringLiteral("\u00d7"));
    chip->setFixedSize(28, 22);
    const bool dark = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2] < 128;
    chip->setStyleSheet(QStringLiteral("background: rgb(%1, %2, %3); color: %4;")
                            .arg(c[0])
                            .arg(c[1])
                            .arg(c[2])
                            .arg(dark ? QStringLiteral("white") : QStringLiteral("black")));
    chip->setToolTip(QStringLiteral("Pinned tint RGB %1, %2, %3: click to remove it")
                         .arg(c[0])
                         .arg(c[1])
                         .arg(c[2]));
    connect(chip, &QPushButton::clicked, this, [this, i] { unpin_colour(static_cast<int>(i)); });
    chips->insertWidget(static_cast<int>(i) + 1, chip);
  }
}

}  // namespace tessaro
