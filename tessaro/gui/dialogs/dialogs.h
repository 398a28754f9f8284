// SPDX-License-Identifier: GPL-3.0-or-later
// The one door through which the window asks the user anything: message
// boxes, file dialogs and the colour dialog. The window holds a Dialogs; the
// program gives it QtDialogs, tests give it one that answers at once.
// GUI thread only.
#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace tessaro {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
  // A Yes/No question; true when the answer is Yes.
  virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;

  // The chosen path, or "" when the user cancels. filter as Qt writes it,
  // e.g. "JSON (*.json);;All files (*)".
  virtual QString save_file_name(QWidget* parent, const QString& title, const QString& preset_path,
                                 const QString& filter) = 0;
  virtual QString open_file_name(QWidget* parent, const QString& title, const QString& start_dir,
                                 const QString& filter) = 0;

  // The chosen colour, or an invalid QColor when the user cancels.
  virtual QColor color(QWidget* parent, const QColor& initial, const QString& title) = 0;
};

// Shows Qt's own modal dialogs.
class QtDialogs : public Dialogs {
 public:
  void critical(QWidget* parent, const QString& title, const QString& text) override;
  void warning(QWidget* parent, const QString& title, const QString& text) override;
  void information(QWidget* parent, const QString& title, const QString& text) override;
  bool question(QWidget* parent, const QString& title, const QString& text) override;
  QString save_file_name(QWidget* parent, const QString& title, const QString& preset_path,
                         const QString& filter) override;
  QString open_file_name(QWidget* parent, const QString& title, const QString& start_dir,
                         const QString& filter) override;
  QColor color(QWidget* parent, const QColor& initial, const QString& title) override;
};

}  // namespace tessaro
