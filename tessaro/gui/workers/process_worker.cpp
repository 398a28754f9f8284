/*
 * Carries a photo through mask, SVG and preview on a background thread, and sends all the results
 * in one signal. Each stage takes the previous one's output. The cancel flag is handed to
 * vectorize alone, so preprocess and the preview render do not look at it.
 */
#include "tessaro/gui/workers/process_worker.h"

#include <algorithm>
#include <exception>

#include "tessaro/core/errors.h"
#include "tessaro/core/render.h"
#include "tessaro/core/user_message.h"

namespace tessaro {

QSize preview_size_for(int w, int h, int max_side) {
  // The cap of 1.0 keeps small masks at their size: 800 x 600 with max_side 1000 stays 800 x 600,
  // while 2000 x 500 becomes 1000 x 250.
  const double scale = std::min(1.0, static_cast<double>(max_side) / std::max(w, h));
  return QSize(std::max(1, static_cast<int>(w * scale)), std::max(1, static_cast<int>(h * scale)));
}

ProcessWorker::ProcessWorker(cv::Mat img, PipelineParams params, int preview_max_side_px,
                             QObject* parent)
    : QThread(parent),
      img_(std::move(img)),
      params_(std::move(params)),
      preview_max_side_px_(preview_max_side_px) {
  // Queued connections copy signal arguments by their registered type, so both types are
  // registered before the thread can emit.
  qRegisterMetaType<cv::Mat>();
  qRegisterMetaType<std::string>();
}

void ProcessWorker::run() {
  const char* step = "building the ink mask (preprocess)";
  try {
    int threshold_used = -1;
    cv::Mat mask = preprocess(img_, params_, &threshold_used);
    // step moves on only once the mask is made, so the handlers below name the stage that threw.
    step = "tracing the outlines (vectorize, potrace)";
    std::string svg = vectorize(mask, params_, &cancel_);
    // The preview is rendered here too: an SVG of a busy 17-megapixel photo
    // takes far longer to render than the window may stand still.
    cv::Mat preview;
    QString render_error;
    // The inner try keeps a render error from discarding the finished mask and SVG.
    try {
      const QSize size = preview_size_for(mask.cols, mask.rows, preview_max_side_px_);
      preview = render_svg_to_rgba(svg, size.width(), size.height());
    } catch (const std::exception& e) {
      render_error = QString::fromStdString(e.what());
    }
    emit finished_ok(mask, svg, preview, render_error, threshold_used);
  } catch (const std::exception& e) {
    emit failed(QStringLiteral("Line-art run failed while %1.\n%2")
                    .arg(QString::fromUtf8(step), QString::fromStdString(user_message(e))));
  } catch (...) {
    emit failed(QStringLiteral("Line-art run failed while %1.\nError: unknown failure")
                    .arg(QString::fromUtf8(step)));
  }
}

}  // namespace tessaro
