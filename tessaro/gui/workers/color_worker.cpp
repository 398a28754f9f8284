#include "tessaro/gui/workers/color_worker.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "tessaro/core/colorize/controlled.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/export/master.h"
#include "tessaro/core/export/zone_lines.h"
#include "tessaro/core/user_message.h"
#include "tessaro/gui/views/color_pictures.h"

namespace tessaro {

ColorWorker::ColorWorker(cv::Mat source, QRect crop, ColorRunParams params, Palette palette,
                         int zone_grey, QObject* parent)
    : QThread(parent),
      source_(std::move(source)),
      crop_(crop),
      params_(params),
      palette_(std::move(palette)),
      zone_grey_(zone_grey) {
  qRegisterMetaType<std::shared_ptr<const ColorOutcome>>();
}

void ColorWorker::run() {
  const char* step = "extracting the tints";
  // The run has most of the bar; the pictures take the rest.
  constexpr double RUN_SHARE = 0.9;
  WorkControl work;
  work.cancel = &cancel_;
  work.progress = [this](double fraction) {
    // The run's threads report concurrently: the check and the sending
    // happen under one lock, or two reports could arrive swapped.
    const int p = static_cast<int>(fraction * 100.0);
    std::lock_guard<std::mutex> lock(percent_mutex_);
    if (p > percent_) {
      percent_ = p;
      emit progress(p);
    }
  };
  try {
    auto outcome = std::make_shared<ColorOutcome>();
    outcome->source = source_;
    outcome->crop = crop_;
    const cv::Rect r = cv::Rect(crop_.x(), crop_.y(), crop_.width(), crop_.height()) &
                       cv::Rect(0, 0, source_.cols, source_.rows);
    outcome->result =
        run_color(r.empty() ? source_ : source_(r), params_, palette_, work.part(0.0, RUN_SHARE));
    if (cancel_.load()) return;
    step = "preparing the Zones and Tints pictures";
    const WorkControl pictures = work.part(RUN_SHARE, 1.0);
    outcome->posterized = posterized_image(outcome->result.qr);
    if (cancel_.load()) return;
    pictures.report(0.4);
    {
      // The lines of the printed guide, at the photo's scale.
      const cv::Mat& labels = outcome->result.qr.labels;
      const double print_h = outcome->result.print_height_mm;
      // At least two pixels, as the photo's pixels beside an edge.
      const double line_px =
          print_h > 0 ? std::max(2.0, ZONE_LINE_MM * labels.rows / print_h) : 2.0;
      outcome->boundary_mask = zone_line_mask(labels, labels.cols, labels.rows, line_px);
    }
    if (cancel_.load()) return;
    pictures.report(0.7);
    outcome->zones_grey = zone_grey_;
    outcome->zones = toned_zones_image(outcome->boundary_mask, zone_grey_);
    if (cancel_.load()) return;
    pictures.report(1.0);
    emit finished_ok(std::move(outcome));
  } catch (const Cancelled&) {
    // Stopped on purpose: nobody waits for an answer.
  } catch (const std::exception& e) {
    if (cancel_.load()) return;
    emit failed(QStringLiteral("Colour run failed while %1.\n%2")
                    .arg(QString::fromUtf8(step), QString::fromStdString(user_message(e))));
  } catch (...) {
    emit failed(QStringLiteral("Colour run failed while %1.\nError: unknown failure")
                    .arg(QString::fromUtf8(step)));
  }
}

}  // namespace tessaro
