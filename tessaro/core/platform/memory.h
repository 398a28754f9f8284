// SPDX-License-Identifier: GPL-3.0-or-later
// Large blocks of memory straight from the system, so that they go back to it
// instead of staying in the heap; up to PAGES_KEPT of them are kept for the
// next block of the same size. Safe on any thread.
#pragma once

#include <cstddef>

namespace tessaro::platform {

// Whether map_pages gives memory here; elsewhere callers use the heap.
bool pages_available() noexcept;

// At least bytes of memory aligned to a 2 MiB boundary, with huge pages
// asked for. Its content is unspecified: it may be a block given back
// earlier and kept for reuse (see unmap_pages). Throws std::bad_alloc when
// the system has none.
void* map_pages(std::size_t bytes);

// Returns what map_pages gave for the same bytes. Up to PAGES_KEPT bytes of
// such blocks are kept for the next map_pages of the same size (in 2 MiB
// steps), which then costs neither page faults nor the system's clearing of
// fresh pages: a colour run and its guide allocate and free blocks of the
// picture's size again and again. A map_pages of any other size first gives
// every kept block back, so at the moments the program allocates it never
// holds more than it would without them.
void unmap_pages(void* p, std::size_t bytes) noexcept;

inline constexpr std::size_t PAGES_KEPT = std::size_t{256} << 20;

}  // namespace tessaro::platform
