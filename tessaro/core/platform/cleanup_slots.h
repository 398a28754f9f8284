// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed slots in which the platform layer keeps the child processes and
// temporary folders that a signal handler (on Windows, the console's handler)
// cleans up: no allocation, and a slot's value complete before it is marked
// ready. Private to tessaro/core/platform.
#pragma once

#include <atomic>
#include <cstddef>

namespace tessaro::platform::slots {

constexpr int SLOTS = 16;
constexpr int FREE = 0, BUSY = 1, READY = 2;
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers read the slots");

template <class Id>
struct ChildSlot {
  std::atomic<int> state{FREE};
  Id pid{};
};
template <class Char, std::size_t N>
struct FolderSlot {
  std::atomic<int> state{FREE};
  Char path[N];
};

// Takes a free slot, marked busy; -1 when none is free.
template <class Slot>
int claim(Slot (&slots)[SLOTS]) {
  for (int i = 0; i < SLOTS; ++i) {
    int expected = FREE;
    if (slots[i].state.compare_exchange_strong(expected, BUSY)) return i;
  }
  return -1;
}

// Claims a slot, lets set fill it, and marks it ready; -1 when none is free.
template <class Slot, class Set>
int publish(Slot (&slots)[SLOTS], Set&& set) noexcept {
  const int slot = claim(slots);
  if (slot < 0) return -1;
  set(slots[slot]);
  slots[slot].state.store(READY);
  return slot;
}

template <class Slot>
void release(Slot (&slots)[SLOTS], int slot) {
  if (slot < 0 || slot >= SLOTS) return;
  slots[slot].state.store(BUSY);
  slots[slot].state.store(FREE);
}

}  // namespace tessaro::platform::slots
