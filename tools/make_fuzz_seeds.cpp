// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the fuzzers' seed corpora into fuzz/corpus/{image,palette,settings}
// (run by hand when the file formats change):
//   build/make_fuzz_seeds fuzz/corpus
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/settings.h"

namespace fs = std::filesystem;

namespace {

// Opening truncates, so a rerun replaces a seed of the same name. The folder must already exist,
// since a failed open throws here.
void put(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing first brings a late write error, such as a full disk, to this check; the destructor
  // would swallow it.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string encode(const cv::Mat& img, const std::string& ext) {
  std::vector<uint8_t> buf;
  if (!cv::imencode(ext, img, buf)) throw std::runtime_error("cannot encode " + ext);
  return std::string(buf.begin(), buf.end());
}

cv::Mat pattern(int w, int h, int type) {
  cv::Mat img(h, w, type, cv::Scalar::all(0));
  // The upper bound is exclusive, so 8-bit samples run from 0 to 254. The generator's state
  // carries over between calls, so adding a pattern changes the ones made after it.
  cv::randu(img, cv::Scalar::all(0), cv::Scalar::all(CV_MAT_DEPTH(type) == CV_16U ? 65535 : 255));
  return img;
}

// A little-endian TIFF header whose first IFD holds one orientation entry.
std::string exif_block(uint16_t orientation) {
  // The lengths are explicit because a plain literal would end at its first NUL. The 8 is the
  // IFD's offset, just past this header.
  std::string t = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4);
  t += std::string("\x01\0", 2);                    // one entry
  t += std::string("\x12\x01\x03\0\x01\0\0\0", 8);  // 0x0112, SHORT, count 1
  // A SHORT sits at the front of the four-byte value field: 6 becomes 06 00 00 00. Only the low
  // byte of orientation is kept.
  t += std::string(1, char(orientation)) + std::string(3, '\0');
  t += std::string(4, '\0');  // no next IFD
  return t;
}

// The JPEG with an APP1 Exif segment right after SOI.
std::string jpeg_with_orientation(const std::string& jpeg, uint16_t orientation) {
  const std::string payload = std::string("Exif\0\0", 6) + exif_block(orientation);
  // The segment length counts its own two bytes but not the marker: 6 + 26 + 2 = 34, written high
  // byte first as 00 22.
  const size_t len = payload.size() + 2;
  std::string app1 = "\xFF\xE1";
  app1 += char(len >> 8);
  app1 += char(len & 0xFF);
  // SOI takes the first two bytes, so the segment goes in at offset 2.
  return jpeg.substr(0, 2) + app1 + payload + jpeg.substr(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_fuzz_seeds <corpus folder>\n";
    return 2;
  }
  const fs::path root = argv[1];
  for (const char* sub : {"image", "palette", "settings"}) fs::create_directories(root / sub);

  const fs::path img = root / "image";
  put(img / "grey.png", encode(pattern(16, 12, CV_8UC1), ".png"));
  put(img / "bgr.png", encode(pattern(16, 12, CV_8UC3), ".png"));
  put(img / "bgra.png", encode(pattern(16, 12, CV_8UC4), ".png"));
  put(img / "deep.png", encode(pattern(16, 12, CV_16UC3), ".png"));
  put(img / "deep.tif", encode(pattern(12, 16, CV_16UC1), ".tiff"));
  put(img / "bgr.webp", encode(pattern(16, 12, CV_8UC3), ".webp"));
  put(img / "bgr.bmp", encode(pattern(8, 6, CV_8UC3), ".bmp"));
  // Encoded once, so the JPEG seeds below differ only in the added segment or the cut.
  const std::string jpeg = encode(pattern(16, 12, CV_8UC3), ".jpg");
  put(img / "plain.jpg", jpeg);
  put(img / "turned6.jpg", jpeg_with_orientation(jpeg, 6));
  put(img / "turned3.jpg", jpeg_with_orientation(jpeg, 3));
  put(img / "cut.jpg", jpeg.substr(0, jpeg.size() / 2));

  const fs::path pal = root / "palette";
  int n = 0;
  for (const auto& b : tessaro::BUILTIN_PALETTES) {
    tessaro::Palette p = b.make();
    // Caps the seed's size; shorter palettes stay whole.
    if (p.paints.size() > 30) p.paints.resize(30);
    put(pal / (std::string("builtin") + std::to_string(n++) + ".json"), p.to_dict().dump(2));
  }
  put(pal / "minimal.json",
      R"({"name": "Mine", "paints": [{"name": "Blue", "rgb": [0, 0, 255]}]})");
  // Parses as JSON but holds a fraction, out-of-range channels, a numeric brand, a nameless paint
  // with two channels and an entry that is no object.
  put(pal / "odd.json",
      R"({"paints": [{"name": "x", "rgb": [1.5, -3, 300], "brand": 7}, {"rgb": [0, 0]}, 3]})");

  const fs::path set = root / "settings";
  put(set / "default.json", tessaro::format_settings(tessaro::Settings{}));
  put(set / "partial.json", R"({"paneling": {"height_cm": 60}})");
  put(set / "odd.json",
      R"({"version": 9, "pipeline": {"mode": "lines", "threshold": 300.7},
          "paneling": {"grid_color_rgb": [1, 2], "units": "imperial"},
          "color": {"n_colors": 40, "palette": "custom"}})");
  put(set / "wrong_kind.json", R"({"color": {"n_colors": "eight"}})");
  std::cout << "seeds written to " << root << "\n";
  return 0;
}
