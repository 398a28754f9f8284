// SPDX-License-Identifier: GPL-3.0-or-later
// Spin boxes and sliders set up from the core's control table (controls.h),
// so that the window shows the ranges, decimals and defaults the settings
// file is read with. GUI thread only.
#pragma once

#include "tessaro/core/controls.h"

class QAbstractScrollArea;
class QDoubleSpinBox;
class QSlider;
class QSpinBox;
class QWidget;

namespace tessaro {

// Range, decimals, single step and suffix of spec; the value is left alone
// (the spin box clamps and rounds it to the new range and decimals).
void apply_control_range(QDoubleSpinBox* spin, const ControlSpec& spec);
// The range and the rest of spec, then its initial value.
void apply_control(QDoubleSpinBox* spin, const ControlSpec& spec);
void apply_control(QSpinBox* spin, const ControlSpec& spec);
void apply_control(QSlider* slider, const ControlSpec& spec);

// A millimetre control that also shows inches: its metric form at first;
// show_length_in switches it (range, decimals, suffix, value converted,
// without a signal, as the length is the same), and spin_mm reads it in mm
// whatever it shows.
void apply_control(QDoubleSpinBox* spin, const LengthControlSpec& spec);
void show_length_in(QDoubleSpinBox* spin, const LengthControlSpec& spec, LengthUnits units);
double spin_mm(const QDoubleSpinBox* spin);
// Sets the spin box to mm in the units it shows.
void set_spin_mm(QDoubleSpinBox* spin, double mm);

// Spin boxes, sliders and drop-downs inside root take the mouse wheel only
// while they have the keyboard focus (a click or Tab gives it to them, the
// wheel does not); otherwise the wheel scrolls area, so scrolling a long
// column of controls never changes a value that slides under the pointer.
// Covers the controls root holds when called.
void wheel_only_with_focus(QWidget* root, QAbstractScrollArea* area);

}  // namespace tessaro
