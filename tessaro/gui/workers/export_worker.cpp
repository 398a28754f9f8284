/*
 * Runs one guide export on a background thread and turns its outcome into signals. run() passes
 * the job's progress on as it comes, then emits finished_ok or failed, or neither when Cancelled
 * is thrown. cancel() only sets the flag whose address the job gets.
 */
#include "tessaro/gui/workers/export_worker.h"

#include <exception>

#include "tessaro/core/errors.h"
#include "tessaro/core/user_message.h"

namespace tessaro {

ExportWorker::ExportWorker(GuideJob job, QString pdf_path, QObject* parent)
    : QThread(parent), job_(std::move(job)), pdf_path_(std::move(pdf_path)) {}

void ExportWorker::run() {
  try {
    run_guide_job(
        job_, pdf_path_.toStdString(),
        [this](double fraction, const std::string& message) {
          emit progress(fraction, QString::fromStdString(message));
        },
        &cancel_);
    emit finished_ok(pdf_path_);
  } catch (const Cancelled&) {
    // Asked for: the window says so when the thread ends.
  } catch (const std::exception& e) {
    // Both values go into one arg() call, so a path that contains %2 is not itself substituted.
    emit failed(QStringLiteral("Export of %1 failed.\n%2")
                    .arg(pdf_path_, QString::fromStdString(user_message(e))));
  } catch (...) {
    emit failed(QStringLiteral("Export of %1 failed.\nError: unknown failure").arg(pdf_path_));
  }
}

}  // namespace tessaro
