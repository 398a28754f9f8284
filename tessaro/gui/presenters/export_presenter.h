// SPDX-License-Identifier: GPL-3.0-or-later
// The export workspace: wires "5. Export" (the PDF and SVG buttons) to the
// document, runs the PDF export on a stage runner of its own with progress
// and cancel, and saves the traced SVG. An export never pairs outlines or
// tints with a crop they were not computed for: it waits for runs still
// going and refuses results a failed run left behind. GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "tessaro/core/checked_file.h"
#include "tessaro/core/settings.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace tessaro {

class Dialogs;
class Document;
class ExportGroup;
class StageRunner;
struct ColorResult;

class ExportPresenter : public QObject {
  Q_OBJECT

 public:
  // What the export asks of the rest of the window.
  struct Sources {
    // Outlines or tints of the current photo, crop or parameters are still
    // being made, or due.
    std::function<bool()> results_pending;
    // The tints are on.
    std::function<bool()> colour_on;
    // The colour result to export: the one made for the current photo and
    // crop, or null (tints off, no result yet, or one for another crop).
    std::function<std::shared_ptr<const ColorResult>()> colour;
    // Every value the controls show (the tones included).
    std::function<Settings()> settings;
    // The open photo's file, which the save dialogs propose to save beside
    // under its name; "" for none.
    std::function<QString()> photo_path;
    // The PDF's title (the photo's name); may be left empty.
    std::function<std::string()> title;
  };

  // Every reference must outlive the presenter; dialog_parent parents the
  // dialogs it asks and the messages it shows.
  ExportPresenter(ExportGroup& group, const Document& doc, Dialogs& dialogs, QLabel& status,
                  QProgressBar& progress, Sources sources, QWidget* dialog_parent);

  // "Export multi-page PDF…": checks the layout ("Invalid layout" box, no
  // file dialog), asks for the file, then exports once no result it needs is
  // pending. Nothing happens while an export runs.
  void export_pdf();
  // Stops a running or waiting export: no file, an existing one untouched,
  // status "Export cancelled".
  void cancel_export();
  // "Save vector SVG…": the traced SVG, byte for byte, written whole.
  void save_svg();
  // Starts the export waiting for results once none is pending; the window
  // calls it whenever a run ends.
  void try_start();
  // Stops the export at once, leaving no file, and waits for it (closing).
  void stop();

  // The files a save from the window must not replace: the photo open, the
  // standard settings file (but for a save of the settings) and the PDF an
  // export is writing.
  std::vector<KeptFile> kept_files(bool saving_settings) const;

  // An export runs or waits (from the chosen file until its end is handled).
  bool busy() const { return path_.has_value(); }
  StageRunner* runner() const { return runner_; }

 private:
  // The file the save dialog proposes: the photo's name with suffix beside
  // it, else fallback in the default save folder.
  QString preset_path(const char* suffix, const char* fallback) const;
  void refuse(const QString& reason);
  void end();
  void on_progress(double fraction, const QString& message);
  void on_done(const QString& path);
  void on_fail(const QString& report);
  void on_ended();

  ExportGroup& group_;
  const Document& doc_;
  Dialogs& dialogs_;
  QLabel& status_;
  QProgressBar& progress_;
  const Sources sources_;
  QWidget* const dialog_parent_;
  StageRunner* runner_;
  std::optional<QString> path_;  // the file of the export running or waiting
  bool reported_ = false;        // its job ended with a result or a failure
};

}  // namespace tessaro
