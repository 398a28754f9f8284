// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/workers/photo_job.h"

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
      // Four channels already match the target layout, so -1 selects the plain copy below instead
      // of a cvtColor code.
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
  // No pixels are owned here: writing to out fills shown, whose rows are bytesPerLine() apart.
  cv::Mat out(img.rows, img.cols, CV_8UC4, shown.bits(), static_cast<size_t>(shown.bytesPerLine()));
  if (code >= 0) {
    cv::cvtColor(img, out, code);
  } else {
    // Alpha is dropped: the colours as stored, fully opaque.
    img.copyTo(out);
    const int from_to[] = {0, 3};
    const cv::Mat opaque(img.rows, img.cols, CV_8UC1, cv::Scalar(255));
    cv::mixChannels(&opaque, 1, &out, 1, from_to, 1);
  }
  return shown;
}

LoadedPhoto load_photo(const QString& path, const WorkControl& work) {
  LoadedPhoto photo;
  std::string damage, colour_warning;
  photo.img = load_image(path.toStdString(), &damage, work.cancel, &colour_warning);
  work.check("cancelled");
  photo.shown = display_image(photo.img);
  photo.damage = QString::fromStdString(damage);
  photo.colour_warning = QString::fromStdString(colour_warning);
  return photo;
}

}  // namespace tessaro
