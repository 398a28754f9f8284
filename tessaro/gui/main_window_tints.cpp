// The colour loop: group "4. Tints & acrylics", the 500 ms debounce, the
// ColorWorker runs, the status line, the Zones tab and the Tints tab.
//
// The status bar's progress bar follows the colour run: 0 when a run starts,
// rising with the work the run has done, 100 when its result is shown, back
// to 0 when it fails or the tints are switched off. The line-art run reports
// on the status line only, and from the moment an export is asked for until
// it ends the bar is the export's (show_color_progress), so two never write
// the bar at once; a catch-up run starts the bar again from 0.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/main_window_rasters.h"
#include "tessaro/gui/views/color_pictures.h"
#include "tessaro/gui/views/tints_group.h"
#include "tessaro/gui/views/tints_tab.h"
#include "tessaro/gui/views/zoom_view.h"
#include "tessaro/gui/workers/color_worker.h"
#include "tessaro/gui/workers/zone_tone_worker.h"

namespace tessaro {

namespace {

const QString STATUS_NONE = QStringLiteral("Status: \u2014");

QString status_text(const ColorResult& r) {
  int matched = 0, mixes = 0, mixes3 = 0;
  for (const MatchRecord& m : r.matches) {
    matched += m.single.has_value();
    mixes += m.mix.has_value();
    mixes3 += m.mix3.has_value();
  }
  QString text =
      QStringLiteral("Status: %1 tints \u00b7 %2 regions \u00b7 %3 matched \u00b7 %4 2-mixes")
          .arg(r.qr.n_colors())
          .arg(r.regions.size())
          .arg(matched)
          .arg(mixes);
  if (mixes3 > 0) text += QStringLiteral(" \u00b7 %1 3-mixes").arg(mixes3);
  return text;
}

}  // namespace

void MainWindow::build_tints_group() {
  tints = std::make_unique<TintsGroup>(form_tints);
  color_debounce_ = new QTimer(this);
  color_debounce_->setSingleShot(true);
  color_debounce_->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
  color_debounce_->setInterval(COLOR_DEBOUNCE_MS);
  connect(color_debounce_, &QTimer::timeout, this, &MainWindow::run_colorize);

  connect(tints->chk_color_enable, &QCheckBox::toggled, this, &MainWindow::on_color_enable_toggled);
  connect(tints->spn_n_colors, &QSpinBox::valueChanged, this, [this] { schedule_colorize(); });
  connect(tints->spn_min_area, &QSpinBox::valueChanged, this, [this] { schedule_colorize(); });
  connect(tints->spn_min_region, &QDoubleSpinBox::valueChanged, this,
          [this] { schedule_colorize(); });
  // Regions are sized for the printed subject: a new height needs a new run.
  connect(paneling, &PanelingGroup::layout_updated, this, [this] {
    if (color_outcome_ && color_outcome_->result.print_height_mm != paneling->height_cm() * 10.0)
      schedule_colorize();
  });
  connect(tints->chk_allow_mix, &QCheckBox::toggled, this, [this](bool on) {
    tints->chk_allow_modulator->setEnabled(on && tints->chk_color_enable->isChecked());
    schedule_colorize();
  });
  connect(tints->chk_allow_modulator, &QCheckBox::toggled, this, [this] { schedule_colorize(); });
  build_palette_row();
}

bool MainWindow::color_enabled() const { return tints->chk_color_enable->isChecked(); }

std::shared_ptr<const ColorOutcome> MainWindow::current_color_outcome() const {
  if (!color_outcome_ || !color_enabled() || rasters_->img_bgr.empty()) return nullptr;
  const cv::Mat& src = color_outcome_->source;
  if (src.data != rasters_->img_bgr.data || src.size() != rasters_->img_bgr.size()) return nullptr;
  if (!crop_rect_ || color_outcome_->crop != *crop_rect_) return nullptr;
  return color_outcome_;
}

ColorSettings MainWindow::color_settings() const { return tints->values(); }

std::shared_ptr<const ColorResult> MainWindow::export_color_result() const {
  std::shared_ptr<const ColorOutcome> outcome = current_color_outcome();
  if (!outcome) return nullptr;
  // Shares the outcome's ownership: the worker's copy lives as long as it.
  return std::shared_ptr<const ColorResult>(outcome, &outcome->result);
}

void MainWindow::show_color_progress(int percent) {
  // From the moment an export is asked for until it ends, the bar is the
  // export's.
  if (!export_busy()) progress->setValue(percent);
}

void MainWindow::on_color_enable_toggled(bool on) {
  tints->set_controls_enabled(on);
  if (on) {
    run_colorize();
    return;
  }
  color_debounce_->stop();
  color_rerun_ = false;
  color_outcome_.reset();
  show_color_progress(0);
  tints_tab->clear_results();
  tints->lbl_color_info->setText(STATUS_NONE);
  render_zones_preview();
  try_start_export();
}

void MainWindow::schedule_colorize() {
  if (color_enabled() && !rasters_->img_bgr.empty()) color_debounce_->start();
}

void MainWindow::run_colorize() {
  if (!color_enabled() || rasters_->img_bgr.empty()) return;
  if (color_busy_) {
    // One worker at a time; the latest photo, crop, parameters and palette
    // get their run as soon as this one ends.
    color_rerun_ = true;
    return;
  }
  const std::optional<QSize> dims = crop_dims();
  const ColorRunParams params = tints->run_params(paneling->height_cm() * 10.0);
  if (dims && static_cast<int64_t>(dims->width()) * dims->height() < params.n_colors) {
    tints->lbl_color_info->setText(
        QStringLiteral("Status: the crop has fewer pixels than tints; make it larger"));
    return;
  }

  tints->lbl_color_info->setText(QStringLiteral("Status: extracting tints\u2026"));
  show_color_progress(0);
  if (color_worker_) {
    // Its end has been handled already; only its last instructions may be
    // left to run.
    color_worker_->wait();
    color_worker_->deleteLater();
  }
  const QRect crop =
      crop_rect_ ? *crop_rect_ : QRect(0, 0, rasters_->img_bgr.cols, rasters_->img_bgr.rows);
  auto* worker =
      new ColorWorker(rasters_->img_bgr, crop, params, palette_, sld_zone_grey->value(), this);
  connect(worker, &ColorWorker::progress, this, [this, worker](int percent) {
    // Reports still queued from a run whose tints were switched off, or from
    // an earlier worker, are stale.
    if (worker == color_worker_ && color_enabled()) show_color_progress(percent);
  });
  connect(worker, &ColorWorker::finished_ok, this, &MainWindow::on_colorize_done);
  connect(worker, &ColorWorker::failed, this, &MainWindow::on_colorize_fail);
  connect(worker, &QThread::finished, this, &MainWindow::on_color_thread_finished);
  color_worker_ = worker;
  color_busy_ = true;
  emit colorize_started();
  worker->start();
}

void MainWindow::on_colorize_done(std::shared_ptr<const ColorOutcome> outcome) {
  // A result that arrives after the switch went off is not shown.
  if (!color_enabled()) return;
  color_outcome_ = std::move(outcome);
  shown_zone_grey_.reset();
  const ColorOutcome& o = *color_outcome_;
  tints_tab->set_results(o.result.qr, o.result.matches, o.posterized);
  render_zones_preview();
  tints->lbl_color_info->setText(status_text(o.result));
  show_color_progress(100);
}

void MainWindow::on_colorize_fail(const QString& report) {
  if (!color_enabled()) return;
  show_color_progress(0);
  tints->lbl_color_info->setText(QStringLiteral("Status: tint extraction error"));
  dialogs_->critical(this, QStringLiteral("Tint extraction error"), report);
}

void MainWindow::on_color_thread_finished() {
  color_busy_ = false;
  if (color_rerun_) {
    color_rerun_ = false;
    run_colorize();
  }
  try_start_export();
}

void MainWindow::on_zone_grey_changed(int value) {
  lbl_zone_grey->setText(QString::number(value));
  render_zones_preview();
}

void MainWindow::render_zones_preview() {
  if (!color_outcome_ || color_outcome_->boundary_mask.empty()) {
    view_zones->set_pixmap(QPixmap());
    shown_zone_grey_.reset();
    return;
  }
  const int grey = sld_zone_grey->value();
  if (shown_zone_grey_ == grey) return;
  if (grey == color_outcome_->zones_grey) {
    show_zones_picture(color_outcome_->zones, grey);
    return;
  }
  // Any other tone is made on a worker: one at a time, and the tone the
  // slider shows when it ends gets the next one.
  if (zone_tone_worker_) return;
  auto* worker = new ZoneToneWorker(color_outcome_, grey, this);
  connect(worker, &ZoneToneWorker::toned, this, [this, worker](const QImage& picture) {
    // Neither the picture of a result since replaced nor one the slider has
    // already come back from is shown.
    if (worker->outcome() != color_outcome_ || shown_zone_grey_ == sld_zone_grey->value()) return;
    show_zones_picture(picture, worker->grey());
  });
  connect(worker, &QThread::finished, this, &MainWindow::on_zone_tone_thread_finished);
  zone_tone_worker_ = worker;
  worker->start();
}

void MainWindow::show_zones_picture(const QImage& picture, int grey) {
  view_zones->replace_pixmap(QPixmap::fromImage(picture));
  shown_zone_grey_ = grey;
}

void MainWindow::on_zone_tone_thread_finished() {
  if (zone_tone_worker_) zone_tone_worker_->deleteLater();
  zone_tone_worker_ = nullptr;
  render_zones_preview();
}

void MainWindow::stop_color_worker() {
  color_debounce_->stop();
  color_rerun_ = false;
  if (zone_tone_worker_) {
    disconnect(zone_tone_worker_, nullptr, this, nullptr);
    zone_tone_worker_->wait();
  }
  if (!color_worker_) return;
  disconnect(color_worker_, nullptr, this, nullptr);
  color_worker_->cancel();
  color_worker_->wait();
}

}  // namespace tessaro
