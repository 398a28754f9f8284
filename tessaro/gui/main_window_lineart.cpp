// The line-art loop: loading a photo, the debounce, the line-art runs and
// the outline preview; "2. Outline extraction" is groups/outline_group.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <opencv2/imgproc.hpp>

#include "tessaro/core/outline_band.h"
#include "tessaro/core/render.h"
#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/document.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/presenters/color_presenter.h"
#include "tessaro/gui/presenters/export_presenter.h"
#include "tessaro/gui/views/control_widgets.h"
#include "tessaro/gui/views/crop_view.h"
#include "tessaro/gui/views/form_rows.h"
#include "tessaro/gui/views/pixmap.h"
#include "tessaro/gui/workers/line_art_job.h"
#include "tessaro/gui/workers/photo_job.h"
#include "tessaro/gui/workers/stage_runner.h"

namespace tessaro {

// Reads photos and traces their outlines on workers, then stores and shows the results on the GUI
// thread. A loaded photo goes into the document and starts the line-art and colour runs; later
// control changes reach run_pipeline through the debounce or the process button. Each trace comes
// back with the input key it was made from, and on_pipeline_done stores both together. The preview
// is redrawn from the stored render, so grey and band changes need no new trace.
// render_outline_preview has to run before show_ink_warning, which judges the ink measured by that
// redraw.
std::optional<cv::Mat> MainWindow::cropped_image() const { return doc_->cropped(); }

// Gives the size of the crop, not of the whole photo, and nothing while no photo is open.
std::optional<QSize> MainWindow::crop_dims() const {
  if (!doc_->has_photo()) return std::nullopt;
  return doc_->key().crop.size();
}

void MainWindow::build_outline_group() {
  outline = new OutlineGroup;
  grp_outline = outline;
  connect(outline, &OutlineGroup::trace_changed, this, &MainWindow::schedule);
  // The band width only affects how the stored render is hollowed, so the preview is redrawn at
  // once without a trace, and the view keeps its place.
  connect(outline, &OutlineGroup::band_changed, this, [this] {
    render_outline_preview(true);
    show_ink_warning(false);
  });
  connect(outline, &OutlineGroup::process_requested, this, &MainWindow::run_pipeline);
}

void MainWindow::load_image_path(const QString& path) {
  // Decoding a big photo takes seconds: it happens on the photo runner, and
  // the window carries on with the old photo until the new one is ready. Of
  // several photos dropped meanwhile only the last is read next.
  photo_runner_->request_from([this, path]() -> StageRunner::Job {
    status_before_load_ = status_msg->text();
    status_msg->setText(QStringLiteral("Loading %1\u2026").arg(QFileInfo(path).fileName()));
    return [this, path](const StageTask& task) -> StageRunner::Delivery {
      try {
        // The delivery shares ownership of the photo, so copying the delivery copies no pixels and
        // the photo lives until on_image_loaded has used it.
        auto photo = std::make_shared<const LoadedPhoto>(load_photo(path, task.work));
        return [this, path, photo] { on_image_loaded(path, *photo); };
      } catch (const Cancelled&) {
        // A cancelled read goes back to the runner as such and does not become an "Error" box.
        throw;
      } catch (const std::exception& e) {
        const QString message = QString::fromStdString(e.what());
        return [this, path, message] { on_image_load_failed(path, message); };
      }
    };
  });
}

void MainWindow::on_image_load_failed(const QString& /*path*/, const QString& message) {
  if (photo_runner_->waiting()) return;  // a newer photo is on its way
  status_msg->setText(status_before_load_);
  dialogs_->critical(this, QStringLiteral("Error"), QStringLiteral("Cannot open:\n") + message);
}

void MainWindow::on_image_loaded(const QString& path, const LoadedPhoto& photo) {
  if (photo_runner_->waiting()) return;  // a newer photo is on its way
  const cv::Mat& img = photo.img;
  // A damaged photo that still decodes is worked on, with a warning that
  // stays while it is open.
  lbl_photo_warning->setText(
      photo.damage.isEmpty() ? QString()
                             : QStringLiteral("Warning: the photo is damaged: ") + photo.damage);
  lbl_photo_warning->setToolTip(lbl_photo_warning->text());
  lbl_photo_warning->setVisible(!photo.damage.isEmpty());
  // The document must hold the photo before the calls below: run_pipeline returns at once without
  // one, and its job takes the crop and key from there.
  doc_->set_photo(img);
  last_image_dir_ = QFileInfo(path).absolutePath();
  lbl_file->setText(QStringLiteral("%1  (%2\u00d7%3 px)")
                        .arg(QFileInfo(path).fileName())
                        .arg(img.cols)
                        .arg(img.rows));
  view_src->set_pixmap(QPixmap::fromImage(photo.shown, Qt::NoFormatConversion));
  btn_reset_crop->setEnabled(true);
  refresh_crop_label();

  sync_width_from_height();
  update_layout();
  run_pipeline();
  colors->run();
}

// Starting a QTimer that is already running restarts its wait, so a burst of changes keeps pushing
// the run back instead of queuing one for each step. With auto-run off nothing is started here,
// and the process button still calls run_pipeline directly.
void MainWindow::schedule() {
  if (outline->chk_autorun->isChecked() && doc_->has_photo()) debounce_->start();
}

void MainWindow::run_pipeline() {
  if (!doc_->has_photo()) return;
  // One run at a time; the latest photo, crop and parameters get theirs as
  // soon as the one going on ends: the job is made when it starts.
  line_art_runner_->request_from([this]() -> StageRunner::Job {
    const std::optional<cv::Mat> img = cropped_image();
    // The empty job is returned before the status text and the button are touched, so there is
    // nothing to put back.
    if (!img) return {};
    status_msg->setText(QStringLiteral("Processing\u2026"));
    outline->btn_process->setEnabled(false);
    const PipelineParams params = outline->params();
    // Image, parameters and key are taken together on the GUI thread. If the crop changes during
    // the run, the result still carries the key of the pixels that were traced.
    const InputKey key = doc_->key();
    emit pipeline_started();
    return [this, img = *img, params, key](const StageTask& task) -> StageRunner::Delivery {
      auto result = std::make_shared<const LineArt>(
          run_line_art(img, params, PREVIEW_MAX_SIDE_PX, task.work));
      return [this, result, key, auto_threshold = params.auto_threshold] {
        on_pipeline_done(*result, key, auto_threshold);
      };
    };
  });
}

void MainWindow::on_pipeline_ended() {
  // The button stays disabled while the runner is still busy, for example with a newer request.
  if (!line_art_runner_->busy()) outline->btn_process->setEnabled(true);
  // An export may have been held back by results_pending, which counts a line-art run, so it gets
  // another try here.
  exports->try_start();
}

QSize MainWindow::preview_size(int w, int h) { return preview_size_for(w, h, PREVIEW_MAX_SIDE_PX); }

void MainWindow::on_pipeline_done(const LineArt& result, const InputKey& key, bool auto_threshold) {
  // The previous preview is carried over at first, so a trace whose render failed still stores its
  // new mask and SVG and leaves the last good picture in place.
  Document::Outlines outlines{key, result.mask, result.svg, doc_->outlines().preview_rgba};
  // A level is shown only when it was chosen automatically and is not negative: auto with 128
  // shows 128, while auto with -1, or a manual threshold, shows none.
  outline->show_auto_level(auto_threshold && result.threshold_used >= 0
                               ? std::optional<int>(result.threshold_used)
                               : std::nullopt);
  if (!result.render_error.isEmpty()) {
    doc_->set_outlines(std::move(outlines));
    status_msg->setText(QStringLiteral("SVG render error: ") + result.render_error);
  } else {
    outlines.preview_rgba = result.preview_rgba;
    // Stored before drawing, because render_outline_preview reads the render from the document and
    // not from the result.
    doc_->set_outlines(std::move(outlines));
    try {
      render_outline_preview(false);
      show_ink_warning(true);
    } catch (const std::exception& e) {
      status_msg->setText(QStringLiteral("SVG render error: ") + QString::fromStdString(e.what()));
    }
  }
  // Reached after a render error as well: the outlines have been stored, and only their preview is
  // lacking.
  enable_outputs();
  update_layout();
}

void MainWindow::on_pipeline_fail(const QString& report) {
  status_msg->setText(QStringLiteral("Pipeline error (see dialog)"));
  dialogs_->critical(this, QStringLiteral("Processing error"), report);
}

void MainWindow::on_outline_grey_changed(int value) {
  lbl_outline_grey->setText(QString::number(value));
  render_outline_preview(true);
  show_ink_warning(false);
}

// Converts the band from millimetres to preview pixels: 2 mm at 3 px per mm gives 6 px. The scale
// depends on the width of the preview, so the band must be worked out for the picture being drawn.
double MainWindow::preview_band_px(int preview_w_px) const {
  return outline->spn_solid_outline->value() * paneling->preview_px_per_mm(preview_w_px);
}

// After a trace the status is replaced whatever it says. After a grey or band change it is
// replaced only if it still shows "Ready." or the last ink warning, so a message such as
// "Processing…" survives a moved slider.
void MainWindow::show_ink_warning(bool after_trace) {
  const QString text = doc_->outlines().preview_rgba.empty()
                           ? QString()
                           : QString::fromStdString(ink_warning(
                                 ink_shown_, sld_outline_grey->value(),
                                 outline->spn_solid_outline->value(), outline->params()));
  const QString now = status_msg->text();
  // Compared before ink_warning_shown_ is overwritten below; the other way round, an old warning
  // would no longer be recognised and would stay.
  const bool ours = now == QStringLiteral("Ready.") || now == ink_warning_shown_;
  ink_warning_shown_ = text;
  if (after_trace || ours) status_msg->setText(text.isEmpty() ? QStringLiteral("Ready.") : text);
}

// keep_view is true when a control redraws the same trace and false for a new one. Without a
// stored render nothing changes.
void MainWindow::render_outline_preview(bool keep_view) {
  if (doc_->outlines().preview_rgba.empty()) return;
  // The outlines as the sheets print them: solid areas hollowed at the
  // preview's scale.
  cv::Mat shown = doc_->outlines().preview_rgba.clone();
  // Hollowing works on the clone, since a plain cv::Mat copy would share its pixels with the
  // document. Each redraw can thus start from the full render, and a band made wider and then
  // narrower again loses nothing.
  shown_band_px_ = preview_band_px(shown.cols);
  ink_shown_ = hollow_outline_render(shown, shown_band_px_);
  cv::Mat tinted = tint_svg_render(shown, sld_outline_grey->value());
  draw_grid_on_preview(tinted);
  svg_preview_px_ = array_to_qpixmap(tinted);
  if (keep_view) {
    view_vec->replace_pixmap(svg_preview_px_);
  } else {
    view_vec->set_pixmap(svg_preview_px_);
  }
  show_on_grid_view(svg_preview_px_, keep_view);
}

}  // namespace tessaro
