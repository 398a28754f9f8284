// SPDX-License-Identifier: GPL-3.0-or-later
// What a long step receives from its caller: a cancel flag to look at inside
// its loops, and a progress report counted from the work it has done, within
// the part of the caller's range that the step owns. Cheap to copy.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "tessaro/core/errors.h"

namespace tessaro {

struct WorkControl {
  const std::atomic<bool>* cancel = nullptr;
  // Receives the caller's fraction 0..1. Steps that work on several threads
  // call it from any of them, so it must be thread-safe.
  std::function<void(double)> progress;
  double begin = 0.0, end = 1.0;  // this step's part of the caller's range
  // Keep to the calling thread: for callers whose other cores are busy with
  // work of their own, where waking more threads only makes them wait.
  bool one_thread = false;

  bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
  // Throws Cancelled(message) once the flag is set.
  void check(const char* message) const {
    if (cancelled()) throw Cancelled(message);
  }
  // done: the fraction 0..1 of this step's own work.
  void report(double done) const {
    if (progress) progress(begin + (end - begin) * (done < 0.0 ? 0.0 : done > 1.0 ? 1.0 : done));
  }
  // The part [from, to] (fractions of this step) handed to a sub-step.
  WorkControl part(double from, double to) const {
    WorkControl w = *this;
    w.begin = begin + (end - begin) * from;
    w.end = begin + (end - begin) * to;
    return w;
  }
};

}  // namespace tessaro
