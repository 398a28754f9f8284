// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/task_pool.h"

#include <algorithm>

#include "tessaro/core/platform/system.h"

namespace tessaro {

TaskPool::TaskPool(int threads) {
  for (int i = 1; i < std::max(1, threads); ++i) workers_.emplace_back([this, i] { worker(i); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

int TaskPool::default_threads() { return std::clamp(platform::usable_cores(), 1, 8); }

void TaskPool::drain(int index) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (next_ < tasks_.size()) {
    // The reference stays valid unlocked: run() cannot return, nor the list be replaced, while
    // running_ is above zero.
    Task& task = tasks_[next_++];
    ++running_;
    lock.unlock();
    std::exception_ptr err;
    try {
      task(index);
    } catch (...) {
      err = std::current_exception();
    }
    lock.lock();
    --running_;
    if (err && !error_) {
      error_ = err;
      next_ = tasks_.size();  // skip the rest
    }
  }
  if (running_ == 0) done_.notify_all();
}

void TaskPool::worker(int index) {
  unsigned long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Comparing batch numbers lets a worker that was not yet waiting at the notification still
      // find the batch.
      wake_.wait(lock, [&] { return stop_ || batch_ != seen; });
      if (stop_) return;
      seen = batch_;
    }
    drain(index);
  }
}

void TaskPool::run(std::vector<Task> tasks, const std::function<void()>& first) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_ = std::move(tasks);
    next_ = 0;
    error_ = nullptr;
    ++batch_;
  }
  wake_.notify_all();
  if (first) {
    try {
      first();
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
      next_ = tasks_.size();  // skip the rest
    }
  }
  drain(0);
  std::unique_lock<std::mutex> lock(mutex_);
  // The list may be used up while workers are still inside their last tasks.
  done_.wait(lock, [&] { return next_ >= tasks_.size() && running_ == 0; });
  std::exception_ptr err = error_;
  error_ = nullptr;
  lock.unlock();
  if (err) std::rethrow_exception(err);
}

}  // namespace tessaro
