// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/abandonable.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "tessaro/core/errors.h"

namespace tessaro {

namespace {

// The work still running, counted so that the program's end waits for it.
// Never destroyed: a thread may still leave it while the program ends.
struct Running {
  std::mutex m;
  std::condition_variable ended;
  int count = 0;
};

Running& running() {
  static Running* const r = [] {
    auto* made = new Running;
    // Registered after the libraries the work uses were loaded, so it runs
    // before their data is torn down at exit.
    std::atexit([] {
      Running& all = running();
      std::unique_lock<std::mutex> lock(all.m);
      all.ended.wait(lock, [&all] { return all.count == 0; });
    });
    return made;
  }();
  return *r;
}

struct Job {
  std::function<void()> work;
  std::mutex m;
  std::condition_variable ended;
  bool done = false;
  std::exception_ptr error;
};

}  // namespace

void run_abandonable(std::function<void()> work, const std::atomic<bool>* cancel) {
  if (cancel && cancel->load()) throw Cancelled("cancelled");
  Running& all = running();
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  {
    std::lock_guard<std::mutex> lock(all.m);
    ++all.count;
  }
  try {
    std::thread([job]() mutable {
      try {
        job->work();
      } catch (...) {
        job->error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(job->m);
        job->done = true;
        job->ended.notify_all();
      }
      // What the work kept goes now, while the program surely still runs.
      job.reset();
      Running& left = running();
      std::lock_guard<std::mutex> lock(left.m);
      --left.count;
      left.ended.notify_all();
    }).detach();
  } catch (...) {
    std::lock_guard<std::mutex> lock(all.m);
    --all.count;
    throw;
  }
  std::unique_lock<std::mutex> lock(job->m);
  while (!job->done) {
    // The flag tells no one when it is set: it is looked at every 20 ms.
    job->ended.wait_for(lock, std::chrono::milliseconds(20));
    if (!job->done && cancel && cancel->load()) throw Cancelled("cancelled");
  }
  if (job->error) std::rethrow_exception(job->error);
}

}  // namespace tessaro
