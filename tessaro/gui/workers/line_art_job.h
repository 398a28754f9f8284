// SPDX-License-Identifier: GPL-3.0-or-later
// One line-art run of the window, off the GUI thread: the trace stage of the
// guide (trace_outlines), then the outline preview rendered at preview size,
// since an SVG of a busy 17-megapixel photo takes far longer to render than
// the window may stand still. Safe on any thread.
#pragma once

#include <QSize>
#include <QString>
#include <opencv2/core.hpp>
#include <string>

#include "tessaro/core/pipeline.h"
#include "tessaro/core/work_control.h"

namespace tessaro {

// Size of the outline preview for a w x h mask: the longer side at most
// max_side px, never scaled up, each side at least 1.
QSize preview_size_for(int w, int h, int max_side);

struct LineArt {
  cv::Mat mask;  // CV_8UC1, 255 = ink
  std::string svg;
  // The SVG rendered at preview size (RGBA, untinted), or empty with
  // render_error saying why it could not be rendered.
  cv::Mat preview_rgba;
  QString render_error;
  // The grey level the silhouette was cut at, Otsu's with the automatic
  // threshold (-1 in the "edges" mode).
  int threshold_used = -1;
  // The Canny levels used, the automatic ones with auto_canny (-1s without Canny).
  CannyLevels canny_used;
};

// A line-art run on img (the cropped photo, 1, 3 or 4 channels of CV_8U,
// BGR(A), only read). Throws Cancelled once work is cancelled (potrace is
// ended within moments), and otherwise LineArtFailed with a report: what
// failed, then on its last line the reason as a user reads it (user_message).
LineArt run_line_art(const cv::Mat& img, const PipelineParams& params, int preview_max_side_px,
                     const WorkControl& work);

class LineArtFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tessaro
