// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to colorize: a raster sweep whose every pixel depends on pixels
// already swept (a chamfer distance pass), done on two threads. The columns
// are cut in two lanes along a saw-tooth line, and the rows in blocks. The lane
// the sweep meets first in each row leads: its part of a block needs only the
// blocks before. The other lane follows one block behind; of each block it
// first sweeps the strip beside the leading lane that the leading lane's next
// block reads (its "head"), then the rest. Every pixel thus sees exactly the
// values the one-thread sweep gives it, and each row's parts are swept in the
// row's own order, so the results are the same to the bit. The lanes wait for
// each other once a block. Not part of the public interface; any thread.
#pragma once

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "tessaro/core/work_control.h"

namespace tessaro::colorize_internal {

// body(range) over [0, n) on OpenCV's threads, or on the calling thread alone
// when work asks for that.
template <typename Body>
void parallel_rows(int n, const WorkControl& work, Body&& body) {
  if (work.one_thread) {
    if (n > 0) body(cv::Range(0, n));
    return;
  }
  cv::parallel_for_(cv::Range(0, n), body);
}

// row(lane, y, x0, x1) sweeps columns [x0, x1) of row y in the sweep's own
// direction (ascending x when forward, descending otherwise) and may keep
// per-lane state (lane 0 or 1); it must not throw. reach: how many columns
// beyond its own a pixel reads (the mask's half width), rows: how many rows
// back it reads, at most reach as well. Rows go top to bottom when forward,
// bottom to top otherwise. Returns false when work's flag was set, the sweep
// then left unfinished (looked at every block of rows). Uses one lane on small
// pictures, when OpenCV is limited to one thread and when work asks for one.
template <typename Row>
bool two_lane_sweep(int rows, int cols, int reach, bool forward, Row&& row,
                    const WorkControl& work) {
  constexpr int ROWS_PER_CHECK = 64;
  const auto y_of = [&](int i) { return forward ? i : rows - 1 - i; };
  const bool two = !work.one_thread && cv::getNumThreads() >= 2 && cols >= 8 * reach + 16 &&
                   static_cast<int64_t>(rows) * cols >= 4096;
  const auto alone = [&] {
    for (int i = 0; i < rows; ++i) {
      if (i % ROWS_PER_CHECK == 0 && work.cancelled()) return false;
      row(0, y_of(i), 0, cols);
    }
    return true;
  };
  if (!two) return alone();
  const int mid = cols / 2;
  // Block height: the saw-tooth and the head together stay within the lane.
  const int block = std::min(64, mid / (2 * reach) - 1);
  // Columns of step i (a row) in block k for the leading lane, the following
  // lane's head and its rest: the cut moves reach columns a row, away from
  // the leading lane towards the block's last row, which needs one step more
  // from the row before it; the head is block * reach columns wide.
  struct Cuts {
    int lead0, lead1, head0, head1, rest0, rest1;
  };
  const auto cuts_of = [&](int i) {
    const int last = std::min((i / block + 1) * block, rows) - 1;
    const int tooth = (last - i) * reach, head = block * reach;
    if (forward) {
      const int a = mid + tooth, b = a + head;
      return Cuts{0, a, a, b, b, cols};
    }
    const int a = mid - tooth, b = a - head;
    return Cuts{a, cols, b, a, 0, b};
  };
  const int blocks = (rows + block - 1) / block;
  std::atomic<int> lead_done{0}, head_done{0};  // blocks done
  std::atomic<bool> stop{false};
  // A lane waits a moment and then sleeps, so a busy machine that takes the
  // other lane's core away does not see this one spin.
  std::mutex mutex;
  std::condition_variable changed;
  const auto publish = [&](std::atomic<int>& counter, int value) {
    counter.store(value, std::memory_order_release);
    { const std::lock_guard<std::mutex> lock(mutex); }
    changed.notify_all();
  };
  const auto halt = [&] {
    stop = true;
    { const std::lock_guard<std::mutex> lock(mutex); }
    changed.notify_all();
  };
  const auto wait_for = [&](const std::atomic<int>& counter, int at_least) {
    const auto ready = [&] {
      return counter.load(std::memory_order_acquire) >= at_least ||
             stop.load(std::memory_order_relaxed);
    };
    for (int spins = 0; spins < 64 && !ready(); ++spins) std::this_thread::yield();
    if (!ready()) {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, ready);
    }
    return !stop.load(std::memory_order_relaxed);
  };
  const auto leading = [&] {
    for (int k = 0; k < blocks; ++k) {
      if (stop.load(std::memory_order_relaxed)) break;
      if (work.cancelled()) halt();
      // The previous block's head of the other lane is read by this block.
      if (!wait_for(head_done, k)) break;
      for (int i = k * block; i < std::min((k + 1) * block, rows); ++i) {
        const Cuts c = cuts_of(i);
        row(0, y_of(i), c.lead0, c.lead1);
      }
      publish(lead_done, k + 1);
    }
  };
  const auto following = [&] {
    for (int k = 0; k < blocks; ++k) {
      if (stop.load(std::memory_order_relaxed)) break;
      if (work.cancelled()) halt();
      if (!wait_for(lead_done, k + 1)) break;
      const int i0 = k * block, i1 = std::min((k + 1) * block, rows);
      for (int i = i0; i < i1; ++i) {
        const Cuts c = cuts_of(i);
        row(1, y_of(i), c.head0, c.head1);
      }
      publish(head_done, k + 1);
      for (int i = i0; i < i1; ++i) {
        const Cuts c = cuts_of(i);
        row(1, y_of(i), c.rest0, c.rest1);
      }
    }
  };
  std::thread helper;
  try {
    helper = std::thread(following);
  } catch (const std::system_error&) {
    return alone();  // no thread to be had
  }
  leading();
  helper.join();
  return !stop.load();
}

}  // namespace tessaro::colorize_internal
