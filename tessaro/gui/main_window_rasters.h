// The window's own rasters, kept out of main_window.h so that its users
// compile without OpenCV. For the main_window*.cpp files only.
#pragma once

#include <opencv2/core.hpp>

#include "tessaro/gui/main_window.h"

namespace tessaro {

struct MainWindow::Rasters {
  cv::Mat img_bgr;           // the photo exactly as loaded (1, 3 or 4 channels, BGR(A))
  cv::Mat binary;            // the last line-art mask (CV_8UC1, the cropped size)
  cv::Mat svg_preview_rgba;  // the outlines rendered at preview size (RGBA, untinted)
};

}  // namespace tessaro
