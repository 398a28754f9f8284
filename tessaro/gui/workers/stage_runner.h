// SPDX-License-Identifier: GPL-3.0-or-later
// StageRunner: the one way the window runs background work (reading a photo,
// a line-art run, a colour run, re-toning the Zones picture, an export).
// Each kind of work has a runner of its own, which runs one job at a time on
// a thread of its own:
// - Latest request wins: a job asked for while one runs waits, and replaces
//   any job already waiting.
// - A job runs on the runner's thread and returns what to do with its result
//   on the GUI thread (its delivery). The delivery, and whatever the job
//   posts meanwhile, is dropped once the job is stale: cancelled, or its
//   runner destroyed.
// - cancel() stops the running job (it sees its work control cancelled) and
//   drops the waiting one; request_stop() only asks the running job to stop,
//   and a job that still finishes delivers.
// - The destructor cancels and waits for the running job: no job outlives
//   its runner, and nothing reaches the GUI thread after it.
// GUI thread only, but for what a job's StageTask offers.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "tessaro/core/work_control.h"

namespace tessaro {

// What a running job gets from its runner. Safe from any thread.
struct StageTask {
  // Cancelled once the job is stale or asked to stop; progress (fractions
  // 0..1 of the job) reaches the runner's progress signal, rising only.
  WorkControl work;
  // Runs fn on the GUI thread, unless the job is stale by then.
  std::function<void(std::function<void()> fn)> post;

  bool cancelled() const { return work.cancelled(); }
};

class StageRunner : public QObject {
  Q_OBJECT

 public:
  using Delivery = std::function<void()>;
  using Job = std::function<Delivery(const StageTask&)>;
  using JobMaker = std::function<Job()>;

  explicit StageRunner(QObject* parent = nullptr);
  ~StageRunner() override;

  // Runs job now, or once the running job has ended (then replacing any job
  // already waiting). A job that throws Cancelled delivers nothing; any other
  // exception is reported by failed(what).
  void request(Job job);
  // As request, but the job is made by make on the GUI thread at the moment
  // it starts, from the inputs as they are then; an empty job runs nothing.
  void request_from(JobMaker make);
  // Stops the running job and drops the waiting one: neither delivers.
  void cancel();
  // Asks the running job to stop and drops the waiting one; what the running
  // job still delivers is delivered.
  void request_stop();
  // cancel(), then waits until the running job has ended.
  void shut_down();

  // A job runs (from request until its end has been handled here).
  bool running() const { return current_ != nullptr; }
  // A job runs or waits.
  bool busy() const { return running() || waiting(); }
  // A job waits for the running one to end (also while that one delivers).
  bool waiting() const { return static_cast<bool>(waiting_); }
  // The running job was asked to stop (cancel or request_stop).
  bool stop_requested() const;
  // Jobs started since the runner was made.
  int jobs_started() const { return jobs_started_; }

 signals:
  // A job is about to start on the runner's thread.
  void started();
  // The running job's progress, 0..1, rising; at most once per thousandth.
  void progress(double fraction);
  // A job threw something other than Cancelled and was not stale.
  void failed(const QString& what);
  // A job's delivery has run.
  void delivered();
  // A job has ended (delivered or not) and its thread is gone; a waiting
  // job, if any, has started by then.
  void ended();

 private:
  struct Run;
  void start(const JobMaker& make);
  void on_end(const std::shared_ptr<Run>& run);

  std::shared_ptr<Run> current_;
  JobMaker waiting_;
  int jobs_started_ = 0;
};

}  // namespace tessaro
