#include "tessaro/gui/dialogs/dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace tessaro {

void QtDialogs::critical(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::critical(parent, title, text);
}

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::warning(parent, title, text);
}

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, text);
}

bool QtDialogs::question(QWidget* parent, const QString& title, const QString& text) {
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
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

QColor QtDialogs::color(QWidget* parent, const QColor& initial, const QString& title) {
  return QColorDialog::getColor(initial, parent, title);
}

}  // namespace tessaro
