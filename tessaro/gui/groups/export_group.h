// SPDX-License-Identifier: GPL-3.0-or-later
// The output buttons of the sidebar group "5. Export": "Export multi-page
// PDF…", which turns into "Cancel export" while an export runs or waits, and
// "Save vector SVG…". A plain widget placed in the group's layout, so other
// rows of the group (the settings buttons) sit beside it. It only shows state
// and reports clicks; the window does the work. GUI thread only.
#pragma once

#include <QWidget>

class QPushButton;

namespace tessaro {

inline constexpr const char* EXPORT_BUTTON_TEXT = "Export multi-page PDF\u2026";
inline constexpr const char* CANCEL_EXPORT_TEXT = "Cancel export";

class ExportGroup : public QWidget {
  Q_OBJECT

 public:
  explicit ExportGroup(QWidget* parent = nullptr);

  QPushButton* btn_export = nullptr;
  QPushButton* btn_save_svg = nullptr;

  // Both buttons on: the window holds outlines (they stay on from then).
  void enable_outputs();
  // Running: btn_export reads "Cancel export" and asks for a cancel; idle: it
  // reads "Export multi-page PDF…" and asks for an export.
  void set_running(bool running);
  bool running() const { return running_; }
  // After a cancel was asked for, the button stays off until the export ends.
  void set_cancelling();
  // The paper the sheets are on, for the export button's tooltip ("A4").
  void set_paper_name(const QString& short_name);

 signals:
  void export_requested();
  void cancel_requested();
  void save_svg_requested();

 private:
  bool running_ = false;
  QString export_tooltip_;
};

}  // namespace tessaro
