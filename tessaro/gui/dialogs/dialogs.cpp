// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/dialogs/dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace tessaro {

namespace {

// Texts carry file, palette and paint names from outside; shown as plain
// text, a name like "<img src=x>" stays a name and loads nothing.
QMessageBox::StandardButton show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button) {
  QMessageBox box(icon, title, text, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(default_button);
  // exec() runs an event loop of its own until the box is closed, so timers and other events are
  // still handled while the caller waits.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void QtDialogs::critical(QWidget* parent, const QString& title, const QString& text) {
  show_box(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
  show_box(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text) {
  show_box(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

// No is the default button, so pressing Enter without reading does not confirm. An answer other
// than Yes counts as false.
bool QtDialogs::question(QWidget* parent, const QString& title, const QString& text) {
  return show_box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                  QMessageBox::No) == QMessageBox::Yes;
}

QString QtDialogs::save_file_name(QWidget* parent, const QString& title, const QString& preset_path,
                                  const QString& filter) {
  return QFileDialog::getSaveFileName(parent, title, preset_path, filter);
}

QString QtDialogs::open_file_name(QWidget* parent, const QString& title, const QString& start_dir,
                                  const QString& filter) {
  return QFileDialog::getOpenFileName(parent, title, start_dir, filter);
}

// Qt takes the initial colour before the parent, the reverse of this interface.
QColor QtDialogs::color(QWidget* parent, const QColor& initial, const QString& title) {
  return QColorDialog::getColor(initial, parent, title);
}

}  // namespace tessaro
