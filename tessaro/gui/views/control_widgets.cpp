#include "tessaro/gui/views/control_widgets.h"

#include <QDoubleSpinBox>
#include <QSlider>
#include <QSpinBox>

namespace tessaro {

void apply_control_range(QDoubleSpinBox* spin, const ControlSpec& spec) {
  spin->setDecimals(spec.decimals);
  spin->setRange(spec.lo, spec.hi);
  spin->setSingleStep(spec.step);
  spin->setSuffix(QString::fromUtf8(spec.suffix));
}

void apply_control(QDoubleSpinBox* spin, const ControlSpec& spec) {
  apply_control_range(spin, spec);
  spin->setValue(spec.initial);
}

void apply_control(QSpinBox* spin, const ControlSpec& spec) {
  spin->setRange(spec.lo_int(), spec.hi_int());
  spin->setSingleStep(static_cast<int>(spec.step));
  spin->setSuffix(QString::fromUtf8(spec.suffix));
  spin->setValue(spec.initial_int());
}

void apply_control(QSlider* slider, const ControlSpec& spec) {
  slider->setRange(spec.lo_int(), spec.hi_int());
  slider->setSingleStep(static_cast<int>(spec.step));
  slider->setValue(spec.initial_int());
}

}  // namespace tessaro
