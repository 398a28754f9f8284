// SPDX-License-Identifier: GPL-3.0-or-later
// The row "Save settings…" / "Load settings…" at the bottom of group
// "5. Export", with its info icon. Only the buttons: the window does the
// saving and loading when they are clicked. GUI thread only.
#pragma once

#include <QWidget>

class QPushButton;

namespace tessaro {

class SettingsRow : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsRow(QWidget* parent = nullptr);

  // Both always enabled.
  QPushButton* btn_save_settings = nullptr;
  QPushButton* btn_load_settings = nullptr;
};

}  // namespace tessaro
