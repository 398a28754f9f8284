// The line-art loop: the "2. Outline extraction" group, loading a photo, the
// debounce, the line-art runs and the outline preview.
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
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/views/control_widgets.h"
#include "tessaro/gui/views/crop_view.h"
#include "tessaro/gui/views/form_rows.h"
#include "tessaro/gui/views/pixmap.h"
#include "tessaro/gui/workers/line_art_job.h"
#include "tessaro/gui/workers/photo_job.h"
#include "tessaro/gui/workers/stage_runner.h"

namespace tessaro {

namespace {

QString slider_text(const QString& name, int value) {
  return QStringLiteral("%1: %2").arg(name).arg(value);
}

}  // namespace

void MainWindow::build_outline_group(QGroupBox* group) {
  QFormLayout* form = new_group_form(group);

  cmb_mode = new QComboBox;
  for (int i = 0; i < controls::MODE.n; ++i) {
    cmb_mode->addItem(QString::fromUtf8(controls::MODE.choices[i]));
  }
  cmb_mode->setCurrentIndex(controls::MODE.initial);
  cmb_mode->setToolTip(QStringLiteral("Outline / edges / combined extraction strategy"));
  form->addRow(label_with_help(QStringLiteral("mode"), QStringLiteral("ctrl_mode")), cmb_mode);

  struct SliderRow {
    QSlider*& slider;
    QLabel*& label;
    const ControlSpec& spec;
    const char* name;
    const char* topic;
    const char* tooltip;
  };
  const SliderRow slider_rows[] = {
      {sld_threshold, lbl_threshold, controls::THRESHOLD, "threshold", "ctrl_threshold",
       "Threshold for binarisation (outline/combined modes)"},
      {sld_blur, lbl_blur, controls::BLUR, "blur", "ctrl_blur",
       "Bilateral filter strength before binarisation"},
      {sld_canny_low, lbl_canny_low, controls::CANNY_LOW, "Canny low", "ctrl_canny",
       "Canny lower threshold"},
      {sld_canny_high, lbl_canny_high, controls::CANNY_HIGH, "Canny high", "ctrl_canny",
       "Canny upper threshold"},
  };
  for (const SliderRow& row : slider_rows) {
    const LabelledSlider s = make_slider(row.spec.lo_int(), row.spec.hi_int(),
                                         row.spec.initial_int(), QString::fromUtf8(row.name));
    row.slider = s.slider;
    row.label = s.label;
    s.slider->setToolTip(QString::fromUtf8(row.tooltip));
    QWidget* field = s.slider;
    if (&row.spec == &controls::THRESHOLD) {
      chk_auto_threshold = new QCheckBox(QStringLiteral("auto"));
      chk_auto_threshold->setChecked(controls::AUTO_THRESHOLD.initial);
      chk_auto_threshold->setToolTip(
          QStringLiteral("Let the photo choose the threshold: the level that best splits its "
                         "dark and light parts (Otsu's method)"));
      field = new QWidget;
      auto* line = new QHBoxLayout(field);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(4);
      line->addWidget(s.slider, 1);
      line->addWidget(chk_auto_threshold);
    }
    form->addRow(dyn_label_with_help(s.label, QString::fromUtf8(row.topic)), field);
  }

  chk_invert = new QCheckBox(QStringLiteral("invert (light subject on dark background)"));
  chk_invert->setChecked(controls::INVERT.initial);
  form->addRow(QString(), check_row_with_help(chk_invert, QStringLiteral("ctrl_invert")));

  spn_turdsize = new QSpinBox;
  apply_control(spn_turdsize, controls::TURDSIZE);
  spn_turdsize->setToolTip(QStringLiteral("Discard specks smaller than N pixels"));
  form->addRow(label_with_help(QStringLiteral("potrace turdsize"), QStringLiteral("ctrl_potrace")),
               spn_turdsize);

  spn_alphamax = new QDoubleSpinBox;
  apply_control(spn_alphamax, controls::ALPHAMAX);
  spn_alphamax->setToolTip(QStringLiteral("Corner smoothness (0 = sharp, 1.34 = round)"));
  form->addRow(label_with_help(QStringLiteral("potrace alphamax"), QStringLiteral("ctrl_potrace")),
               spn_alphamax);

  spn_opttol = new QDoubleSpinBox;
  apply_control(spn_opttol, controls::OPTTOLERANCE);
  spn_opttol->setToolTip(QStringLiteral("Curve optimisation tolerance"));
  form->addRow(label_with_help(QStringLiteral("potrace opttol"), QStringLiteral("ctrl_potrace")),
               spn_opttol);

  spn_solid_outline = new QDoubleSpinBox;
  apply_control(spn_solid_outline, controls::SOLID_AS_OUTLINE);
  spn_solid_outline->setToolTip(
      QStringLiteral("Print solid ink areas as a band of this width along their edges, so a dark "
                     "silhouette becomes its outline (0 = solid)"));
  form->addRow(label_with_help(QStringLiteral("solid areas as outlines"),
                               QStringLiteral("ctrl_solid_outline")),
               spn_solid_outline);

  chk_autorun = new QCheckBox(QStringLiteral("auto-reprocess on changes"));
  chk_autorun->setChecked(controls::AUTORUN.initial);
  chk_autorun->setToolTip(
      QStringLiteral("Re-run the pipeline automatically after each change (350 ms debounce)"));
  form->addRow(QString(), check_row_with_help(chk_autorun, QStringLiteral("ctrl_autorun")));

  btn_process = new QPushButton(QStringLiteral("Reprocess now"));
  btn_process->setToolTip(QStringLiteral("Force one pipeline run"));
  form->addRow(QString(), btn_process);

  // Wiring: every change (each intermediate slider value too) restarts the
  // debounce; the value labels follow their sliders.
  connect(cmb_mode, &QComboBox::currentTextChanged, this, [this] {
    schedule();
    update_mode_enables();
  });
  for (const SliderRow& row : slider_rows) {
    QLabel* label = row.label;
    const QString name = QString::fromUtf8(row.name);
    connect(row.slider, &QSlider::valueChanged, this, [this, label, name](int value) {
      if (label == lbl_threshold) {
        update_threshold_label();
      } else {
        label->setText(slider_text(name, value));
      }
      schedule();
    });
  }
  connect(chk_auto_threshold, &QCheckBox::toggled, this, [this] {
    otsu_level_.reset();
    update_threshold_label();
    update_mode_enables();
    schedule();
  });
  // The band changes what the sheets print, not the trace.
  connect(spn_solid_outline, &QDoubleSpinBox::valueChanged, this, [this] {
    render_outline_preview(true);
    show_ink_warning(false);
  });
  connect(chk_invert, &QCheckBox::toggled, this, [this] { schedule(); });
  connect(spn_turdsize, &QSpinBox::valueChanged, this, [this] { schedule(); });
  connect(spn_alphamax, &QDoubleSpinBox::valueChanged, this, [this] { schedule(); });
  connect(spn_opttol, &QDoubleSpinBox::valueChanged, this, [this] { schedule(); });
  connect(btn_process, &QPushButton::clicked, this, &MainWindow::run_pipeline);
}

std::optional<cv::Mat> MainWindow::cropped_image() const { return doc_->cropped(); }

std::optional<QSize> MainWindow::crop_dims() const {
  if (!doc_->has_photo()) return std::nullopt;
  return doc_->key().crop.size();
}

PipelineParams MainWindow::current_params() const {
  PipelineParams p;
  p.mode = cmb_mode->currentText().toStdString();
  p.blur = sld_blur->value();
  p.threshold = sld_threshold->value();
  p.auto_threshold = chk_auto_threshold->isChecked();
  p.canny_low = sld_canny_low->value();
  p.canny_high = sld_canny_high->value();
  p.invert = chk_invert->isChecked();
  p.turdsize = spn_turdsize->value();
  p.alphamax = spn_alphamax->value();
  p.opttolerance = spn_opttol->value();
  return p;
}

void MainWindow::set_params(const PipelineParams& p) {
  const int mode =
      cmb_mode->findText(QString::fromStdString(p.mode), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (mode >= 0) cmb_mode->setCurrentIndex(mode);
  sld_threshold->setValue(p.threshold);
  chk_auto_threshold->setChecked(p.auto_threshold);
  sld_blur->setValue(p.blur);
  sld_canny_low->setValue(p.canny_low);
  sld_canny_high->setValue(p.canny_high);
  chk_invert->setChecked(p.invert);
  spn_turdsize->setValue(p.turdsize);
  spn_alphamax->setValue(p.alphamax);
  spn_opttol->setValue(p.opttolerance);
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
        auto photo = std::make_shared<const LoadedPhoto>(load_photo(path, task.work));
        return [this, path, photo] { on_image_loaded(path, *photo); };
      } catch (const Cancelled&) {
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
  if (color_enabled()) run_colorize();
}

void MainWindow::schedule() {
  if (chk_autorun->isChecked() && doc_->has_photo()) debounce_->start();
}

void MainWindow::update_mode_enables() {
  const QString mode = cmb_mode->currentText();
  const bool threshold_on = mode == "outline" || mode == "combined";
  const bool canny_on = mode == "edges" || mode == "combined";
  sld_threshold->setEnabled(threshold_on && !chk_auto_threshold->isChecked());
  lbl_threshold->setEnabled(threshold_on);
  chk_auto_threshold->setEnabled(threshold_on);
  for (QWidget* w :
       {static_cast<QWidget*>(sld_canny_low), static_cast<QWidget*>(lbl_canny_low),
        static_cast<QWidget*>(sld_canny_high), static_cast<QWidget*>(lbl_canny_high)}) {
    w->setEnabled(canny_on);
  }
}

void MainWindow::run_pipeline() {
  if (!doc_->has_photo()) return;
  // One run at a time; the latest photo, crop and parameters get theirs as
  // soon as the one going on ends: the job is made when it starts.
  line_art_runner_->request_from([this]() -> StageRunner::Job {
    const std::optional<cv::Mat> img = cropped_image();
    if (!img) return {};
    status_msg->setText(QStringLiteral("Processing\u2026"));
    btn_process->setEnabled(false);
    const PipelineParams params = current_params();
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
  if (!line_art_runner_->busy()) btn_process->setEnabled(true);
  try_start_export();
}

QSize MainWindow::preview_size(int w, int h) { return preview_size_for(w, h, PREVIEW_MAX_SIDE_PX); }

void MainWindow::on_pipeline_done(const LineArt& result, const InputKey& key, bool auto_threshold) {
  Document::Outlines outlines{key, result.mask, result.svg, doc_->outlines().preview_rgba};
  if (auto_threshold && result.threshold_used >= 0) {
    otsu_level_ = result.threshold_used;
  } else {
    otsu_level_.reset();
  }
  update_threshold_label();
  if (!result.render_error.isEmpty()) {
    doc_->set_outlines(std::move(outlines));
    status_msg->setText(QStringLiteral("SVG render error: ") + result.render_error);
  } else {
    outlines.preview_rgba = result.preview_rgba;
    doc_->set_outlines(std::move(outlines));
    try {
      render_outline_preview(false);
      show_ink_warning(true);
    } catch (const std::exception& e) {
      status_msg->setText(QStringLiteral("SVG render error: ") + QString::fromStdString(e.what()));
    }
  }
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

void MainWindow::update_threshold_label() {
  if (!chk_auto_threshold->isChecked()) {
    lbl_threshold->setText(slider_text(QStringLiteral("threshold"), sld_threshold->value()));
  } else if (otsu_level_) {
    lbl_threshold->setText(QStringLiteral("threshold: auto (%1)").arg(*otsu_level_));
  } else {
    lbl_threshold->setText(QStringLiteral("threshold: auto"));
  }
}

double MainWindow::preview_band_px(int preview_w_px) const {
  return spn_solid_outline->value() * paneling->preview_px_per_mm(preview_w_px);
}

void MainWindow::show_ink_warning(bool after_trace) {
  const QString text =
      doc_->outlines().preview_rgba.empty()
          ? QString()
          : QString::fromStdString(ink_warning(ink_shown_, sld_outline_grey->value(),
                                               spn_solid_outline->value(), current_params()));
  const QString now = status_msg->text();
  const bool ours = now == QStringLiteral("Ready.") || now == ink_warning_shown_;
  ink_warning_shown_ = text;
  if (after_trace || ours) status_msg->setText(text.isEmpty() ? QStringLiteral("Ready.") : text);
}

void MainWindow::render_outline_preview(bool keep_view) {
  if (doc_->outlines().preview_rgba.empty()) return;
  // The outlines as the sheets print them: solid areas hollowed at the
  // preview's scale.
  cv::Mat shown = doc_->outlines().preview_rgba.clone();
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
