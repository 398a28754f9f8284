// ProcessWorker: one line-art run (ink mask, then potrace, then the preview
// render) on its own thread.
// It gets the cropped photo and the parameters when it is made, touches no
// window state, and reports by signals that reach the GUI thread queued.
#pragma once

#include <QSize>
#include <QString>
#include <QThread>
#include <atomic>
#include <opencv2/core.hpp>
#include <string>

#include "tessaro/core/pipeline.h"
#include "tessaro/gui/workers/metatypes.h"

namespace tessaro {

// Size of the outline preview for a w x h mask: the longer side at most
// max_side px, never scaled up, each side at least 1.
QSize preview_size_for(int w, int h, int max_side);

class ProcessWorker : public QThread {
  Q_OBJECT

 public:
  // img: the cropped source raster (1, 3 or 4 channels of CV_8U, BGR(A)),
  // only read; params: the extraction parameters; preview_max_side_px: the
  // longer side of the preview render.
  ProcessWorker(cv::Mat img, PipelineParams params, int preview_max_side_px,
                QObject* parent = nullptr);

  // Asks the run to stop: potrace is ended within moments and nothing more is
  // reported but a failure. Safe from any thread.
  void cancel() { cancel_ = true; }

 signals:
  // mask: CV_8UC1, 255 = ink; svg: the traced SVG text; preview_rgba: the SVG
  // rendered at preview size (RGBA, untinted), or empty with render_error
  // saying why it could not be rendered; threshold_used: the grey level the
  // silhouette was cut at, Otsu's with the automatic threshold (-1 in the
  // "edges" mode).
  void finished_ok(const cv::Mat& mask, const std::string& svg, const cv::Mat& preview_rgba,
                   const QString& render_error, int threshold_used);
  // A report: what failed, then on its last line the reason as a user reads it
  // (user_message) and whose first lines say
  // which step failed.
  void failed(const QString& report);

 protected:
  void run() override;

 private:
  const cv::Mat img_;
  const PipelineParams params_;
  const int preview_max_side_px_;
  std::atomic<bool> cancel_{false};
};

}  // namespace tessaro
