#include "tessaro/core/image_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Big images take pages of their own, small ones and borrowed pixels stay
// with OpenCV's allocator, and every kind keeps and frees its pixels as before.
TEST(ImageMemoryTest, BigImagesGetPagesOfTheirOwn) {
  tessaro::use_big_pages_for_images();
  struct Restore {
    ~Restore() { cv::Mat::setDefaultAllocator(nullptr); }
  } restore;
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

}  // namespace
