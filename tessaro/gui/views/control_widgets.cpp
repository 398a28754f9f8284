// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/views/control_widgets.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVariant>
#include <QWheelEvent>

namespace tessaro {

namespace {

// Hands the wheel of a control without focus to the scroll area.
class WheelToArea : public QObject {
 public:
  WheelToArea(QAbstractScrollArea* area) : QObject(area), area_(area) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* control = qobject_cast<QWidget*>(watched);
    // False lets the event go on to the control: it has the focus, or there is no area left to
    // scroll.
    if (control == nullptr || control->hasFocus() || !area_) return false;
    QCoreApplication::sendEvent(area_->viewport(), event);
    // True ends the event here, so the control does not change its value as well.
    return true;
  }

 private:
  QPointer<QAbstractScrollArea> area_;
};

}  // namespace

void apply_control_range(QDoubleSpinBox* spin, const ControlSpec& spec) {
  // Decimals come first because setRange rounds the limits to the decimals in force: at two
  // decimals, a limit of 0.125 would lose its last digit.
  spin->setDecimals(spec.decimals);
  spin->setRange(spec.lo, spec.hi);
  spin->setSingleStep(spec.step);
  spin->setSuffix(QString::fromUtf8(spec.suffix));
}

void apply_control(QDoubleSpinBox* spin, const ControlSpec& spec) {
  apply_control_range(spin, spec);
  spin->setValue(spec.initial);
}

namespace {
// The file units (mm) per unit shown, kept on the spin box.
const char* const MM_PER_SHOWN = "tessaro_mm_per_shown";
double mm_per_shown(const QDoubleSpinBox* spin) {
  const QVariant v = spin->property(MM_PER_SHOWN);
  return v.isValid() ? v.toDouble() : 1.0;
}
}  // namespace

void apply_control(QDoubleSpinBox* spin, const LengthControlSpec& spec) {
  apply_control(spin, spec.metric);
  spin->setProperty(MM_PER_SHOWN, spec.file_per_shown(LengthUnits::metric));
}

void show_length_in(QDoubleSpinBox* spin, const LengthControlSpec& spec, LengthUnits units) {
  const double mm = spin_mm(spin);
  const QSignalBlocker block(spin);
  apply_control_range(spin, spec.shown(units));
  spin->setProperty(MM_PER_SHOWN, spec.file_per_shown(units));
  spin->setValue(mm / spec.file_per_shown(units));
}

double spin_mm(const QDoubleSpinBox* spin) { return spin->value() * mm_per_shown(spin); }

void set_spin_mm(QDoubleSpinBox* spin, double mm) { spin->setValue(mm / mm_per_shown(spin)); }

void apply_control(QSpinBox* spin, const ControlSpec& spec) {
  // The range precedes the value, which would otherwise be clamped to the old range (0 to 99 on a
  // new spin box).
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

void wheel_only_with_focus(QWidget* root, QAbstractScrollArea* area) {
  auto* filter = new WheelToArea(area);
  QList<QWidget*> controls;
  for (QAbstractSpinBox* w : root->findChildren<QAbstractSpinBox*>()) controls << w;
  for (QComboBox* w : root->findChildren<QComboBox*>()) controls << w;
  for (QAbstractSlider* w : root->findChildren<QAbstractSlider*>()) {
    // Scroll bars are QAbstractSliders too, but must keep following the wheel without focus.
    if (qobject_cast<QScrollBar*>(w) == nullptr) controls << w;
  }
  for (QWidget* w : controls) {
    // The wheel no longer gives the focus (spin boxes and drop-downs take it
    // from the wheel by default).
    if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
    w->installEventFilter(filter);
  }
}

}  // namespace tessaro
