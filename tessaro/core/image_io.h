// SPDX-License-Identifier: GPL-3.0-or-later
// Reading photos: bytes from disk, decoded with every channel by the formats'
// own libraries, brought to 8 bits per sample, to sRGB by their colour profile
// and turned upright by their EXIF orientation.
// Plain functions; safe on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// The most pixels a photo may have: 150 MP. A whole run with 16 tints peaks
// near 37 bytes per pixel (613 MB for the 16.8 MP test photo), so 150 MP stays
// near 5.6 GB, leaving the window's previews room within about 8 GB.
inline constexpr long long MAX_PHOTO_PIXELS = 150'000'000;

// The largest photo file read: 1 GB, far above any 150 MP photo in a
// compressed format (an uncompressed 150 MP BMP or TIFF is about 450-600 MB).
inline constexpr std::uint64_t MAX_PHOTO_FILE_BYTES = std::uint64_t(1) << 30;

// The formats a photo may have, told by the file's first bytes; heif stands
// for HEIC and AVIF alike.
enum class PhotoFormat { png, jpeg, bmp, tiff, webp, heif };

// The format the leading bytes announce; nothing for any other kind of file.
std::optional<PhotoFormat> photo_format(const std::vector<uint8_t>& leading_bytes);

// Reads and decodes an image file. Result: CV_8U with 1, 3 or 4 channels
// (BGR, BGRA), colour pixels in sRGB (convert_to_srgb with the profile the
// file embeds). When damage is given it receives the decoder's own words when
// the photo is damaged but still decoded ("Premature end of JPEG file"), else
// "". When colour_warning is given it receives DAMAGED_PROFILE_WARNING when
// the file's colour profile cannot be used, else "". Only a regular file is
// opened, of at most MAX_PHOTO_FILE_BYTES; only PNG, JPEG, BMP, TIFF, WebP,
// HEIC and AVIF files reach the decoder, and only once their header's picture
// size has passed check_photo_size.
// Throws FileNotFound("cannot read the photo {path}: {reason}") when it cannot
// be read or decoded (reason: the system's, "it is a folder", "it is not a
// regular file", "the file is {size}, more than the 1 GB a photo file may
// have", "the file is empty", "only PNG, JPEG, BMP, TIFF, WebP, HEIC and AVIF
// images can be loaded", "its header gives no picture size", "the image data
// is damaged or incomplete"), InvalidArgument from check_photo_size, and
// Cancelled("cancelled") once *cancel is set while the file is read or, for
// HEIC and AVIF, decoded.
cv::Mat read_image_file(const std::string& path, std::string* damage = nullptr,
                        const std::atomic<bool>* cancel = nullptr,
                        std::string* colour_warning = nullptr);

// Throws InvalidArgument("the photo {path} is {w}×{h} px, more than the 150
// megapixels a photo may have") above MAX_PHOTO_PIXELS.
void check_photo_size(const std::string& path, long long width_px, long long height_px);

// The size an encoded image declares in its header, read without decoding,
// for JPEG, PNG, WebP, BMP, TIFF (BigTIFF too), HEIC and AVIF; nothing for
// other formats or a header that gives none.
std::optional<cv::Size> declared_size(const std::vector<uint8_t>& bytes);

// The EXIF orientation (1-8) stored in encoded JPEG, TIFF, PNG, WebP, HEIC or
// AVIF bytes, or 1 when there is none or it cannot be read. A HEIC or AVIF
// that turns its picture itself (irot, imir) gives 1: the decoder has turned
// it already.
int exif_orientation(const std::vector<uint8_t>& bytes);

// The raster turned as the EXIF orientation says (1 = unchanged).
cv::Mat apply_orientation(const cv::Mat& img, int orientation);

// Any depth and channel count as decoded -> CV_8U with 1, 3 or 4 channels.
// 16- and 32-bit integer samples keep the top 8 of the bits in use (8-bit data
// stored in 16-bit samples stays as it is, 12-bit data is shifted by 4, full
// 16-bit data keeps its high byte; signed 32-bit data with negative samples is
// taken from its lowest value); floating-point samples are taken as 0.0-1.0 and
// truncated; grey+alpha becomes BGRA.
cv::Mat to_8bit(const cv::Mat& img);

}  // namespace tessaro
