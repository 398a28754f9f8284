// Large blocks of memory straight from the system, so that they go back to it
// as soon as they are freed instead of staying in the heap. Safe on any thread.
#pragma once

#include <cstddef>

namespace tessaro::platform {

// Whether map_pages gives memory here; elsewhere callers use the heap.
bool pages_available() noexcept;

// At least bytes of zeroed memory aligned to a 2 MiB boundary, with huge
// pages asked for. Throws std::bad_alloc when the system has none.
void* map_pages(std::size_t bytes);

// Returns what map_pages gave for the same bytes.
void unmap_pages(void* p, std::size_t bytes) noexcept;

}  // namespace tessaro::platform
