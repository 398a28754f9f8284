// SPDX-License-Identifier: GPL-3.0-or-later
// Photos arrive from cameras, phones and the web: any bytes must decode to an
// upright 8-bit image or be refused, any colour profile they embed must bring
// it to sRGB or be set aside, and a small decoded image must go through the
// line-art preprocessing, never crash.
// The HEIC, AVIF and profile seeds were made from bgr.png, bgra.png,
// plain.jpg and turned6.jpg by heif-enc, avifenc (--irot, -d 10, --cicp,
// --icc), avifdec and jpgicc with colord-data's AdobeRGB1998.icc.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tessaro/core/colour_profile.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/photo_decoders.h"
#include "tessaro/core/pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  // A few bytes can declare a picture of many megapixels that then takes
  // seconds and gigabytes to decode. The program refuses sizes above its limit
  // from the header, before decoding; the harness does the same with a far
  // smaller limit, so the time goes to the parsing code.
  if (const auto declared = tessaro::declared_size(bytes);
      declared && static_cast<long long>(declared->width) * declared->height > 4194304)
    return 0;
  const int orientation = tessaro::exif_orientation(bytes);
  if (orientation < 1 || orientation > 8) __builtin_trap();
  const auto format = tessaro::photo_format(bytes);
  if (!format) return 0;
  cv::Mat decoded;
  std::string warnings;
  tessaro::PhotoColour colour;
  try {
    decoded = tessaro::decoding::decode_photo(*format, bytes, warnings, &colour);
  } catch (const tessaro::decoding::DecodeFailed&) {
    return 0;
  } catch (const cv::Exception&) {
    return 0;
  }
  if (decoded.empty() || decoded.dims != 2) return 0;
  cv::Mat img = tessaro::to_8bit(tessaro::apply_orientation(decoded, orientation));
  if (img.depth() != CV_8U || (img.channels() != 1 && img.channels() != 3 && img.channels() != 4))
    __builtin_trap();
  const cv::Mat before = img;
  if (!tessaro::convert_to_srgb(img, colour.icc) && img.data != before.data) __builtin_trap();
  if (img.size() != before.size() || img.type() != before.type()) __builtin_trap();
  // Preprocessing is linear in the pixels; keep each run short.
  if (img.total() > 512 * 512) return 0;
  for (const char* mode : tessaro::controls::MODE_CHOICES) {
    tessaro::PipelineParams p;
    p.mode = mode;
    p.print_height_mm = 600.0;  // specks dropped at the printed size
    cv::Mat mask;
    try {
      mask = tessaro::preprocess(img, p);
    } catch (const tessaro::InvalidArgument&) {
      // The drawing of a photo without lines is refused, with what to try.
      if (p.mode != "drawing") __builtin_trap();
      continue;
    }
    if (mask.size() != img.size() || mask.type() != CV_8UC1) __builtin_trap();
  }
  return 0;
}
