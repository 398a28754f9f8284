// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/groups/settings_row.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "tessaro/gui/views/help_icon.h"

namespace tessaro {

SettingsRow::SettingsRow(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  btn_save_settings = new QPushButton(QStringLiteral("Save settings\u2026"));
  btn_save_settings->setToolTip(QStringLiteral("Save all current parameters to a JSON file"));
  btn_load_settings = new QPushButton(QStringLiteral("Load settings\u2026"));
  btn_load_settings->setToolTip(
      QStringLiteral("Load parameters from a previously saved JSON file"));
  // Adding a widget to the layout makes it a child of this row, which deletes it.
  row->addWidget(btn_save_settings);
  row->addWidget(btn_load_settings);
  row->addWidget(new HelpIcon(QStringLiteral("ctrl_settings")));
}

}  // namespace tessaro
