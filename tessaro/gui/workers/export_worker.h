// ExportWorker: writes one painting guide PDF (run_guide_job) on its own
// thread. It gets its whole job when it is made (the SVG text by value, the
// colour data shared read-only), touches no window state, and reports by
// signals that reach the GUI thread queued.
#pragma once

#include <QString>
#include <QThread>
#include <atomic>

#include "tessaro/core/guide_job.h"

namespace tessaro {

class ExportWorker : public QThread {
  Q_OBJECT

 public:
  ExportWorker(GuideJob job, QString pdf_path, QObject* parent = nullptr);

  const QString& pdf_path() const { return pdf_path_; }

  // Asks the export to stop; it then ends at the next sheet or band with
  // neither finished_ok nor failed, leaving no file and an existing file as it
  // was. An export already past its last write still ends with finished_ok.
  // Any thread.
  void cancel() { cancel_.store(true); }
  bool cancel_requested() const { return cancel_.load(); }

 signals:
  // fraction 0..1 and the export's message ("Page 3/12", ...).
  void progress(double fraction, const QString& message);
  void finished_ok(const QString& pdf_path);
  // A report: what failed, then on its last line the reason as a user reads it
  // (user_message).
  void failed(const QString& report);

 protected:
  void run() override;

 private:
  const GuideJob job_;
  const QString pdf_path_;
  std::atomic<bool> cancel_{false};
};

}  // namespace tessaro
