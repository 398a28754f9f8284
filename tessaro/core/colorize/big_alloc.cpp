// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colorize/big_alloc.h"

#include <cstdint>
#include <new>

#include "tessaro/core/platform/memory.h"

namespace tessaro::colorize_internal {

namespace {

constexpr std::size_t BIG = std::size_t{4} << 20;

bool is_big(std::size_t bytes) { return bytes >= BIG && platform::pages_available(); }

// cv::Mat pixels from big_allocate when they are big; modelled on OpenCV's
// standard allocator, which keeps small ones and pixels the caller owns.
class BigMatAllocator : public cv::MatAllocator {
 public:
  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step,
                         cv::AccessFlag flags, cv::UMatUsageFlags usage) const override {
    size_t total = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; --i) total *= static_cast<size_t>(sizes[i]);
    if (data0 || !is_big(total)) {
      return cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data0, step, flags, usage);
    }
    total = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; --i) {
      if (step) step[i] = total;
      total *= static_cast<size_t>(sizes[i]);
    }
    auto* u = new cv::UMatData(this);
    u->data = u->origdata = static_cast<uchar*>(big_allocate(total));
    u->size = total;
    return u;
  }
  bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override {
    return u != nullptr;
  }
  void deallocate(cv::UMatData* u) const override {
    if (!u) return;
    big_free(u->origdata, u->size);
    delete u;
  }
};

}  // namespace

// Big buffers are mapped and unmapped directly, so their memory goes back to
// the system at once instead of staying in the heap.
void* big_allocate(std::size_t bytes) {
  if (!is_big(bytes)) return ::operator new(bytes == 0 ? 1 : bytes);
  return platform::map_pages(bytes);
}

void big_free(void* p, std::size_t bytes) {
  if (!p) return;
  if (!is_big(bytes)) {
    ::operator delete(p);
    return;
  }
  platform::unmap_pages(p, bytes);
}

cv::MatAllocator* big_mat_allocator() {
  static BigMatAllocator* allocator = new BigMatAllocator;  // lives as long as the process
  return allocator;
}

cv::Mat big_mat(int rows, int cols, int type) {
  cv::Mat m;
  m.allocator = big_mat_allocator();
  m.create(rows, cols, type);
  return m;
}

}  // namespace tessaro::colorize_internal
