// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/views/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>

#include "tessaro/gui/views/help_icon.h"

namespace tessaro {

namespace {

bool is_control(const QWidget* w) {
  return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractButton*>(w);
}

// The text label of a row's label cell (a plain label, or one inside the
// label-and-"i" row), or null.
QLabel* text_label(QWidget* cell) {
  if (cell == nullptr) return nullptr;
  if (auto* l = qobject_cast<QLabel*>(cell); l && !qobject_cast<HelpIcon*>(l)) return l;
  for (QLabel* l : cell->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!qobject_cast<HelpIcon*>(l)) return l;
  }
  return nullptr;
}

// "threshold: 128" -> "threshold"; "Zone tone:" -> "Zone tone".
QString name_of(const QString& label_text) {
  QString t = label_text;
  const int colon = t.indexOf(QLatin1Char(':'));
  if (colon >= 0) t.truncate(colon);
  return t.trimmed();
}

// The controls of a field cell in layout order, with the plain label just
// before each (none: "").
QList<QPair<QWidget*, QString>> controls_in(QWidget* cell) {
  QList<QPair<QWidget*, QString>> out;
  if (cell == nullptr) return out;
  if (is_control(cell)) {
    out.append({cell, QString()});
    return out;
  }
  QLayout* layout = cell->layout();
  if (layout == nullptr) return out;
  QString before;
  for (int i = 0; i < layout->count(); ++i) {
    QWidget* w = layout->itemAt(i)->widget();
    if (w == nullptr) continue;
    if (auto* l = qobject_cast<QLabel*>(w); l && !qobject_cast<HelpIcon*>(l)) {
      before = l->text();
    } else if (is_control(w)) {
      out.append({w, before});
      before.clear();
    }
  }
  return out;
}

}  // namespace

void name_form_controls(QWidget* root) {
  for (QFormLayout* form : root->findChildren<QFormLayout*>()) {
    for (int row = 0; row < form->rowCount(); ++row) {
      QLayoutItem* label_item = form->itemAt(row, QFormLayout::LabelRole);
      QLayoutItem* field_item = form->itemAt(row, QFormLayout::FieldRole);
      if (field_item == nullptr) continue;
      QLabel* label = text_label(label_item ? label_item->widget() : nullptr);
      const QString name = label ? name_of(label->text()) : QString();
      const QList<QPair<QWidget*, QString>> controls = controls_in(field_item->widget());
      for (const auto& [control, before] : controls) {
        if (!control->accessibleName().isEmpty()) continue;
        if (auto* b = qobject_cast<QAbstractButton*>(control); b && !b->text().isEmpty()) continue;
        if (name.isEmpty()) continue;
        control->setAccessibleName(controls.size() > 1 && !before.isEmpty()
                                       ? name + QLatin1Char(' ') + name_of(before)
                                       : name);
      }
      if (label && !controls.isEmpty() && label->buddy() == nullptr) {
        label->setBuddy(controls.front().first);
      }
    }
  }
}

}  // namespace tessaro
