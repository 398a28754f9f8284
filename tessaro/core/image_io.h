// Reading photos: bytes from disk, decoded by OpenCV with every channel,
// brought to 8 bits per sample and turned upright by their EXIF orientation.
// Plain functions; safe on any thread.
#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// The most pixels a photo may have: 150 MP. A whole run with 16 tints peaks
// near 37 bytes per pixel (613 MB for the 16.8 MP test photo), so 150 MP stays
// near 5.6 GB, leaving the window's previews room within about 8 GB.
inline constexpr long long MAX_PHOTO_PIXELS = 150'000'000;

// Reads and decodes an image file. Result: CV_8U with 1, 3 or 4 channels
// (BGR, BGRA). When damage is given it receives the decoder's own words when
// the photo is damaged but still decoded ("Premature end of JPEG file"), else
// "". Throws FileNotFound("cannot read the photo {path}: {reason}") when it
// cannot be read or decoded (reason: the system's, "it is a folder", "the file
// is empty", OpenCV's own text, "not an image in a format that can be read"),
// and InvalidArgument from check_photo_size, before decoding when the header
// declares the size.
cv::Mat read_image_file(const std::string& path, std::string* damage = nullptr);

// Throws InvalidArgument("the photo {path} is {w}×{h} px, more than the 150
// megapixels a photo may have") above MAX_PHOTO_PIXELS.
void check_photo_size(const std::string& path, long long width_px, long long height_px);

// The size an encoded image declares in its header, read without decoding,
// for JPEG, PNG, WebP and TIFF; nothing for other formats.
std::optional<cv::Size> declared_size(const std::vector<uint8_t>& bytes);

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
