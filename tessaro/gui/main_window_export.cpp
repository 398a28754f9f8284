// "5. Export": the PDF export on the export runner with progress and cancel,
// and the SVG save. An export never pairs outlines or tints with a crop they
// were not computed for: it waits for runs still going and refuses results a
// failed run left behind.
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <system_error>

#include "tessaro/core/checked_file.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/guide_job.h"
#include "tessaro/core/paths.h"
#include "tessaro/core/user_message.h"
#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/document.h"
#include "tessaro/gui/groups/export_group.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/workers/stage_runner.h"

namespace tessaro {

namespace {

// The default save folder, made with its parents when missing; the dialog
// opens there (or wherever the system puts it when the folder can't be made).
QString preset_path(const char* file_name) {
  const std::filesystem::path dir = paths::default_save_dir();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return QString::fromStdString((dir / file_name).string());
}

}  // namespace

void MainWindow::build_export_group() {
  export_group = new ExportGroup;
  box_export->addWidget(export_group);
  connect(export_group, &ExportGroup::export_requested, this, &MainWindow::export_pdf);
  connect(export_group, &ExportGroup::cancel_requested, this, &MainWindow::cancel_export);
  connect(export_group, &ExportGroup::save_svg_requested, this, &MainWindow::save_svg);
  // A colour debounce that ends without starting a run (a crop with fewer
  // pixels than tints) must not leave an export waiting: look again then.
  connect(color_debounce_, &QTimer::timeout, this, &MainWindow::try_start_export,
          Qt::QueuedConnection);
}

void MainWindow::enable_outputs() { export_group->enable_outputs(); }

std::optional<QRect> MainWindow::outline_crop() const {
  const Document::Outlines& o = doc_->outlines();
  if (o.svg.empty() || o.key.photo != doc_->key().photo) return std::nullopt;
  return o.key.crop;
}

void MainWindow::export_pdf() {
  if (export_busy() || svg().empty()) return;
  const std::optional<QSize> dims = crop_dims();
  if (!dims) return;
  try {
    layout_for(paneling->values(), dims->width(), dims->height());
  } catch (const std::exception& e) {
    dialogs_->warning(this, QStringLiteral("Invalid layout"), QString::fromStdString(e.what()));
    return;
  }
  const QString path = dialogs_->save_file_name(
      this, QStringLiteral("Save PDF"), preset_path("tessaro.pdf"), QStringLiteral("PDF (*.pdf)"));
  if (path.isEmpty()) return;
  try {
    check_output_target(path.toStdString());
  } catch (const std::exception& e) {
    status_msg->setText(QStringLiteral("Export failed"));
    dialogs_->critical(this, QStringLiteral("Export error"), QString::fromStdString(e.what()));
    return;
  }
  export_path_ = path;
  export_reported_ = false;
  export_group->set_running(true);
  progress->setValue(0);
  try_start_export();
}

bool MainWindow::results_pending() const {
  if (loading() || pipeline_busy() || debounce_->isActive()) return true;
  return color_enabled() && (color_busy() || color_debounce_->isActive());
}

void MainWindow::try_start_export() {
  if (!export_path_ || export_runner_->running()) return;
  if (results_pending()) {
    status_msg->setText(
        color_enabled()
            ? QStringLiteral("Export waits for the outlines and tints of the current crop\u2026")
            : QStringLiteral("Export waits for the outlines of the current crop\u2026"));
    return;
  }
  const std::optional<QSize> dims = crop_dims();
  if (!dims || !doc_->outlines_current()) {
    refuse_export(QStringLiteral(
        "The outlines shown were not traced from the current crop: the last line-art run "
        "failed. Change a setting or press \u201cReprocess now\u201d, then export again."));
    return;
  }
  std::shared_ptr<const ColorResult> colour = export_color_result();
  if (color_enabled() && doc_->colour() && !colour) {
    refuse_export(QStringLiteral(
        "The tints shown were not computed for the current crop: the last tint run failed or "
        "could not start. Change a tint setting to run it again, or switch tints off, then "
        "export again."));
    return;
  }
  Settings s;
  s.paneling = paneling->values();
  s.color = color_settings();
  s.solid_as_outline_mm = outline->spn_solid_outline->value();
  GuideJob job;
  try {
    job = make_guide_job(s, dims->width(), dims->height(), svg(), std::move(colour),
                         GuideTones{sld_outline_grey->value(), sld_zone_grey->value()});
  } catch (const std::exception& e) {
    // The layout may have changed while the export waited.
    const QString message = QString::fromStdString(e.what());
    end_export();
    status_msg->setText(QStringLiteral("Invalid layout"));
    dialogs_->warning(this, QStringLiteral("Invalid layout"), message);
    return;
  }

  status_msg->setText(QStringLiteral("Exporting\u2026"));
  export_runner_->request([this, job = std::move(job),
                           path = *export_path_](const StageTask& task) -> StageRunner::Delivery {
    try {
      run_guide_job(
          job, path.toStdString(),
          [&task, this](double fraction, const std::string& message) {
            task.post([this, fraction, text = QString::fromStdString(message)] {
              on_export_progress(fraction, text);
            });
          },
          task.work.cancel);
      return [this, path] { on_export_done(path); };
    } catch (const Cancelled&) {
      throw;  // asked for: the window says so when the job ends
    } catch (const std::exception& e) {
      const QString report = QStringLiteral("Export of %1 failed.\n%2")
                                 .arg(path, QString::fromStdString(user_message(e)));
      return [this, report] { on_export_fail(report); };
    }
  });
}

void MainWindow::refuse_export(const QString& reason) {
  end_export();
  status_msg->setText(QStringLiteral("Export refused"));
  dialogs_->warning(this, QStringLiteral("Export refused"), reason);
}

void MainWindow::end_export() {
  export_path_.reset();
  export_group->set_running(false);
}

void MainWindow::cancel_export() {
  if (!export_path_) return;
  if (export_runner_->running()) {
    // The export stops at its next sheet or band; its end finishes the job
    // here. One already past its last write still reports the file saved.
    export_runner_->request_stop();
    export_group->set_cancelling();
    status_msg->setText(QStringLiteral("Cancelling export\u2026"));
    return;
  }
  end_export();
  progress->setValue(0);
  status_msg->setText(QStringLiteral("Export cancelled"));
}

void MainWindow::on_export_progress(double fraction, const QString& message) {
  if (export_runner_->stop_requested()) return;
  progress->setValue(static_cast<int>(fraction * 100.0));
  status_msg->setText(message);
}

void MainWindow::on_export_done(const QString& path) {
  export_reported_ = true;
  progress->setValue(100);
  status_msg->setText(QStringLiteral("PDF saved: ") + path);
  dialogs_->information(this, QStringLiteral("PDF saved"), path);
}

void MainWindow::on_export_fail(const QString& report) {
  export_reported_ = true;
  status_msg->setText(QStringLiteral("Export failed"));
  dialogs_->critical(this, QStringLiteral("Export error"), report);
}

void MainWindow::on_export_ended() {
  if (!export_reported_) {
    progress->setValue(0);
    status_msg->setText(QStringLiteral("Export cancelled"));
  }
  end_export();
}

void MainWindow::save_svg() {
  if (svg().empty()) return;
  const QString path = dialogs_->save_file_name(
      this, QStringLiteral("Save SVG"), preset_path("tessaro.svg"), QStringLiteral("SVG (*.svg)"));
  if (path.isEmpty()) return;
  try {
    check_output_target(path.toStdString());
    write_file_whole(path.toStdString(), svg());
  } catch (const std::exception& e) {
    status_msg->setText(QStringLiteral("SVG not saved"));
    dialogs_->critical(this, QStringLiteral("Error"), QString::fromStdString(e.what()));
    return;
  }
  status_msg->setText(QStringLiteral("SVG saved: ") + path);
}

}  // namespace tessaro
