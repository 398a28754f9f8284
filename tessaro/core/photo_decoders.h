// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding the photo formats through their own libraries (libjpeg-turbo,
// libpng, libwebp, libtiff, libheif) and, for BMP, through code of ours. Used
// by image_io; plain functions, safe on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "tessaro/core/colour_profile.h"
#include "tessaro/core/image_io.h"

namespace tessaro::decoding {

// The data cannot be decoded; what() is the decoder's own reason.
struct DecodeFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A sound file of a kind the program does not take (an animation); what()
// says so in words for the user.
struct NotAPhoto : DecodeFailed {
  using DecodeFailed::DecodeFailed;
};

// Decodes a whole photo of the given format. Result: 8- or 16-bit samples
// with 1 (grey), 3 (BGR) or 4 (BGRA) channels, as the file keeps them:
//   JPEG  grey or BGR (CMYK brought to BGR);
//   PNG   grey, BGR, or BGRA when it has alpha or a transparent colour; 16-bit
//         samples stay 16-bit;
//   WebP  BGR, or BGRA when it has alpha; an animation is refused (NotAPhoto);
//   TIFF  grey, BGR or BGRA; 16- and 32-bit grey and RGB samples (integer or
//         floating point) stay as they are, unsigned 32-bit ones halved when
//         they use the top bit, so they fit CV_32S;
//   BMP   grey when its colour table is grey, BGR, or BGRA when 32-bit pixels
//         have an alpha mask;
//   HEIF  BGR or BGRA, 8-bit (heif_decoder.h).
// EXIF orientation is not applied. Damage the decoder works around (a JPEG cut
// short, whose missing rows it fills) is appended to warnings, one line each.
// colour, when given, receives the embedded colour profile (JPEG APP2, PNG
// iCCP, WebP ICCP, TIFF, HEIF), the pixels staying as stored. cancel: as
// decode_heif says; the other formats decode whole.
// Throws DecodeFailed, Cancelled.
cv::Mat decode_photo(PhotoFormat format, const std::vector<uint8_t>& bytes, std::string& warnings,
                     PhotoColour* colour = nullptr, const std::atomic<bool>* cancel = nullptr);

}  // namespace tessaro::decoding
