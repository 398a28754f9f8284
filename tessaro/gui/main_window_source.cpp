// SPDX-License-Identifier: GPL-3.0-or-later
// "1. Source image": "Open image…", reading a photo on the photo runner, the
// file label, the crop row and the Source view's crop signals.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "tessaro/core/colorize/quantize.h"
#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/document.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/presenters/color_presenter.h"
#include "tessaro/gui/presenters/line_art_presenter.h"
#include "tessaro/gui/presenters/paneling_presenter.h"
#include "tessaro/gui/views/crop_view.h"
#include "tessaro/gui/views/help_icon.h"
#include "tessaro/gui/views/swatch.h"
#include "tessaro/gui/views/zoom_view.h"
#include "tessaro/gui/workers/photo_job.h"
#include "tessaro/gui/workers/stage_runner.h"

namespace tessaro {

namespace {

// "Images (*.png *.PNG *.jpg …)": the endings a drop accepts, in both cases,
// since some desktops' dialogs match names case-sensitively.
QString image_filter() {
  QStringList patterns;
  // Each entry of DROP_EXTS has to carry its own dot, since only the asterisk is put before it.
  for (const QString& ext : DROP_EXTS) patterns << QLatin1Char('*') + ext;
  for (const QString& ext : DROP_EXTS) patterns << QLatin1Char('*') + ext.toUpper();
  return QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

}  // namespace

void MainWindow::build_source_group(QGroupBox* group) {
  QVBoxLayout* box = new_group_box(group);

  auto* open_row = new QHBoxLayout;
  btn_open_image = new QPushButton(QStringLiteral("Open image\u2026"));
  btn_open_image->setToolTip(
      QStringLiteral("Choose a photo to work on (Ctrl+O); dropping its file on a preview does the "
                     "same"));
  connect(btn_open_image, &QPushButton::clicked, this, &MainWindow::open_image);
  open_row->addWidget(btn_open_image);
  open_row->addStretch(1);
  box->addLayout(open_row);

  lbl_file = new QLabel(QStringLiteral("Drag & drop an image into the preview \u2192"));
  lbl_file->setTextFormat(Qt::PlainText);  // shows a file name
  lbl_file->setWordWrap(true);
  lbl_file->setStyleSheet(QStringLiteral("color: #888;"));
  box->addWidget(lbl_file);

  auto* row = new QHBoxLayout;
  btn_reset_crop = new QPushButton(QStringLiteral("Reset crop"));
  btn_reset_crop->setToolTip(QStringLiteral("Reset the crop to the full image"));
  btn_reset_crop->setEnabled(false);
  connect(btn_reset_crop, &QPushButton::clicked, this, &MainWindow::reset_crop);
  lbl_crop = new QLabel(QStringLiteral("crop: \u2014"));
  lbl_crop->setStyleSheet(QStringLiteral("color: #888;"));
  row->addWidget(btn_reset_crop);
  row->addWidget(lbl_crop, 1);
  row->addWidget(new HelpIcon(QStringLiteral("ctrl_source")));
  box->addLayout(row);
}

// Tries the last folder used, then the user's pictures folder, then the home folder. The first two
// are checked on disk at each call, because a remembered folder may have been removed or unmounted
// since.
QString MainWindow::open_image_start_dir() const {
  if (!last_image_dir_.isEmpty() && QFileInfo(last_image_dir_).isDir()) return last_image_dir_;
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
  return QDir::homePath();
}

void MainWindow::open_image() {
  const QString path = dialogs_->open_file_name(this, QStringLiteral("Open image"),
                                                open_image_start_dir(), image_filter());
  if (path.isEmpty()) return;
  // The folder counts as used even when the photo then fails to load.
  last_image_dir_ = QFileInfo(path).absolutePath();
  photo_title_ = QFileInfo(path).completeBaseName();
  load_image_path(path);
}

// A refusal is told in the status line alone; the open photo, its crop and any run going on are
// left as they are.
void MainWindow::on_file_refused(const QString& path) {
  status_msg->setText(QStringLiteral("Cannot open %1: only %2 images can be loaded.")
                          .arg(QFileInfo(path).fileName(), accepted_image_kinds()));
}

QRect MainWindow::qrect_to_px(const QRectF& rect, int max_w, int max_h) {
  const int x = std::max(0, static_cast<int>(std::nearbyint(rect.left())));
  const int y = std::max(0, static_cast<int>(std::nearbyint(rect.top())));
  int w = static_cast<int>(std::nearbyint(rect.width()));
  int h = static_cast<int>(std::nearbyint(rect.height()));
  // These limits need the x and y already held at 0 or more: what is left of the photo is measured
  // from them.
  w = std::max(1, std::min(w, max_w - x));
  h = std::max(1, std::min(h, max_h - y));
  return QRect(x, y, w, h);
}

// For a crop that has settled: besides storing it, this asks for new line art and new tints. The
// crop goes into the document first, because the label and the tint job read it from there.
void MainWindow::on_crop_changed(const QRectF& rect) {
  if (!doc_->has_photo()) return;
  doc_->set_crop(qrect_to_px(rect, doc_->photo().cols, doc_->photo().rows));
  refresh_crop_label();
  // Paneling follows before the runs are asked for, since the tint job takes its print height from
  // the paneling group when it starts.
  paneling_presenter_->follow_crop(true);
  line_art->run();
  colors->run();
}

void MainWindow::pin_colour_at(const QPointF& at) {
  if (!doc_->has_photo()) return;
  const cv::Mat& photo = doc_->photo();
  const int x = std::clamp(static_cast<int>(std::floor(at.x())), 0, photo.cols - 1);
  const int y = std::clamp(static_cast<int>(std::floor(at.y())), 0, photo.rows - 1);
  const cv::Rect around = cv::Rect(x - 2, y - 2, 5, 5) & cv::Rect(0, 0, photo.cols, photo.rows);
  const cv::Scalar bgr = cv::mean(to_bgr(photo(around)));
  const std::array<int, 3> rgb{static_cast<int>(std::nearbyint(bgr[2])),
                               static_cast<int>(std::nearbyint(bgr[1])),
                               static_cast<int>(std::nearbyint(bgr[0]))};
  if (!tints->pin_colour(rgb)) {
    statusBar()->showMessage(
        QStringLiteral("Not pinned: RGB %1, %2, %3 is pinned already, or every tint is pinned")
            .arg(rgb[0])
            .arg(rgb[1])
            .arg(rgb[2]));
  }
}

// The light counterpart of on_crop_changed, for a crop still being moved: the label and the
// paneling keep up, but no run is started, as one for each step of a drag would be wasted work.
void MainWindow::on_crop_preview(const QRectF& rect) {
  if (!doc_->has_photo()) return;
  doc_->set_crop(qrect_to_px(rect, doc_->photo().cols, doc_->photo().rows));
  refresh_crop_label();
  paneling_presenter_->follow_crop(false);
}

// Asks the view alone. The document's crop is not written here; that is left to the two crop
// handlers above.
void MainWindow::reset_crop() {
  if (!doc_->has_photo()) return;
  view_src->reset_crop();
}

void MainWindow::refresh_crop_label() {
  if (!doc_->crop() || !doc_->has_photo()) {
    lbl_crop->setText(QStringLiteral("crop: \u2014"));
    return;
  }
  const QRect& c = *doc_->crop();
  // The full-image wording needs the origin at (0, 0) and both sides equal to the photo's. In a
  // 4000×3000 photo a crop of 4000×2999 already gets the size and position wording.
  if (c == QRect(0, 0, doc_->photo().cols, doc_->photo().rows)) {
    lbl_crop->setText(QStringLiteral("crop: full image (%1\u00d7%2 px)")
                          .arg(doc_->photo().cols)
                          .arg(doc_->photo().rows));
  } else {
    lbl_crop->setText(QStringLiteral("crop: %1\u00d7%2 px @ (%3,%4)")
                          .arg(c.width())
                          .arg(c.height())
                          .arg(c.x())
                          .arg(c.y()));
  }
}

void MainWindow::load_image_path(const QString& path) {
  // Decoding a big photo takes seconds: it happens on the photo runner, and
  // the window carries on with the old photo until the new one is ready. Of
  // several photos dropped meanwhile only the last is read next.
  photo_runner_->request_from([this, path]() -> StageRunner::Job {
    status_before_load_ = status_msg->text();
    status_msg->setText(QStringLiteral("Loading %1\u2026").arg(QFileInfo(path).fileName()));
    // The path is captured by value, since the job runs after this call has returned. The job
    // touches no widget: what it has to show goes into the delivery it returns.
    return [this, path](const StageTask& task) -> StageRunner::Delivery {
      try {
        // Held by a shared pointer so that copies of the delivery share one decoded photo.
        auto photo = std::make_shared<const LoadedPhoto>(load_photo(path, task.work));
        return [this, path, photo] { on_image_loaded(path, *photo); };
      } catch (const Cancelled&) {
        // Caught ahead of std::exception so that a cancelled load leaves the job as a cancellation
        // and does not turn into an error dialog.
        throw;
      } catch (const std::exception& e) {
        // The text is copied out here because the exception is gone by the time the delivery runs.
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
  // stays while it is open; so is one whose colour profile was set aside.
  QStringList warnings;
  if (!photo.damage.isEmpty()) warnings << QStringLiteral("the photo is damaged: ") + photo.damage;
  if (!photo.colour_warning.isEmpty()) warnings << photo.colour_warning;
  lbl_photo_warning->setText(warnings.isEmpty() ? QString()
                                                : QStringLiteral("Warning: ") +
                                                      warnings.join(QStringLiteral("; ")));
  lbl_photo_warning->setToolTip(plain_tooltip(lbl_photo_warning->text()));
  lbl_photo_warning->setVisible(!warnings.isEmpty());
  doc_->set_photo(img);
  doc_->set_photo_file(QFile::encodeName(path).toStdString());
  last_image_dir_ = QFileInfo(path).absolutePath();
  photo_path_ = QFileInfo(path).absoluteFilePath();
  state_.add_recent(photo_path_);
  lbl_file->setText(QStringLiteral("%1  (%2\u00d7%3 px)")
                        .arg(QFileInfo(path).fileName())
                        .arg(img.cols)
                        .arg(img.rows));
  view_src->set_pixmap(QPixmap::fromImage(photo.shown, Qt::NoFormatConversion));
  // The crop this photo had when the window last closed, when it still fits.
  if (pending_crop_ && pending_crop_->first == path &&
      QRect(0, 0, img.cols, img.rows).contains(pending_crop_->second)) {
    view_src->set_crop(QRectF(pending_crop_->second));
    doc_->set_crop(pending_crop_->second);
  }
  pending_crop_.reset();
  btn_reset_crop->setEnabled(true);
  refresh_crop_label();

  paneling_presenter_->follow_crop(true);
  line_art->run();
  colors->run();
}

}  // namespace tessaro
