// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/workers/stage_runner.h"

#include <exception>
#include <utility>

#include "tessaro/core/errors.h"

namespace tessaro {

// One job's run. The thread reads job and the flags; delivery and failure are
// written by the thread before it posts its end, and read here after joining.
struct StageRunner::Run {
  std::thread thread;
  std::atomic<bool> cancel{false};  // the job's work control looks at this
  std::atomic<bool> stale{false};   // nothing more of it reaches the GUI thread
  std::mutex progress_mutex;
  int last_permille = -1;  // under progress_mutex
  Delivery delivery;
  QString failure;
  bool failed = false;
};

StageRunner::StageRunner(QObject* parent) : QObject(parent) {}

StageRunner::~StageRunner() { shut_down(); }

void StageRunner::request(Job job) {
  request_from([job = std::move(job)] { return job; });
}

void StageRunner::request_from(JobMaker make) {
  if (current_) {
    waiting_ = std::move(make);
    return;
  }
  // Newer than any job still waiting (one asked for by a delivery).
  waiting_ = nullptr;
  start(make);
}

void StageRunner::cancel() {
  waiting_ = nullptr;
  if (!current_) return;
  current_->stale = true;
  current_->cancel = true;
}

void StageRunner::request_stop() {
  waiting_ = nullptr;
  if (current_) current_->cancel = true;
}

void StageRunner::shut_down() {
  cancel();
  if (!current_) return;
  if (current_->thread.joinable()) current_->thread.join();
  current_ = nullptr;
}

bool StageRunner::stop_requested() const { return current_ && current_->cancel.load(); }

void StageRunner::start(const JobMaker& make) {
  Job job = make();
  if (!job) return;
  auto run = std::make_shared<Run>();
  current_ = run;
  ++jobs_started_;
  emit started();

  StageTask task;
  task.work.cancel = &run->cancel;
  // The run outlives its thread (current_ or a queued call holds it), and the
  // runner outlives every thread of its own: the destructor joins.
  task.work.progress = [this, run](double fraction) {
    const int permille = static_cast<int>(fraction * 1000.0);
    // The job's threads report concurrently: the check and the posting
    // happen under one lock, or two reports could arrive swapped.
    std::lock_guard<std::mutex> lock(run->progress_mutex);
    if (permille <= run->last_permille) return;
    run->last_permille = permille;
    QMetaObject::invokeMethod(
        this,
        [this, run, fraction] {
          if (run == current_ && !run->stale) emit progress(fraction);
        },
        Qt::QueuedConnection);
  };
  task.post = [this, run](std::function<void()> fn) {
    QMetaObject::invokeMethod(
        this,
        [this, run, fn = std::move(fn)] {
          if (run == current_ && !run->stale) fn();
        },
        Qt::QueuedConnection);
  };
  run->thread = std::thread([this, run, job = std::move(job), task = std::move(task)] {
    try {
      run->delivery = job(task);
    } catch (const Cancelled&) {
      // Stopped on purpose: nothing to deliver.
    } catch (const std::exception& e) {
      run->failure = QString::fromStdString(e.what());
      run->failed = true;
    } catch (...) {
      run->failure = QStringLiteral("unknown failure");
      run->failed = true;
    }
    QMetaObject::invokeMethod(
        this, [this, run] { on_end(run); }, Qt::QueuedConnection);
  });
}

void StageRunner::on_end(const std::shared_ptr<Run>& run) {
  if (run->thread.joinable()) run->thread.join();
  if (run != current_) return;  // shut down meanwhile
  current_ = nullptr;
  if (!run->stale) {
    if (run->delivery) {
      run->delivery();
      emit delivered();
    } else if (run->failed) {
      emit failed(run->failure);
    }
  }
  // The delivery may have asked for a job (which then runs) or cancelled.
  if (!current_ && waiting_) start(std::exchange(waiting_, nullptr));
  emit ended();
}

}  // namespace tessaro
