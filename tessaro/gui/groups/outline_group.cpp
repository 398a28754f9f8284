// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/groups/outline_group.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "tessaro/gui/views/control_widgets.h"
#include "tessaro/gui/views/form_rows.h"
#include "tessaro/gui/views/sidebar_layout.h"

namespace tessaro {

namespace {

// Builds the "name: value" text of a slider's label: "blur" and 5 give "blur: 5".
QString slider_text(const QString& name, int value) {
  return QStringLiteral("%1: %2").arg(name).arg(value);
}

// A slider with a check box ("auto") at its right, in one form field.
QWidget* with_box(QSlider* slider, QCheckBox* box) {
  auto* field = new QWidget;
  auto* line = new QHBoxLayout(field);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(4);
  line->addWidget(slider, 1);
  line->addWidget(box);
  return field;
}

}  // namespace

OutlineGroup::OutlineGroup(QWidget* parent)
    : QGroupBox(QStringLiteral("2. Outline extraction"), parent) {
  QFormLayout* form = new_group_form(this);

  cmb_mode = new QComboBox;
  for (int i = 0; i < controls::MODE.n; ++i) {
    cmb_mode->addItem(QString::fromUtf8(controls::MODE.choices[i]));
  }
  cmb_mode->setCurrentIndex(controls::MODE.initial);
  cmb_mode->setToolTip(QStringLiteral("Outline / edges / combined / drawing extraction strategy"));
  form->addRow(label_with_help(QStringLiteral("mode"), QStringLiteral("ctrl_mode")), cmb_mode);

  {
    const LabelledSlider s = make_slider(controls::DETAIL.lo_int(), controls::DETAIL.hi_int(),
                                         controls::DETAIL.initial_int(), QStringLiteral("detail"));
    sld_detail = s.slider;
    lbl_detail = s.label;
    sld_detail->setToolTip(
        QStringLiteral("How much the drawing shows: few main contours (1) to every fold (10)"));
    form->addRow(dyn_label_with_help(lbl_detail, QStringLiteral("ctrl_detail")), sld_detail);
  }

  struct SliderRow {
    QSlider*& slider;
    QLabel*& label;
    const ControlSpec& spec;
    const char* name;
    const char* topic;
    const char* tooltip;
  };
  const SliderRow slider_rows[] = {
      {sld_threshold, lbl_threshold, controls::THRESHOLD, "threshold", "ctrl_threshold",
       "Threshold for binarisation (outline/combined modes)"},
      {sld_blur, lbl_blur, controls::BLUR, "blur", "ctrl_blur",
       "Bilateral filter strength before binarisation"},
      {sld_canny_low, lbl_canny_low, controls::CANNY_LOW, "faint edges", "ctrl_canny",
       "How faint an edge may get and still be followed (edge detection: Canny low threshold)"},
      {sld_canny_high, lbl_canny_high, controls::CANNY_HIGH, "strong edges", "ctrl_canny",
       "How strong an edge must be to start a line (edge detection: Canny high threshold)"},
  };
  for (const SliderRow& row : slider_rows) {
    const LabelledSlider s = make_slider(row.spec.lo_int(), row.spec.hi_int(),
                                         row.spec.initial_int(), QString::fromUtf8(row.name));
    row.slider = s.slider;
    row.label = s.label;
    s.slider->setToolTip(QString::fromUtf8(row.tooltip));
    QWidget* field = s.slider;
    if (&row.spec == &controls::THRESHOLD) {
      chk_auto_threshold = new QCheckBox(QStringLiteral("auto"));
      chk_auto_threshold->setChecked(controls::AUTO_THRESHOLD.initial);
      chk_auto_threshold->setAccessibleName(QStringLiteral("automatic threshold"));
      chk_auto_threshold->setToolTip(
          QStringLiteral("Let the photo choose the threshold: the level that best splits its "
                         "dark and light parts (Otsu's method)"));
      field = with_box(s.slider, chk_auto_threshold);
    } else if (&row.spec == &controls::CANNY_HIGH) {
      chk_auto_canny = new QCheckBox(QStringLiteral("auto"));
      chk_auto_canny->setChecked(controls::AUTO_CANNY.initial);
      chk_auto_canny->setAccessibleName(QStringLiteral("automatic edge levels"));
      chk_auto_canny->setToolTip(QStringLiteral(
          "Let the photo choose both edge levels (Canny), from how sharp its edges are"));
      field = with_box(s.slider, chk_auto_canny);
    }
    form->addRow(dyn_label_with_help(s.label, QString::fromUtf8(row.topic)), field);
  }

  chk_invert = new QCheckBox(QStringLiteral("invert (light subject on dark background)"));
  chk_invert->setChecked(controls::INVERT.initial);
  form->addRow(QString(), check_row_with_help(chk_invert, QStringLiteral("ctrl_invert")));

  spn_turdsize = new QSpinBox;
  apply_control(spn_turdsize, controls::TURDSIZE);
  spn_turdsize->setToolTip(
      QStringLiteral("Specks of ink of up to this many pixels are left out (potrace turdsize)"));
  form->addRow(
      label_with_help(QStringLiteral("drop specks up to (px)"), QStringLiteral("ctrl_potrace")),
      spn_turdsize);

  spn_smallest_mark = new QDoubleSpinBox;
  apply_control(spn_smallest_mark, controls::SMALLEST_MARK);
  spn_smallest_mark->setToolTip(
      QStringLiteral("Drop specks and pinholes smaller than this on the canvas (0 = keep all)"));
  form->addRow(
      label_with_help(QStringLiteral("smallest mark"), QStringLiteral("ctrl_smallest_mark")),
      spn_smallest_mark);

  spn_alphamax = new QDoubleSpinBox;
  apply_control(spn_alphamax, controls::ALPHAMAX);
  spn_alphamax->setToolTip(
      QStringLiteral("Corner smoothness: 0 = sharp, 1.34 = round (potrace alphamax)"));
  form->addRow(label_with_help(QStringLiteral("rounded corners"), QStringLiteral("ctrl_potrace")),
               spn_alphamax);

  spn_opttol = new QDoubleSpinBox;
  apply_control(spn_opttol, controls::OPTTOLERANCE);
  spn_opttol->setToolTip(
      QStringLiteral("How far curves may be simplified: higher gives fewer, longer curves (potrace "
                     "opttolerance)"));
  form->addRow(label_with_help(QStringLiteral("simpler curves"), QStringLiteral("ctrl_potrace")),
               spn_opttol);

  spn_solid_outline = new QDoubleSpinBox;
  apply_control(spn_solid_outline, controls::SOLID_AS_OUTLINE);
  spn_solid_outline->setToolTip(
      QStringLiteral("Print solid ink areas as a band of this width along their edges, so a dark "
                     "silhouette becomes its outline (0 = solid)"));
  form->addRow(label_with_help(QStringLiteral("solid areas as outlines"),
                               QStringLiteral("ctrl_solid_outline")),
               spn_solid_outline);

  chk_autorun = new QCheckBox(QStringLiteral("auto-reprocess on changes"));
  chk_autorun->setChecked(controls::AUTORUN.initial);
  chk_autorun->setToolTip(
      QStringLiteral("Re-run the pipeline automatically after each change (350 ms debounce)"));
  form->addRow(QString(), check_row_with_help(chk_autorun, QStringLiteral("ctrl_autorun")));

  btn_process = new QPushButton(QStringLiteral("Reprocess now"));
  btn_process->setToolTip(QStringLiteral("Force one pipeline run"));
  form->addRow(QString(), btn_process);

  // Every change (each intermediate slider value too) says so; the value
  // labels follow their sliders.
  connect(this, &OutlineGroup::trace_changed, this, &OutlineGroup::changed);
  connect(this, &OutlineGroup::band_changed, this, &OutlineGroup::changed);
  connect(cmb_mode, &QComboBox::currentTextChanged, this, [this] {
    update_mode_enables();
    emit trace_changed();
  });
  for (const SliderRow& row : slider_rows) {
    QLabel* label = row.label;
    const QString name = QString::fromUtf8(row.name);
    connect(row.slider, &QSlider::valueChanged, this, [this, label, name](int value) {
      if (label == lbl_threshold) {
        update_threshold_label();
      } else if (label == lbl_canny_low || label == lbl_canny_high) {
        update_canny_labels();
      } else {
        label->setText(slider_text(name, value));
      }
      emit trace_changed();
    });
  }
  connect(chk_auto_threshold, &QCheckBox::toggled, this, [this] {
    auto_level_.reset();
    update_threshold_label();
    update_mode_enables();
    emit trace_changed();
  });
  connect(chk_auto_canny, &QCheckBox::toggled, this, [this] {
    auto_canny_.reset();
    update_canny_labels();
    update_mode_enables();
    emit trace_changed();
  });
  connect(sld_detail, &QSlider::valueChanged, this, [this](int value) {
    lbl_detail->setText(slider_text(QStringLiteral("detail"), value));
    emit trace_changed();
  });
  connect(spn_smallest_mark, &QDoubleSpinBox::valueChanged, this, &OutlineGroup::trace_changed);
  // The band changes what the sheets print, not the trace.
  connect(spn_solid_outline, &QDoubleSpinBox::valueChanged, this, &OutlineGroup::band_changed);
  connect(chk_invert, &QCheckBox::toggled, this, &OutlineGroup::trace_changed);
  connect(spn_turdsize, &QSpinBox::valueChanged, this, &OutlineGroup::trace_changed);
  connect(spn_alphamax, &QDoubleSpinBox::valueChanged, this, &OutlineGroup::trace_changed);
  connect(spn_opttol, &QDoubleSpinBox::valueChanged, this, &OutlineGroup::trace_changed);
  connect(chk_autorun, &QCheckBox::toggled, this, &OutlineGroup::changed);
  connect(btn_process, &QPushButton::clicked, this, &OutlineGroup::process_requested);
  update_canny_labels();
  update_mode_enables();
}

OutlineSettings OutlineGroup::values() const {
  OutlineSettings s;
  s.pipeline = params();
  s.solid_as_outline_mm = spin_mm(spn_solid_outline);
  s.autorun = chk_autorun->isChecked();
  return s;
}

void OutlineGroup::set_values(const OutlineSettings& s) {
  set_params(s.pipeline);
  set_spin_mm(spn_solid_outline, s.solid_as_outline_mm);
  chk_autorun->setChecked(s.autorun);
}

PipelineParams OutlineGroup::params() const {
  PipelineParams p;
  p.mode = cmb_mode->currentText().toStdString();
  p.blur = sld_blur->value();
  p.threshold = sld_threshold->value();
  p.auto_threshold = chk_auto_threshold->isChecked();
  p.canny_low = sld_canny_low->value();
  p.canny_high = sld_canny_high->value();
  p.invert = chk_invert->isChecked();
  p.turdsize = spn_turdsize->value();
  p.alphamax = spn_alphamax->value();
  p.opttolerance = spn_opttol->value();
  p.auto_canny = chk_auto_canny->isChecked();
  p.detail = sld_detail->value();
  p.smallest_mark_mm = spn_smallest_mark->value();
  return p;
}

void OutlineGroup::set_params(const PipelineParams& p) {
  const int mode =
      cmb_mode->findText(QString::fromStdString(p.mode), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (mode >= 0) cmb_mode->setCurrentIndex(mode);
  sld_threshold->setValue(p.threshold);
  chk_auto_threshold->setChecked(p.auto_threshold);
  sld_blur->setValue(p.blur);
  sld_canny_low->setValue(p.canny_low);
  sld_canny_high->setValue(p.canny_high);
  chk_invert->setChecked(p.invert);
  spn_turdsize->setValue(p.turdsize);
  spn_alphamax->setValue(p.alphamax);
  spn_opttol->setValue(p.opttolerance);
  chk_auto_canny->setChecked(p.auto_canny);
  sld_detail->setValue(p.detail);
  spn_smallest_mark->setValue(p.smallest_mark_mm);
}

void OutlineGroup::show_auto_level(std::optional<int> level) {
  // The level is stored even if "auto" is off by now: the label ignores it then, and the next
  // toggle clears it.
  auto_level_ = level;
  update_threshold_label();
}

void OutlineGroup::show_auto_canny(std::optional<CannyLevels> levels) {
  auto_canny_ = levels;
  update_canny_labels();
}

void OutlineGroup::update_mode_enables() {
  const QString mode = cmb_mode->currentText();
  const bool threshold_on = mode == "outline" || mode == "combined";
  const bool canny_on = mode == "edges" || mode == "combined";
  const bool detail_on = mode == "drawing";
  sld_detail->setEnabled(detail_on);
  lbl_detail->setEnabled(detail_on);
  chk_auto_canny->setEnabled(canny_on);
  sld_threshold->setEnabled(threshold_on && !chk_auto_threshold->isChecked());
  lbl_threshold->setEnabled(threshold_on);
  chk_auto_threshold->setEnabled(threshold_on);
  for (QWidget* w :
       {static_cast<QWidget*>(sld_canny_low), static_cast<QWidget*>(lbl_canny_low),
        static_cast<QWidget*>(sld_canny_high), static_cast<QWidget*>(lbl_canny_high)}) {
    w->setEnabled(canny_on);
  }
  sld_canny_low->setEnabled(canny_on && !chk_auto_canny->isChecked());
  sld_canny_high->setEnabled(canny_on && !chk_auto_canny->isChecked());
}

void OutlineGroup::update_threshold_label() {
  // With the slider at 120 and a stored level of 97, the label reads "threshold: 120" when
  // unticked and "threshold: auto (97)" when ticked.
  if (!chk_auto_threshold->isChecked()) {
    lbl_threshold->setText(slider_text(QStringLiteral("threshold"), sld_threshold->value()));
  } else if (auto_level_) {
    lbl_threshold->setText(QStringLiteral("threshold: auto (%1)").arg(*auto_level_));
  } else {
    lbl_threshold->setText(QStringLiteral("threshold: auto"));
  }
}

void OutlineGroup::update_canny_labels() {
  const struct {
    QLabel* label;
    QSlider* slider;
    const char* name;
    std::optional<int> level;
  } rows[] = {
      {lbl_canny_low, sld_canny_low, "faint edges",
       auto_canny_ ? std::optional<int>(auto_canny_->low) : std::nullopt},
      {lbl_canny_high, sld_canny_high, "strong edges",
       auto_canny_ ? std::optional<int>(auto_canny_->high) : std::nullopt},
  };
  for (const auto& row : rows) {
    const QString name = QString::fromUtf8(row.name);
    if (!chk_auto_canny->isChecked()) {
      row.label->setText(slider_text(name, row.slider->value()));
    } else if (row.level) {
      row.label->setText(QStringLiteral("%1: auto (%2)").arg(name).arg(*row.level));
    } else {
      row.label->setText(name + QStringLiteral(": auto"));
    }
  }
}

}  // namespace tessaro
