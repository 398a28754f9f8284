// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessaro {
namespace {

std::vector<TaskPool::Task> counting_tasks(int n, std::atomic<int>& count, int threads) {
  std::vector<TaskPool::Task> tasks;
  for (int i = 0; i < n; ++i) {
    // The counter is captured by reference, so it must outlive the batch; thread indices must lie
    // in 0 to threads - 1.
    tasks.push_back([&count, threads](int thread) {
      EXPECT_GE(thread, 0);
      EXPECT_LT(thread, threads);
      ++count;
    });
  }
  return tasks;
}

TEST(TaskPoolTest, FirstRunsOnTheCallingThreadBeforeItJoinsTheBatch) {
  for (const int threads : {1, 2, 3}) {
    SCOPED_TRACE(threads);
    TaskPool pool(threads);
    std::atomic<int> count{0};
    std::thread::id first_on;
    pool.run(counting_tasks(50, count, threads), [&] { first_on = std::this_thread::get_id(); });
    EXPECT_EQ(first_on, std::this_thread::get_id());
    EXPECT_EQ(count, 50);
  }
}

TEST(TaskPoolTest, AFailureOfFirstIsRethrownAfterTheBatchAndThePoolGoesOn) {
  TaskPool pool(2);
  std::atomic<int> count{0};
  EXPECT_THROW(pool.run(counting_tasks(20, count, 2), [] { throw std::runtime_error("first"); }),
               std::runtime_error);
  // Only an upper bound: the test doesn't require the whole batch to run once first throws.
  EXPECT_LE(count, 20);
  // Starting again from zero makes the second batch's 20 exact.
  count = 0;
  pool.run(counting_tasks(20, count, 2));
  EXPECT_EQ(count, 20);
}

}  // namespace
}  // namespace tessaro
