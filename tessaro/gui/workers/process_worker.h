// ProcessWorker: one line-art run (ink mask, then potrace) on its own thread.
// It gets the cropped photo and the parameters when it is made, touches no
// window state, and reports by signals that reach the GUI thread queued.
#pragma once

#include <QThread>
#include <opencv2/core.hpp>
#include <string>

#include "tessaro/core/pipeline.h"
#include "tessaro/gui/workers/metatypes.h"

namespace tessaro {

class ProcessWorker : public QThread {
  Q_OBJECT

 public:
  // img: the cropped source raster (1, 3 or 4 channels of CV_8U, BGR(A)),
  // only read; params: the extraction parameters.
  ProcessWorker(cv::Mat img, PipelineParams params, QObject* parent = nullptr);

 signals:
  // mask: CV_8UC1, 255 = ink; svg: the traced SVG text.
  void finished_ok(const cv::Mat& mask, const std::string& svg);
  // A report whose last line is "Kind: message" and whose first lines say
  // which step failed.
  void failed(const QString& report);

 protected:
  void run() override;

 private:
  const cv::Mat img_;
  const PipelineParams params_;
};

}  // namespace tessaro
