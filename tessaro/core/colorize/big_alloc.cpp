#include "tessaro/core/colorize/big_alloc.h"

#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace tessaro::colorize_internal {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr std::size_t BIG = std::size_t{4} << 20;

bool is_big(std::size_t bytes) {
#ifdef __linux__
  return bytes >= BIG;
#else
  (void)bytes;
  return false;
#endif
}

// cv::Mat pixels from big_allocate; modelled on OpenCV's standard allocator.
class BigMatAllocator : public cv::MatAllocator {
 public:
  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step,
                         cv::AccessFlag /*flags*/, cv::UMatUsageFlags /*usage*/) const override {
    size_t total = CV_ELEM_SIZE(type);
    for (int i = dims - 1; i >= 0; --i) {
      if (step) {
        if (data0 && step[i] != cv::Mat::AUTO_STEP)
          total = step[i];
        else
          step[i] = total;
      }
      total *= static_cast<size_t>(sizes[i]);
    }
    auto* u = new cv::UMatData(this);
    u->data = u->origdata =
        data0 ? static_cast<uchar*>(data0) : static_cast<uchar*>(big_allocate(total));
    u->size = total;
    if (data0) u->flags |= cv::UMatData::USER_ALLOCATED;
    return u;
  }
  bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override {
    return u != nullptr;
  }
  void deallocate(cv::UMatData* u) const override {
    if (!u) return;
    if (!(u->flags & cv::UMatData::USER_ALLOCATED)) big_free(u->origdata, u->size);
    delete u;
  }
};

}  // namespace

// Big buffers are mapped and unmapped directly, so their memory goes back to
// the system at once instead of staying in the heap.
void* big_allocate(std::size_t bytes) {
  if (!is_big(bytes)) return ::operator new(bytes == 0 ? 1 : bytes);
#ifdef __linux__
  const std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  void* raw = ::mmap(nullptr, rounded + HUGE_PAGE, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  // Keep the 2 MiB-aligned part of the mapping so that huge pages fit.
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::size_t tail = start + rounded + HUGE_PAGE - (aligned + rounded);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + rounded), tail);
  void* p = reinterpret_cast<void*>(aligned);
  ::madvise(p, rounded, MADV_HUGEPAGE);
  return p;
#else
  return nullptr;
#endif
}

void big_free(void* p, std::size_t bytes) {
  if (!p) return;
  if (!is_big(bytes)) {
    ::operator delete(p);
    return;
  }
#ifdef __linux__
  ::munmap(p, (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE);
#endif
}

cv::Mat big_mat(int rows, int cols, int type) {
  static BigMatAllocator* allocator = new BigMatAllocator;  // lives as long as the process
  cv::Mat m;
  m.allocator = allocator;
  m.create(rows, cols, type);
  return m;
}

}  // namespace tessaro::colorize_internal
