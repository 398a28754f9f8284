// SPDX-License-Identifier: GPL-3.0-or-later
// Colour profiles embedded in photos: the pixels of a photo saved in Adobe RGB
// or Display P3 are brought to sRGB (LittleCMS 2, perceptual intent) before
// anything else sees them, so its tints are the photo's own.
// Plain functions; safe on any thread.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace tessaro {

// The warning of a photo whose profile cannot be used.
inline constexpr const char* DAMAGED_PROFILE_WARNING =
    "the photo's colour profile is damaged; its colours are read as sRGB";

// How a photo file describes its colours, as its decoder found it.
struct PhotoColour {
  std::vector<uint8_t> icc;  // the embedded ICC profile; empty: none (sRGB)
  bool damaged = false;      // the file holds a profile that cannot be read whole
};

// Where the primaries and white point of an RGB space lie (CIE 1931 xy), and
// the curve its values are encoded with.
struct RgbPrimaries {
  enum class Curve { srgb, gamma22, gamma28, linear };
  float red_x, red_y, green_x, green_y, blue_x, blue_y, white_x, white_y;
  Curve curve = Curve::srgb;
};

// True when the primaries and curve are sRGB's (within 0.001 in xy).
bool is_srgb(const RgbPrimaries& p);

// An ICC profile (version 4, matrix and curves) for such a space; empty when
// the primaries make no space (collinear, or outside the chromaticity
// diagram).
std::vector<uint8_t> profile_for_primaries(const RgbPrimaries& p);

// Brings img (CV_8UC3 BGR or CV_8UC4 BGRA, alpha kept as it is) from the
// colours its RGB profile describes to sRGB, in place, with perceptual intent.
// A grey or CMYK profile (grey photos, CMYK JPEGs and TIFFs, already turned to
// RGB as before) and a grey img are left alone; so is a profile that maps
// every colour within one level of itself, as the sRGB profiles of most
// cameras and phones do. Returns false, leaving img unchanged, when the
// profile cannot be read or cannot describe RGB pixels.
bool convert_to_srgb(cv::Mat& img, const std::vector<uint8_t>& icc);

}  // namespace tessaro
