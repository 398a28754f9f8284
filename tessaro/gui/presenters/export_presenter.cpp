// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/presenters/export_presenter.h"

#include <QLabel>
#include <QProgressBar>
#include <QSize>
#include <exception>
#include <filesystem>
#include <system_error>

#include "tessaro/core/checked_file.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/guide_job.h"
#include "tessaro/core/paths.h"
#include "tessaro/core/svg_size.h"
#include "tessaro/core/user_message.h"
#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/document.h"
#include "tessaro/gui/groups/export_group.h"
#include "tessaro/gui/user_files.h"
#include "tessaro/gui/workers/stage_runner.h"

namespace tessaro {

QString ExportPresenter::preset_path(const char* suffix, const char* fallback) const {
  return proposed_save_path(sources_.photo_path ? sources_.photo_path() : QString(),
                            QString::fromLatin1(suffix), QString::fromLatin1(fallback));
}

ExportPresenter::ExportPresenter(ExportGroup& group, const Document& doc, Dialogs& dialogs,
                                 QLabel& status, QProgressBar& progress, Sources sources,
                                 QWidget* dialog_parent)
    : QObject(dialog_parent),
      group_(group),
      doc_(doc),
      dialogs_(dialogs),
      status_(status),
      progress_(progress),
      sources_(std::move(sources)),
      dialog_parent_(dialog_parent),
      runner_(new StageRunner(this)) {
  connect(&group_, &ExportGroup::export_requested, this, &ExportPresenter::export_pdf);
  connect(&group_, &ExportGroup::cancel_requested, this, &ExportPresenter::cancel_export);
  connect(&group_, &ExportGroup::save_svg_requested, this, &ExportPresenter::save_svg);
  connect(runner_, &StageRunner::failed, this, &ExportPresenter::on_fail);
  connect(runner_, &StageRunner::ended, this, &ExportPresenter::on_ended);
}

std::vector<KeptFile> ExportPresenter::kept_files(bool saving_settings) const {
  std::vector<KeptFile> kept;
  if (!doc_.photo_file().empty())
    kept.push_back({doc_.photo_file(), "the photo you are working on"});
  if (!saving_settings)
    kept.push_back({paths::settings_path_unmade().string(), "the window's settings file"});
  if (path_) kept.push_back({path_->toStdString(), "the PDF being exported"});
  return kept;
}

// path_ goes first, so a try_start() that arrives while the runner shuts down finds no export to
// start.
void ExportPresenter::stop() {
  path_.reset();
  runner_->shut_down();
}

void ExportPresenter::export_pdf() {
  if (busy() || doc_.outlines().svg.empty() || !doc_.has_photo()) return;
  const Settings s = sources_.settings();
  const QSize dims = doc_.key().crop.size();
  try {
    layout_for(s.paneling, dims.width(), dims.height());
  } catch (const std::exception& e) {
    dialogs_.warning(dialog_parent_, QStringLiteral("Invalid layout"),
                     QString::fromStdString(e.what()));
    return;
  }
  const QString path =
      dialogs_.save_file_name(dialog_parent_, QStringLiteral("Save PDF"),
                              preset_path(".pdf", "tessaro.pdf"), QStringLiteral("PDF (*.pdf)"));
  if (path.isEmpty()) return;
  try {
    check_save_target(path.toStdString(), kept_files(false));
  } catch (const std::exception& e) {
    status_.setText(QStringLiteral("Export failed"));
    dialogs_.critical(dialog_parent_, QStringLiteral("Export error"),
                      QString::fromStdString(e.what()));
    return;
  }
  path_ = path;
  reported_ = false;
  group_.set_running(true);
  progress_.setValue(0);
  try_start();
}

void ExportPresenter::try_start() {
  if (!path_ || runner_->running()) return;
  if (sources_.results_pending()) {
    status_.setText(
        sources_.colour_on()
            ? QStringLiteral("Export waits for the outlines and tints of the current crop\u2026")
            : QStringLiteral("Export waits for the outlines of the current crop\u2026"));
    return;
  }
  if (!doc_.outlines_current()) {
    refuse(QStringLiteral(
        "The outlines shown were not traced from the current crop: the last line-art run "
        "failed. Change a setting or press \u201cReprocess now\u201d, then export again."));
    return;
  }
  std::shared_ptr<const ColorResult> colour = sources_.colour();
  if (sources_.colour_on() && doc_.colour() && !colour) {
    refuse(QStringLiteral(
        "The tints shown were not computed for the current crop: the last tint run failed or "
        "could not start. Change a tint setting to run it again, or switch tints off, then "
        "export again."));
    return;
  }
  const Settings s = sources_.settings();
  const QSize dims = doc_.key().crop.size();
  GuideJob job;
  try {
    job = make_guide_job(s, dims.width(), dims.height(), doc_.outlines().svg, std::move(colour),
                         GuideTones{s.look.outline_tone, s.look.zone_tone});
  } catch (const std::exception& e) {
    // The layout may have changed while the export waited.
    const QString message = QString::fromStdString(e.what());
    end();
    status_.setText(QStringLiteral("Invalid layout"));
    dialogs_.warning(dialog_parent_, QStringLiteral("Invalid layout"), message);
    return;
  }
  if (sources_.title) job.export_options.title = sources_.title();

  status_.setText(QStringLiteral("Exporting\u2026"));
  runner_->request(
      [this, job = std::move(job), path = *path_](const StageTask& task) -> StageRunner::Delivery {
        try {
          run_guide_job(
              job, path.toStdString(),
              [&task, this](double fraction, const std::string& message) {
                task.post([this, fraction, text = QString::fromStdString(message)] {
                  on_progress(fraction, text);
                });
              },
              task.work.cancel);
          return [this, path] { on_done(path); };
        } catch (const Cancelled&) {
          throw;  // asked for: said when the job ends
        } catch (const std::exception& e) {
          const QString report = QStringLiteral("Export of %1 failed.\n%2")
                                     .arg(path, QString::fromStdString(user_message(e)));
          return [this, report] { on_fail(report); };
        }
      });
}

// end() runs before the message box, so busy() is already false while the box is open.
void ExportPresenter::refuse(const QString& reason) {
  end();
  status_.setText(QStringLiteral("Export refused"));
  dialogs_.warning(dialog_parent_, QStringLiteral("Export refused"), reason);
}

void ExportPresenter::end() {
  path_.reset();
  group_.set_running(false);
}

// A running job keeps path_ set until on_ended(), so no new export can begin while it winds down.
// A waiting export has no job whose end could clear path_, so it is closed here directly.
void ExportPresenter::cancel_export() {
  if (!path_) return;
  if (runner_->running()) {
    // The export stops at its next sheet or band; its end finishes the job
    // here. One already past its last write still reports the file saved.
    runner_->request_stop();
    group_.set_cancelling();
    status_.setText(QStringLiteral("Cancelling export\u2026"));
    return;
  }
  end();
  progress_.setValue(0);
  status_.setText(QStringLiteral("Export cancelled"));
}

void ExportPresenter::on_progress(double fraction, const QString& message) {
  // Progress posted before the stop took effect may still arrive; without this it would overwrite
  // the "Cancelling export…" text.
  if (runner_->stop_requested()) return;
  // The fraction is cut to a whole percent: 0.257 becomes 25.
  progress_.setValue(static_cast<int>(fraction * 100.0));
  status_.setText(message);
}

void ExportPresenter::on_done(const QString& path) {
  // Set here and in on_fail() so that on_ended() keeps the bar and status they leave behind.
  reported_ = true;
  progress_.setValue(100);
  status_.setText(QStringLiteral("PDF saved: ") + path);
  dialogs_.information(dialog_parent_, QStringLiteral("PDF saved"), path);
}

void ExportPresenter::on_fail(const QString& report) {
  reported_ = true;
  status_.setText(QStringLiteral("Export failed"));
  dialogs_.critical(dialog_parent_, QStringLiteral("Export error"), report);
}

// Closes every job that ran. If neither on_done() nor on_fail() was reached, the job was
// cancelled, and the bar and status are reset to say so.
void ExportPresenter::on_ended() {
  if (!reported_) {
    progress_.setValue(0);
    status_.setText(QStringLiteral("Export cancelled"));
  }
  end();
}

void ExportPresenter::save_svg() {
  const std::string& svg = doc_.outlines().svg;
  if (svg.empty()) return;
  const QString path =
      dialogs_.save_file_name(dialog_parent_, QStringLiteral("Save SVG"),
                              preset_path(".svg", "tessaro.svg"), QStringLiteral("SVG (*.svg)"));
  if (path.isEmpty()) return;
  // At the canvas size: a drawing program opens the file at the size the
  // sheets print.
  std::string sized = svg;
  try {
    const QSize dims = doc_.key().crop.size();
    const PanelLayout l = layout_for(sources_.settings().paneling, dims.width(), dims.height());
    sized = svg_with_size_mm(svg, l.target_w_mm, l.target_h_mm);
  } catch (const std::exception&) {
    // No layout (a margin that leaves no room): the size as traced.
  }
  try {
    check_save_target(path.toStdString(), kept_files(false));
    write_file_whole(path.toStdString(), sized);
  } catch (const std::exception& e) {
    status_.setText(QStringLiteral("SVG not saved"));
    dialogs_.critical(dialog_parent_, QStringLiteral("Error"), QString::fromStdString(e.what()));
    return;
  }
  status_.setText(QStringLiteral("SVG saved: ") + path);
}

}  // namespace tessaro
