// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to colorize: memory for the whole-image buffers of a colour run
// (label maps, component maps, run tables). On Linux, buffers of 4 MiB and
// more are backed by transparent huge pages: a 16-megapixel label map then
// costs a few dozen page faults instead of sixteen thousand, which on a
// virtual machine is the larger part of labelling it. Elsewhere, and for
// small buffers, the ordinary allocator. Any thread.
#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessaro::colorize_internal {

void* big_allocate(std::size_t bytes);
void big_free(void* p, std::size_t bytes);

template <typename T>
struct BigAllocator {
  using value_type = T;
  BigAllocator() = default;
  template <typename U>
  BigAllocator(const BigAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(big_allocate(n * sizeof(T))); }
  // Elements made without a value are left uninitialised (every such buffer
  // is written whole before it is read), so a buffer is not cleared twice.
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  void deallocate(T* p, std::size_t n) { big_free(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const BigAllocator<U>&) const {
    return true;
  }
  template <typename U>
  bool operator!=(const BigAllocator<U>&) const {
    return false;
  }
};

template <typename T>
using BigVector = std::vector<T, BigAllocator<T>>;

// An uninitialised rows x cols matrix of the given type whose pixels come
// from big_allocate (released with the last Mat sharing them).
cv::Mat big_mat(int rows, int cols, int type);

// The allocator big_mat gives its matrices: big_allocate for pixels of 4 MiB
// and more, OpenCV's own for smaller ones and for pixels the caller owns.
cv::MatAllocator* big_mat_allocator();

}  // namespace tessaro::colorize_internal
