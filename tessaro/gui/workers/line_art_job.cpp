// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/workers/line_art_job.h"

#include <algorithm>
#include <exception>

#include "tessaro/core/errors.h"
#include "tessaro/core/render.h"
#include "tessaro/core/user_message.h"

namespace tessaro {

QSize preview_size_for(int w, int h, int max_side) {
  // A 4000 x 3000 mask with max_side 1000 gives scale 0.25 and 1000 x 750. For 5000 x 2 the short
  // side truncates to 0 and is raised to 1.
  const double scale = std::min(1.0, static_cast<double>(max_side) / std::max(w, h));
  return QSize(std::max(1, static_cast<int>(w * scale)), std::max(1, static_cast<int>(h * scale)));
}

LineArt run_line_art(const cv::Mat& img, const PipelineParams& params, int preview_max_side_px,
                     const WorkControl& work) {
  // trace_outlines first reports once the mask is made: from then on a
  // failure is the tracing's.
  bool mask_made = false;
  WorkControl trace;
  trace.cancel = work.cancel;
  trace.progress = [&mask_made, &work](double done) {
    mask_made = true;
    work.report(done);
  };
  try {
    TracedOutlines traced = trace_outlines(img, params, trace);
    LineArt out;
    out.mask = std::move(traced.mask);
    out.svg = std::move(traced.svg);
    out.threshold_used = traced.threshold_used;
    out.canny_used = traced.canny_used;
    try {
      const QSize size = preview_size_for(out.mask.cols, out.mask.rows, preview_max_side_px);
      out.preview_rgba = render_svg_to_rgba(out.svg, size.width(), size.height());
    } catch (const std::exception& e) {
      out.render_error = QString::fromStdString(e.what());
    }
    return out;
  } catch (const Cancelled&) {
    throw;
  } catch (const std::exception& e) {
    const char* step = mask_made ? "tracing the outlines (vectorize, potrace)"
                                 : "building the ink mask (preprocess)";
    throw LineArtFailed(QStringLiteral("Line-art run failed while %1.\n%2")
                            .arg(QString::fromUtf8(step), QString::fromStdString(user_message(e)))
                            .toStdString());
  }
}

}  // namespace tessaro
