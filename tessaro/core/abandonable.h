// SPDX-License-Identifier: GPL-3.0-or-later
// Work that a library gives no way to stop midway (libheif decoding one
// picture), made cancellable for its caller: it runs on a thread of its own
// while the caller watches the cancel flag. Safe on any thread.
#pragma once

#include <atomic>
#include <functional>

namespace tessaro {

// Runs work on a thread of its own and waits for it. Returns when work has
// ended, passing on what it threw; throws Cancelled("cancelled") within about
// 20 ms once *cancel is set, leaving work to end by itself. work must own
// everything it touches (copies, shared pointers), since its caller may be
// gone by then. Work so left is awaited when the program ends normally
// (exit, or returning from main), before the libraries' own data is torn
// down.
void run_abandonable(std::function<void()> work, const std::atomic<bool>* cancel);

}  // namespace tessaro
