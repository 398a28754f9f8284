// SPDX-License-Identifier: GPL-3.0-or-later
// Rasters to pixmaps for display. GUI thread only (QPixmap).
#pragma once

#include <QPixmap>
#include <opencv2/core.hpp>

namespace tessaro {

// A copy of an 8-bit raster as a pixmap: 1 channel -> greyscale, 3 -> RGB,
// 4 -> RGBA (not premultiplied). The raster must already be in RGB(A) order.
// The pixmap never refers to the raster's memory.
// Throws InvalidArgument("Unsupported channel count: {n}") for other channel
// counts and InvalidArgument("Unsupported sample depth") for samples that are
// not 8-bit.
QPixmap array_to_qpixmap(const cv::Mat& raster);

}  // namespace tessaro
