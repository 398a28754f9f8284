// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/views/pixmap.h"

#include <QImage>
#include <string>

#include "tessaro/core/errors.h"

namespace tessaro {

QPixmap array_to_qpixmap(const cv::Mat& raster) {
  QImage::Format format;
  switch (raster.channels()) {
    case 1:
      format = QImage::Format_Grayscale8;
      break;
    case 3:
      format = QImage::Format_RGB888;
      break;
    case 4:
      format = QImage::Format_RGBA8888;
      break;
    default:
      throw InvalidArgument("Unsupported channel count: " + std::to_string(raster.channels()));
  }
  if (raster.depth() != CV_8U) throw InvalidArgument("Unsupported sample depth");
  if (raster.empty()) return QPixmap();
  // The QImage borrows the raster's rows (honouring the step of a cropped
  // view); copy() detaches it before the raster can go away.
  const QImage borrowed(raster.data, raster.cols, raster.rows, static_cast<qsizetype>(raster.step),
                        format);
  return QPixmap::fromImage(borrowed.copy());
}

}  // namespace tessaro
