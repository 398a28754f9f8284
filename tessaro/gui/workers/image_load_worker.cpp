/*
 * Decodes a photo on a background thread and converts it to the 32-bit layout the screen uses.
 * run() passes the raster from load_image through display_image, then sends both with the path and
 * any damage text in one signal. An exception from either step ends in failed instead.
 */
#include "tessaro/gui/workers/image_load_worker.h"

#include <exception>
#include <opencv2/imgproc.hpp>

#include "tessaro/core/errors.h"
#include "tessaro/core/pipeline.h"

namespace tessaro {

QImage display_image(const cv::Mat& img) {
  if (img.depth() != CV_8U) throw InvalidArgument("Unsupported sample depth");
  int code;
  switch (img.channels()) {
    case 1:
      code = cv::COLOR_GRAY2BGRA;
      break;
    case 3:
      code = cv::COLOR_BGR2BGRA;
      break;
    case 4:
      code = -1;
      break;
    default:
      throw InvalidArgument("Unsupported channel count: " + std::to_string(img.channels()));
  }
  QImage shown(img.cols, img.rows, QImage::Format_RGB32);
  if (shown.isNull()) throw InvalidArgument("picture too large to show");
  // Format_RGB32 holds each pixel as 0xffRRGGBB, which is B, G, R, 255 in
  // memory on the little-endian machines Qt supports here.
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
                "RGB32 is BGRA in memory only on little-endian machines");
  // out wraps the QImage's own buffer and row stride. Its size and type already match the result,
  // so cvtColor and copyTo write straight into shown instead of allocating.
  cv::Mat out(img.rows, img.cols, CV_8UC4, shown.bits(), static_cast<size_t>(shown.bytesPerLine()));
  if (code >= 0) {
    cv::cvtColor(img, out, code);
  } else {
    // Alpha is dropped: the colours as stored, fully opaque.
    img.copyTo(out);
    // Channel 0 of opaque goes to channel 3 of out: a stored pixel (10, 20, 30, 0) becomes (10,
    // 20, 30, 255).
    const int from_to[] = {0, 3};
    const cv::Mat opaque(img.rows, img.cols, CV_8UC1, cv::Scalar(255));
    cv::mixChannels(&opaque, 1, &out, 1, from_to, 1);
  }
  return shown;
}

ImageLoadWorker::ImageLoadWorker(QString path, QObject* parent)
    : QThread(parent), path_(std::move(path)) {
  qRegisterMetaType<cv::Mat>();
}

void ImageLoadWorker::run() {
  try {
    std::string damage;
    cv::Mat img = load_image(path_.toStdString(), &damage);
    QImage shown = display_image(img);
    emit finished_ok(path_, img, shown, QString::fromStdString(damage));
  } catch (const std::exception& e) {
    emit failed(path_, QString::fromStdString(e.what()));
  } catch (...) {
    emit failed(path_, path_);
  }
}

}  // namespace tessaro
