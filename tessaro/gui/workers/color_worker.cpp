#include "tessaro/gui/workers/color_worker.h"

#include <exception>

#include "tessaro/core/errors.h"
#include "tessaro/core/export/master.h"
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
  try {
    auto outcome = std::make_shared<ColorOutcome>();
    outcome->source = source_;
    outcome->crop = crop_;
    const cv::Rect r = cv::Rect(crop_.x(), crop_.y(), crop_.width(), crop_.height()) &
                       cv::Rect(0, 0, source_.cols, source_.rows);
    outcome->result = run_color(r.empty() ? source_ : source_(r), params_, palette_, &cancel_);
    if (cancel_.load()) return;
    step = "preparing the Zones and Tints pictures";
    outcome->posterized = posterized_image(outcome->result.qr);
    if (cancel_.load()) return;
    outcome->boundary_mask = label_boundary_mask(outcome->result.qr.labels);
    outcome->zones_grey = zone_grey_;
    outcome->zones = toned_zones_image(outcome->boundary_mask, zone_grey_);
    if (cancel_.load()) return;
    emit finished_ok(std::move(outcome));
  } catch (const Cancelled&) {
    // Stopped on purpose: nobody waits for an answer.
  } catch (const std::exception& e) {
    if (cancel_.load()) return;
    emit failed(QStringLiteral("Colour run failed while %1.\n%2")
                    .arg(QString::fromUtf8(step), QString::fromStdString(describe_failure(e))));
  } catch (...) {
    emit failed(QStringLiteral("Colour run failed while %1.\nError: unknown failure")
                    .arg(QString::fromUtf8(step)));
  }
}

}  // namespace tessaro
