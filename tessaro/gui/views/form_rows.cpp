// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/views/form_rows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

#include "tessaro/gui/views/help_icon.h"
#include "tessaro/gui/views/zoom_view.h"

namespace tessaro {

namespace {

QWidget* row_around(QWidget* first, const QString& topic_id, int spacing) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(spacing);
  // Adding a widget to the layout makes it a child of row, so a label or check box passed in is
  // deleted with the row.
  h->addWidget(first);
  h->addWidget(new HelpIcon(topic_id));
  h->addStretch(1);
  return row;
}

}  // namespace

QWidget* label_with_help(const QString& text, const QString& topic_id) {
  return row_around(new QLabel(text), topic_id, 4);
}

QWidget* dyn_label_with_help(QLabel* dyn_label, const QString& topic_id) {
  return row_around(dyn_label, topic_id, 4);
}

QWidget* check_row_with_help(QCheckBox* check, const QString& topic_id) {
  return row_around(check, topic_id, 4);
}

LabelledSlider make_slider(int lo, int hi, int val, const QString& name) {
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setRange(lo, hi);
  // The slider clamps val to its range but the label below prints it as given, so val should lie
  // within lo to hi.
  slider->setValue(val);
  slider->setSingleStep(1);
  slider->setMinimumWidth(180);
  auto* label = new QLabel(QStringLiteral("%1: %2").arg(name).arg(val));
  return {slider, label};
}

TonedViewTab toned_view_tab(ZoomView* view, const QString& label, int default_value,
                            const QString& tooltip, const std::function<void(int)>& on_change) {
  auto* tab = new QWidget;
  auto* v = new QVBoxLayout(tab);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 4, 8, 0);
  auto* name = new QLabel(label);
  bar->addWidget(name);
  auto* slider = new QSlider(Qt::Horizontal);
  name->setBuddy(slider);
  slider->setAccessibleName(QString(label).remove(QLatin1Char(':')).trimmed());
  slider->setRange(0, 255);
  slider->setValue(default_value);
  slider->setFixedWidth(200);
  slider->setToolTip(tooltip);
  bar->addWidget(slider);
  auto* value_label = new QLabel(QString::number(default_value));
  value_label->setFixedWidth(28);
  bar->addWidget(value_label);
  bar->addWidget(new QLabel(QStringLiteral("(black \u2190 \u2192 white)")));
  bar->addStretch(1);

  v->addLayout(bar);
  v->addWidget(view, 1);
  if (on_change) QObject::connect(slider, &QSlider::valueChanged, tab, on_change);
  return {tab, slider, value_label};
}

}  // namespace tessaro
