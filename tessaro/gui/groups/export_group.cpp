// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/groups/export_group.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSizePolicy>
#include <QVBoxLayout>

#include "tessaro/gui/views/help_icon.h"

namespace tessaro {

namespace {

const char* const EXPORT_TOOLTIP = "Export the A4-tiled PDF (outlines at 300 DPI)";
const char* const CANCEL_TOOLTIP =
    "Stop the export: no file is written, an existing file stays as it was";

// A stretching button and its info icon in one row.
QPushButton* add_button_row(QVBoxLayout* box, const QString& text, const QString& tooltip,
                            const QString& topic) {
  auto* button = new QPushButton(text);
  button->setToolTip(tooltip);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  button->setEnabled(false);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(button, 1);
  row->addWidget(new HelpIcon(topic));
  // Joining the group's installed layout makes the group the parent of the button and the icon,
  // which then die with it.
  box->addLayout(row);
  return button;
}

}  // namespace

ExportGroup::ExportGroup(QWidget* parent) : QWidget(parent) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(3);
  btn_export = add_button_row(box, QString::fromUtf8(EXPORT_BUTTON_TEXT),
                              QString::fromUtf8(EXPORT_TOOLTIP), QStringLiteral("ctrl_export"));
  btn_save_svg = add_button_row(box, QStringLiteral("Save vector SVG\u2026"),
                                QStringLiteral("Save the pure vector outline as SVG"),
                                QStringLiteral("ctrl_save_svg"));
  connect(btn_export, &QPushButton::clicked, this, [this] {
    if (running_) {
      emit cancel_requested();
    } else {
      emit export_requested();
    }
  });
  connect(btn_save_svg, &QPushButton::clicked, this, &ExportGroup::save_svg_requested);
}

void ExportGroup::enable_outputs() {
  btn_save_svg->setEnabled(true);
  // While an export runs the button may be off because a cancel is pending, so it is left alone.
  if (!running_) btn_export->setEnabled(true);
}

void ExportGroup::set_running(bool running) {
  running_ = running;
  btn_export->setText(QString::fromUtf8(running ? CANCEL_EXPORT_TEXT : EXPORT_BUTTON_TEXT));
  btn_export->setToolTip(running                     ? QString::fromUtf8(CANCEL_TOOLTIP)
                         : export_tooltip_.isEmpty() ? QString::fromUtf8(EXPORT_TOOLTIP)
                                                     : export_tooltip_);
  btn_export->setEnabled(true);
}

// running_ stays true here, so enable_outputs() cannot switch the button back on.
void ExportGroup::set_cancelling() { btn_export->setEnabled(false); }

void ExportGroup::set_paper_name(const QString& short_name) {
  export_tooltip_ = QString::fromUtf8(EXPORT_TOOLTIP).replace(QStringLiteral("A4"), short_name);
  if (!running_) btn_export->setToolTip(export_tooltip_);
}

}  // namespace tessaro
