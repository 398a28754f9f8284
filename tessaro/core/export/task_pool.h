// SPDX-License-Identifier: GPL-3.0-or-later
// A fixed set of threads that runs batches of independent tasks; the calling
// thread works along. Used by the export to prepare and compress sheets on
// every core. One batch at a time, started from one thread.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaro {

class TaskPool {
 public:
  // A task receives the index (0..size()-1) of the thread running it, so it
  // can use per-thread state.
  using Task = std::function<void(int thread_index)>;

  // threads: total count including the caller; at least 1.
  explicit TaskPool(int threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()) + 1; }

  // Runs every task, in any order and on any thread, and returns when all are
  // done. The first exception thrown by a task is rethrown here after the
  // batch; the remaining tasks of the batch are then skipped. With first,
  // the calling thread runs it before it joins in, while the other threads
  // take the tasks; an exception from first likewise skips the tasks not
  // begun and is rethrown once the batch is over.
  void run(std::vector<Task> tasks, const std::function<void()>& first = {});

  // Threads worth using on this machine (at least 1).
  static int default_threads();

 private:
  void worker(int index);
  void drain(int index);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<Task> tasks_;
  size_t next_ = 0;
  size_t running_ = 0;
  unsigned long batch_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
};

}  // namespace tessaro
