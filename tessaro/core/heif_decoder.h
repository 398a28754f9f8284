// SPDX-License-Identifier: GPL-3.0-or-later
// HEIF photos as phones take them: HEIC (HEVC) and AVIF (AV1), decoded
// through libheif from the bytes in memory, so nothing in a file can make it
// read another. Used by image_io; plain functions, safe on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tessaro/core/colour_profile.h"

namespace tessaro::decoding {

// True when the leading bytes open an ISO media file ("ftyp") whose brands
// name a HEIF still picture: HEIC, AVIF or the generic HEIF brand.
bool heif_brand(const std::vector<uint8_t>& leading_bytes);

// The primary picture's size as the file's boxes declare it, turned as it is
// shown, read without decoding; nothing when libheif cannot read the boxes.
std::optional<cv::Size> heif_declared_size(const std::vector<uint8_t>& bytes);

// The TIFF structure of the primary picture's EXIF block, for its
// orientation; empty when there is none, or when the file turns or mirrors
// the picture itself (irot, imir): an EXIF orientation beside those only
// repeats them, and the picture is turned once.
std::vector<uint8_t> heif_exif_tiff(const std::vector<uint8_t>& bytes);

// Decodes the primary picture of the file, turned, mirrored and cropped as
// the file says. Result: CV_8UC3 (BGR) or CV_8UC4 (BGRA, alpha kept, not
// premultiplied); 10- and 12-bit samples keep their top 8 bits. colour, when
// given, receives the embedded ICC profile, or one made from the file's
// primaries (nclx) when they are not sRGB's.
// Throws DecodeFailed (photo_decoders.h) with libheif's reason, and
// Cancelled("cancelled") within about 20 ms once *cancel is set, even while
// libheif decodes (run_abandonable: the decoding then ends on its own).
cv::Mat decode_heif(const std::vector<uint8_t>& bytes, PhotoColour* colour,
                    const std::atomic<bool>* cancel);

}  // namespace tessaro::decoding
