// Reading photos: bytes from disk, decoded by OpenCV with every channel,
// brought to 8 bits per sample and turned upright by their EXIF orientation.
// Plain functions; safe on any thread.
#pragma once

#include <opencv2/core.hpp>
#include <string>

namespace tessaro {

// Reads and decodes an image file. Result: CV_8U with 1, 3 or 4 channels
// (BGR, BGRA). Throws FileNotFound(path) when it cannot be read or decoded.
cv::Mat read_image_file(const std::string& path);

// The EXIF orientation (1-8) stored in encoded JPEG, TIFF, PNG or WebP bytes,
// or 1 when there is none or it cannot be read.
int exif_orientation(const std::vector<uint8_t>& bytes);

// The raster turned as the EXIF orientation says (1 = unchanged).
cv::Mat apply_orientation(const cv::Mat& img, int orientation);

// Any depth and channel count as decoded -> CV_8U with 1, 3 or 4 channels.
// 16-bit samples keep the top 8 of the bits in use (8-bit data stored in
// 16-bit samples stays as it is, 12-bit data is shifted by 4, full 16-bit data
// keeps its high byte); floating-point samples are taken as 0.0-1.0 and
// truncated; grey+alpha becomes BGRA.
cv::Mat to_8bit(const cv::Mat& img);

}  // namespace tessaro
