// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/abandonable.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "tessaro/core/errors.h"

namespace tessaro {
namespace {

// A cancelled caller returns while the work is still blocked; what the work
// gives or throws otherwise reaches the caller.
TEST(AbandonableTest, CancelReturnsWhileTheWorkRuns) {
  std::atomic<bool> cancel{false};
  auto started = std::make_shared<std::promise<void>>();
  auto release = std::make_shared<std::promise<void>>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::future<void> has_started = started->get_future();
  std::shared_future<void> released = release->get_future().share();
  std::thread canceller([&] {
    has_started.wait();
    cancel = true;
  });
  EXPECT_THROW(run_abandonable(
                   [started, released, ended] {
                     started->set_value();
                     released.wait();
                     *ended = true;
                   },
                   &cancel),
               Cancelled);
  canceller.join();
  EXPECT_FALSE(*ended);
  release->set_value();

  int value = 0;
  run_abandonable([&value] { value = 7; }, nullptr);
  EXPECT_EQ(value, 7);
  EXPECT_THROW(run_abandonable([] { throw InvalidArgument("bad"); }, nullptr), InvalidArgument);
  EXPECT_THROW(run_abandonable([] {}, &cancel), Cancelled);  // cancelled before it starts
}

}  // namespace
}  // namespace tessaro
