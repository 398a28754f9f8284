#include "tessaro/gui/workers/process_worker.h"

#include <exception>

#include "tessaro/core/errors.h"

namespace tessaro {

ProcessWorker::ProcessWorker(cv::Mat img, PipelineParams params, QObject* parent)
    : QThread(parent), img_(std::move(img)), params_(std::move(params)) {
  qRegisterMetaType<cv::Mat>();
  qRegisterMetaType<std::string>();
}

void ProcessWorker::run() {
  const char* step = "building the ink mask (preprocess)";
  try {
    cv::Mat mask = preprocess(img_, params_);
    step = "tracing the outlines (vectorize, potrace)";
    std::string svg = vectorize(mask, params_);
    emit finished_ok(mask, svg);
  } catch (const std::exception& e) {
    emit failed(QStringLiteral("Line-art run failed while %1.\n%2")
                    .arg(QString::fromUtf8(step), QString::fromStdString(describe_failure(e))));
  } catch (...) {
    emit failed(QStringLiteral("Line-art run failed while %1.\nError: unknown failure")
                    .arg(QString::fromUtf8(step)));
  }
}

}  // namespace tessaro
