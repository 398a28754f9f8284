// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/image_memory.h"

#include "tessaro/core/platform/memory.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Big images take pages of their own, small ones and borrowed pixels stay
// with OpenCV's allocator, and every kind keeps and frees its pixels as before.
TEST(ImageMemoryTest, BigImagesGetPagesOfTheirOwn) {
  struct Restore {
    cv::MatAllocator* before = cv::Mat::getDefaultAllocator();
    ~Restore() { cv::Mat::setDefaultAllocator(before); }
  } restore;
  tessaro::use_big_pages_for_images();
  cv::MatAllocator* const standard = cv::Mat::getStdAllocator();

  cv::Mat big(2048, 2048, CV_8UC3, cv::Scalar(10, 20, 30));  // 12 MiB
  ASSERT_NE(big.u, nullptr);
  EXPECT_NE(big.u->currAllocator, standard);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big.data) % (std::uintptr_t{2} << 20), 0u);
  EXPECT_EQ(big.step[0], size_t(2048 * 3));
  EXPECT_EQ(cv::sum(big)[2], 30.0 * 2048 * 2048);

  cv::Mat small(100, 100, CV_8UC1, cv::Scalar(7));
  EXPECT_EQ(small.u->currAllocator, standard);

  uint8_t own[64 * 64] = {};
  cv::Mat borrowed(64, 64, CV_8UC1, own);
  EXPECT_EQ(borrowed.u, nullptr);

  // Results of OpenCV's own functions, shared and released in any order.
  cv::Mat grey;
  cv::cvtColor(big, grey, cv::COLOR_BGR2GRAY);  // 4 MiB exactly
  EXPECT_NE(grey.u->currAllocator, standard);
  cv::Mat shared = grey;
  grey.release();
  EXPECT_EQ(shared.at<uint8_t>(2047, 2047), 22);  // 0.299 R + 0.587 G + 0.114 B
  cv::Mat roi = big(cv::Rect(1000, 1000, 10, 10)).clone();
  EXPECT_EQ(roi.u->currAllocator, standard);
  big.release();
  EXPECT_EQ(roi.at<cv::Vec3b>(9, 9), cv::Vec3b(10, 20, 30));
}

// A block given back is handed out again for the same size, whatever it holds;
// asking for another size first gives every kept block back to the system.
TEST(ImageMemoryTest, BlocksGivenBackAreReusedForTheSameSize) {
  namespace platform = tessaro::platform;
  const size_t six_mib = size_t{6} << 20, ten_mib = size_t{10} << 20;
  // Nothing kept from earlier tests: a block of another size beyond the
  // limit gives every kept one back, and goes back itself.
  const size_t beyond = platform::PAGES_KEPT + (size_t{2} << 20);
  platform::unmap_pages(platform::map_pages(beyond), beyond);
  auto* a = static_cast<uint8_t*>(platform::map_pages(six_mib));
  ASSERT_EQ(reinterpret_cast<std::uintptr_t>(a) % (std::uintptr_t{2} << 20), 0u);
  a[0] = 7;
  a[six_mib - 1] = 9;
  platform::unmap_pages(a, six_mib);
  auto* again = static_cast<uint8_t*>(platform::map_pages(six_mib - 1000));  // same 2 MiB steps
  EXPECT_EQ(again, a);
  EXPECT_EQ(again[six_mib - 1], 9);  // not cleared: its content is unspecified
  platform::unmap_pages(again, six_mib - 1000);
  auto* other = static_cast<uint8_t*>(platform::map_pages(ten_mib));
  other[ten_mib - 1] = 1;  // writable to its end
  auto* fresh = static_cast<uint8_t*>(platform::map_pages(six_mib));
  fresh[six_mib - 1] = 1;
  platform::unmap_pages(other, ten_mib);
  platform::unmap_pages(fresh, six_mib);
  // Beyond the limit blocks go back at once, and the program keeps working.
  std::vector<void*> many;
  for (size_t n = 0; n * ten_mib <= platform::PAGES_KEPT + ten_mib; ++n)
    many.push_back(platform::map_pages(ten_mib));
  for (void* p : many) platform::unmap_pages(p, ten_mib);
  void* last = platform::map_pages(ten_mib);
  EXPECT_NE(last, nullptr);
  platform::unmap_pages(last, ten_mib);
}

}  // namespace
