// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/presenters/line_art_presenter.h"
#include "tessaro/gui/views/control_widgets.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>

#include "tessaro/core/export/master.h"
#include "tessaro/core/outline_band.h"
#include "tessaro/core/render.h"
#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/document.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/views/grid_overlay_view.h"
#include "tessaro/gui/views/pixmap.h"
#include "tessaro/gui/views/zoom_view.h"
#include "tessaro/gui/workers/line_art_job.h"
#include "tessaro/gui/workers/stage_runner.h"

namespace tessaro {

namespace {

// The preview raster spans the whole subject, so the grid's scale comes from
// the subject's true width, as in the PDF.
void draw_grid(const PanelingGroup& paneling, cv::Mat& tinted_rgba) {
  if (!paneling.chk_grid->isChecked()) return;
  const double spacing_mm = paneling.grid_spacing_mm();
  const double px_per_mm = paneling.preview_px_per_mm(tinted_rgba.cols);
  // A zero spacing or a zero scale leaves no grid to draw.
  if (spacing_mm == 0.0 || px_per_mm == 0.0) return;
  const std::array<int, 3> c = paneling.grid_color();
  draw_reference_grid(
      tinted_rgba, spacing_mm, px_per_mm,
      {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2])});
}

}  // namespace

LineArtPresenter::LineArtPresenter(Views views, Document& doc, Dialogs& dialogs,
                                   QWidget* dialog_parent)
    : QObject(dialog_parent),
      v_(views),
      doc_(doc),
      dialogs_(dialogs),
      dialog_parent_(dialog_parent),
      runner_(new StageRunner(this)),
      debounce_(new QTimer(this)),
      stall_(new QTimer(this)) {
  debounce_->setSingleShot(true);
  debounce_->setInterval(LINE_ART_DEBOUNCE_MS);
  connect(debounce_, &QTimer::timeout, this, &LineArtPresenter::run);
  stall_->setSingleShot(true);
  stall_->setInterval(LINE_ART_STALL_MS);
  connect(stall_, &QTimer::timeout, this, [this] {
    v_.status.setText(
        QStringLiteral("Tracing has made no progress for a long time; \u201cStop\u201d ends it."));
  });
  connect(runner_, &StageRunner::started, stall_, qOverload<>(&QTimer::start));
  connect(runner_, &StageRunner::progress, stall_, qOverload<>(&QTimer::start));
  connect(&v_.stop, &QPushButton::clicked, this, &LineArtPresenter::stop);
  connect(runner_, &StageRunner::failed, this, &LineArtPresenter::on_fail);
  connect(runner_, &StageRunner::ended, this, [this] {
    if (!runner_->busy()) {
      v_.group.btn_process->setEnabled(true);
      v_.stop.hide();
      stall_->stop();
    }
    emit ended();
  });

  connect(&v_.group, &OutlineGroup::trace_changed, this, &LineArtPresenter::schedule);
  // The band changes what the sheets print, not the trace.
  connect(&v_.group, &OutlineGroup::band_changed, this, [this] {
    render_preview(true);
    show_ink_warning(false);
  });
  connect(&v_.group, &OutlineGroup::process_requested, this, &LineArtPresenter::run);
  connect(&v_.paneling, &PanelingGroup::layout_updated, this, [this] {
    // The smallest mark is measured on the canvas: a new size drops other marks.
    if (traced_height_mm_ > 0.0 && v_.group.spn_smallest_mark->value() > 0.0 &&
        v_.paneling.height_cm() * 10.0 != traced_height_mm_)
      schedule();
    // The band of solid areas is shown at the preview's scale, which follows
    // the subject's size.
    const cv::Mat& preview = doc_.outlines().preview_rgba;
    if (!preview.empty() && band_px(preview.cols) != shown_band_px_) {
      render_preview(true);
      show_ink_warning(false);
    }
  });
  connect(&v_.paneling, &PanelingGroup::grid_changed, this, [this] { render_preview(true); });
}

void LineArtPresenter::schedule() {
  // Starting a running timer restarts it, so changes at 0, 100 and 200 ms give one run at 550 ms.
  if (v_.group.chk_autorun->isChecked() && doc_.has_photo()) debounce_->start();
}

void LineArtPresenter::shut_down() {
  // Stopped first, so the timer can't ask for another run once the runner is shut down.
  debounce_->stop();
  runner_->shut_down();
}

void LineArtPresenter::stop() {
  if (!runner_->running()) return;
  debounce_->stop();
  runner_->cancel();
  v_.stop.setEnabled(false);
  v_.status.setText(QStringLiteral("Tracing stopped."));
}

void LineArtPresenter::run() {
  if (!doc_.has_photo()) return;
  // One run at a time; the latest photo, crop and parameters get theirs as
  // soon as the one going on ends: the job is made when it starts.
  runner_->request_from([this]() -> StageRunner::Job {
    const std::optional<cv::Mat> img = doc_.cropped();
    if (!img) return {};
    v_.status.setText(QStringLiteral("Processing\u2026"));
    v_.group.btn_process->setEnabled(false);
    v_.stop.setEnabled(true);
    v_.stop.show();
    PipelineParams params = v_.group.params();
    params.print_height_mm = v_.paneling.height_cm() * 10.0;
    traced_height_mm_ = params.print_height_mm;
    const InputKey key = doc_.key();
    emit started();
    return [this, img = *img, params, key](const StageTask& task) -> StageRunner::Delivery {
      auto result = std::make_shared<const LineArt>(
          run_line_art(img, params, PREVIEW_MAX_SIDE_PX, task.work));
      return [this, result, key, params] { on_done(*result, key, params); };
    };
  });
}

void LineArtPresenter::on_done(const LineArt& result, const InputKey& key,
                               const PipelineParams& params) {
  Document::Outlines outlines{key, result.mask, result.svg, doc_.outlines().preview_rgba};
  v_.group.show_auto_level(params.auto_threshold && result.threshold_used >= 0
                               ? std::optional<int>(result.threshold_used)
                               : std::nullopt);
  v_.group.show_auto_canny(params.auto_canny && result.canny_used.high >= 0
                               ? std::optional<CannyLevels>(result.canny_used)
                               : std::nullopt);
  if (!result.render_error.isEmpty()) {
    doc_.set_outlines(std::move(outlines));
    v_.status.setText(QStringLiteral("SVG render error: ") + result.render_error);
  } else {
    outlines.preview_rgba = result.preview_rgba;
    doc_.set_outlines(std::move(outlines));
    try {
      render_preview(false);
      show_ink_warning(true);
    } catch (const std::exception& e) {
      v_.status.setText(QStringLiteral("SVG render error: ") + QString::fromStdString(e.what()));
    }
  }
  emit outlines_changed();
}

void LineArtPresenter::on_fail(const QString& report) {
  v_.status.setText(QStringLiteral("Pipeline error (see dialog)"));
  dialogs_.critical(dialog_parent_, QStringLiteral("Processing error"), report);
}

double LineArtPresenter::band_px(int preview_w_px) const {
  return spin_mm(v_.group.spn_solid_outline) * v_.paneling.preview_px_per_mm(preview_w_px);
}

void LineArtPresenter::show_ink_warning(bool after_trace) {
  const QString text = doc_.outlines().preview_rgba.empty()
                           ? QString()
                           : QString::fromStdString(ink_warning(ink_shown_, v_.outline_grey.value(),
                                                                spin_mm(v_.group.spn_solid_outline),
                                                                v_.group.params()));
  const QString now = v_.status.text();
  const bool ours = now == QStringLiteral("Ready.") || now == ink_warning_shown_;
  ink_warning_shown_ = text;
  if (after_trace || ours) v_.status.setText(text.isEmpty() ? QStringLiteral("Ready.") : text);
}

void LineArtPresenter::render_preview(bool keep_view) {
  if (doc_.outlines().preview_rgba.empty()) return;
  // The outlines as the sheets print them: solid areas hollowed at the
  // preview's scale.
  cv::Mat shown = doc_.outlines().preview_rgba.clone();
  shown_band_px_ = band_px(shown.cols);
  ink_shown_ = hollow_outline_render(shown, shown_band_px_);
  cv::Mat tinted = tint_svg_render(shown, v_.outline_grey.value());
  // Drawn after tinting, so the grid keeps its own colour.
  draw_grid(v_.paneling, tinted);
  preview_px_ = array_to_qpixmap(tinted);
  if (keep_view) {
    v_.vector.replace_pixmap(preview_px_);
  } else {
    v_.vector.set_pixmap(preview_px_);
  }
  v_.grid.set_base(preview_px_, keep_view);
}

}  // namespace tessaro
