// SPDX-License-Identifier: GPL-3.0-or-later
// Building blocks of the sidebar rows and the tone-slider tabs: row labels
// with an info icon, check-box rows, labelled sliders. GUI thread only.
#pragma once

#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QSlider;
class QWidget;

namespace tessaro {

class ZoomView;

// A row label: a plain label with text, an info icon for topic_id, a stretch.
QWidget* label_with_help(const QString& text, const QString& topic_id);
// The same row shape around a label whose text other code keeps changing.
QWidget* dyn_label_with_help(QLabel* dyn_label, const QString& topic_id);
// A check-box row without margins: the check box, its info icon, a stretch.
QWidget* check_row_with_help(QCheckBox* check, const QString& topic_id);

// A horizontal slider lo-hi at val, single step 1, minimum width 180, and its
// value label "{name}: {val}" (the caller keeps the label current).
struct LabelledSlider {
  QSlider* slider;
  QLabel* label;
};
LabelledSlider make_slider(int lo, int hi, int val, const QString& name);

// A preview tab: a bar with "label", a 0-255 tone slider at default_value, a
// value label and "(black ← → white)", above the view. on_change receives
// every new slider value; it keeps the value label current.
struct TonedViewTab {
  QWidget* tab;
  QSlider* slider;
  QLabel* value_label;
};
TonedViewTab toned_view_tab(ZoomView* view, const QString& label, int default_value,
                            const QString& tooltip, const std::function<void(int)>& on_change);

}  // namespace tessaro
