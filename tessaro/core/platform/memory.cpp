// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/platform/memory.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace tessaro::platform {
namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

[[maybe_unused]] std::size_t rounded(std::size_t bytes) {
  return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
}

#ifdef __linux__
// Blocks given back and kept for reuse, by their rounded size.
struct Kept {
  std::mutex mutex;
  std::vector<std::pair<void*, std::size_t>> blocks;
  std::size_t bytes = 0;
};

Kept& kept() {
  static Kept* k = new Kept;  // lives as long as the process: freed from any thread
  return *k;
}
#endif

}  // namespace

bool pages_available() noexcept {
#ifdef __linux__
  return true;
#else
  return false;
#endif
}

void* map_pages(std::size_t bytes) {
#ifdef __linux__
  const std::size_t size = rounded(bytes);
  {
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    for (auto it = k.blocks.begin(); it != k.blocks.end(); ++it) {
      if (it->second != size) continue;
      void* p = it->first;
      k.bytes -= size;
      k.blocks.erase(it);
      return p;
    }
    for (const auto& [p, n] : k.blocks) ::munmap(p, n);
    k.blocks.clear();
    k.bytes = 0;
  }
  void* raw =
      ::mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  // Keep the 2 MiB-aligned part of the mapping so that huge pages fit.
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::size_t tail = start + size + HUGE_PAGE - (aligned + size);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* p = reinterpret_cast<void*>(aligned);
  ::madvise(p, size, MADV_HUGEPAGE);
  return p;
#else
  (void)bytes;
  throw std::bad_alloc();
#endif
}

void unmap_pages(void* p, std::size_t bytes) noexcept {
#ifdef __linux__
  if (!p) return;
  const std::size_t size = rounded(bytes);
  Kept& k = kept();
  {
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.bytes + size <= PAGES_KEPT) {
      try {
        k.blocks.emplace_back(p, size);
        k.bytes += size;
        return;
      } catch (...) {
        // No room to note it: it goes back at once.
      }
    }
  }
  ::munmap(p, size);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace tessaro::platform
