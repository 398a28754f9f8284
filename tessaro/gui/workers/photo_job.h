// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a dropped or opened photo, off the GUI thread: the decoded raster
// and the picture the window shows, so a 17-megapixel photo never holds up
// the window. Safe on any thread.
#pragma once

#include <QImage>
#include <QString>
#include <opencv2/core.hpp>

#include "tessaro/core/work_control.h"

namespace tessaro {

// The photo in the pixel layout the screen uses (QImage::Format_RGB32): alpha
// dropped, grey expanded. Making a pixmap of it on the GUI thread copies no
// pixels and converts nothing.
// img: CV_8U with 1, 3 or 4 channels, BGR(A). Throws InvalidArgument for other
// rasters.
QImage display_image(const cv::Mat& img);

struct LoadedPhoto {
  cv::Mat img;             // as load_image reads it
  QImage shown;            // display_image(img)
  QString damage;          // why a damaged photo that still decodes is damaged; empty if whole
  QString colour_warning;  // DAMAGED_PROFILE_WARNING when its profile was set aside; else empty
};

// Reads and decodes the photo at path and makes its display picture.
// Throws what load_image and display_image throw; Cancelled once work is
// cancelled while the file is read.
LoadedPhoto load_photo(const QString& path, const WorkControl& work = {});

}  // namespace tessaro
