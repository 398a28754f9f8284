// The colour loop: group "4. Tints & acrylics", the 500 ms debounce, the
// colour runs, the status line, the Zones tab and the Tints tab.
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
#include "tessaro/gui/document.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/presenters/export_presenter.h"
#include "tessaro/gui/views/color_pictures.h"
#include "tessaro/gui/views/tints_tab.h"
#include "tessaro/gui/views/zoom_view.h"
#include "tessaro/gui/workers/color_job.h"
#include "tessaro/gui/workers/stage_runner.h"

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

  connect(tints.get(), &TintsGroup::enable_toggled, this, &MainWindow::on_color_enable_toggled);
  connect(tints.get(), &TintsGroup::run_changed, this, [this] { schedule_colorize(); });
  // Regions are sized for the printed subject: a new height needs a new run.
  connect(paneling, &PanelingGroup::layout_updated, this, [this] {
    if (doc_->colour() && doc_->colour()->result.print_height_mm != paneling->height_cm() * 10.0)
      schedule_colorize();
  });
  build_palette_row();
}

bool MainWindow::color_enabled() const { return tints->chk_color_enable->isChecked(); }

std::shared_ptr<const ColorOutcome> MainWindow::current_color_outcome() const {
  return color_enabled() ? doc_->current_colour() : nullptr;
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
  if (on) {
    run_colorize();
    return;
  }
  color_debounce_->stop();
  color_runner_->cancel();
  doc_->set_colour(nullptr);
  show_color_progress(0);
  tints_tab->clear_results();
  tints->lbl_color_info->setText(STATUS_NONE);
  render_zones_preview();
  exports->try_start();
}

void MainWindow::schedule_colorize() {
  if (color_enabled() && doc_->has_photo()) color_debounce_->start();
}

void MainWindow::run_colorize() {
  if (!color_enabled() || !doc_->has_photo()) return;
  // One run at a time; the latest photo, crop, parameters and palette get
  // theirs as soon as the one going on ends: the job is made when it starts.
  color_runner_->request_from([this]() -> StageRunner::Job {
    if (!color_enabled() || !doc_->has_photo()) return {};
    const InputKey key = doc_->key();
    const ColorRunParams params = tints->run_params(paneling->height_cm() * 10.0);
    if (static_cast<int64_t>(key.crop.width()) * key.crop.height() < params.n_colors) {
      tints->lbl_color_info->setText(
          QStringLiteral("Status: the crop has fewer pixels than tints; make it larger"));
      return {};
    }
    tints->lbl_color_info->setText(QStringLiteral("Status: extracting tints\u2026"));
    show_color_progress(0);
    emit colorize_started();
    return [this, photo = doc_->photo(), key, params, palette = palette_,
            grey = sld_zone_grey->value()](const StageTask& task) -> StageRunner::Delivery {
      std::shared_ptr<const ColorOutcome> outcome =
          run_color_job(photo, key, params, palette, grey, task.work);
      return [this, outcome] { on_colorize_done(outcome); };
    };
  });
}

void MainWindow::on_colorize_done(std::shared_ptr<const ColorOutcome> outcome) {
  // A result that arrives after the switch went off is not shown.
  if (!color_enabled()) return;
  doc_->set_colour(std::move(outcome));
  shown_zone_grey_.reset();
  const ColorOutcome& o = *doc_->colour();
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

void MainWindow::on_zone_grey_changed(int value) {
  lbl_zone_grey->setText(QString::number(value));
  render_zones_preview();
}

void MainWindow::render_zones_preview() {
  const std::shared_ptr<const ColorOutcome>& outcome = doc_->colour();
  if (!outcome || outcome->boundary_mask.empty()) {
    view_zones->set_pixmap(QPixmap());
    shown_zone_grey_.reset();
    return;
  }
  const int grey = sld_zone_grey->value();
  if (shown_zone_grey_ == grey) return;
  if (grey == outcome->zones_grey) {
    show_zones_picture(outcome->zones, grey);
    return;
  }
  // Any other tone is made on the zone-tone runner: one at a time, and the
  // tone the slider shows when it ends gets the next one.
  if (zone_tone_runner_->running()) return;
  zone_tone_runner_->request([this, outcome, grey](const StageTask&) -> StageRunner::Delivery {
    auto picture = std::make_shared<const QImage>(toned_zones_image(outcome->boundary_mask, grey));
    return [this, outcome, grey, picture] {
      // Neither the picture of a result since replaced nor one the slider
      // has already come back from is shown.
      if (outcome != doc_->colour() || shown_zone_grey_ == sld_zone_grey->value()) return;
      show_zones_picture(*picture, grey);
    };
  });
}

void MainWindow::show_zones_picture(const QImage& picture, int grey) {
  view_zones->replace_pixmap(QPixmap::fromImage(picture));
  shown_zone_grey_ = grey;
}

}  // namespace tessaro
