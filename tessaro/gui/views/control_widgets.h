// Spin boxes and sliders set up from the core's control table (controls.h),
// so that the window shows the ranges, decimals and defaults the settings
// file is read with. GUI thread only.
#pragma once

#include "tessaro/core/controls.h"

class QDoubleSpinBox;
class QSlider;
class QSpinBox;

namespace tessaro {

// Range, decimals, single step and suffix of spec; the value is left alone
// (the spin box clamps and rounds it to the new range and decimals).
void apply_control_range(QDoubleSpinBox* spin, const ControlSpec& spec);
// The range and the rest of spec, then its initial value.
void apply_control(QDoubleSpinBox* spin, const ControlSpec& spec);
void apply_control(QSpinBox* spin, const ControlSpec& spec);
void apply_control(QSlider* slider, const ControlSpec& spec);

}  // namespace tessaro
