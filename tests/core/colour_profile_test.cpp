// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colour_profile.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <tiffio.h>

#include "photo_tools.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/pipeline.h"
#include "test_util.h"

namespace tessaro {
namespace {

namespace fs = std::filesystem;

const char* const PROFILES = "/usr/share/color/icc/colord/";  // colord-data's

std::string profile_bytes(const char* name) {
  const std::string bytes = test::slurp(std::string(PROFILES) + name);
  EXPECT_FALSE(bytes.empty()) << name << " (colord-data) is needed";
  return bytes;
}

// The JPEG with the profile in one APP2 marker right after SOI.
std::string jpeg_with_profile(const std::string& jpeg, const std::string& icc) {
  std::string app2 = "\xFF\xE2";
  const size_t len = 2 + 12 + 2 + icc.size();
  app2 += char(len >> 8);
  app2 += char(len & 0xFF);
  app2 += std::string("ICC_PROFILE\0\x01\x01", 14) + icc;
  return jpeg.substr(0, 2) + app2 + jpeg.substr(2);
}

uint32_t crc32_of(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// The PNG with an iCCP chunk of the given (compressed) contents after IHDR.
std::string png_with_iccp(const std::string& png, const std::string& compressed) {
  const std::string body = std::string("iCCP") + "x" + std::string(2, '\0') + compressed;
  std::string chunk;
  for (uint32_t v : {uint32_t(body.size() - 4)})
    for (int k = 0; k < 4; ++k) chunk += char(v >> (24 - 8 * k));
  chunk += body;
  const uint32_t crc = crc32_of(body);
  for (int k = 0; k < 4; ++k) chunk += char(crc >> (24 - 8 * k));
  return png.substr(0, 33) + chunk + png.substr(33);
}

// The WebP (lossless, one VP8L chunk) in the extended format with an ICCP
// chunk.
std::string webp_with_profile(const std::string& webp, const std::string& icc, int w, int h) {
  const auto le = [](uint32_t v, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += char((v >> (8 * k)) & 0xFF);
    return out;
  };
  std::string body = "WEBP";
  body += "VP8X" + le(10, 4) + le(0x20, 4) + le(uint32_t(w - 1), 3) + le(uint32_t(h - 1), 3);
  body += "ICCP" + le(uint32_t(icc.size()), 4) + icc + (icc.size() % 2 ? std::string(1, '\0') : "");
  body += webp.substr(12);
  return "RIFF" + le(uint32_t(body.size()), 4) + body;
}

// An 8-bit RGB TIFF of img (BGR) with the profile in its ICC tag.
std::string tiff_with_profile(const cv::Mat& img, const std::string& icc, const fs::path& p) {
  TIFF* t = TIFFOpen(p.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(img.cols));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(img.rows));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  if (!icc.empty()) TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
  cv::Mat rgb;
  cv::cvtColor(img, rgb, cv::COLOR_BGR2RGB);
  for (int y = 0; y < rgb.rows; ++y) TIFFWriteScanline(t, rgb.ptr(y), uint32_t(y), 0);
  TIFFClose(t);
  return test::slurp(p);
}

cv::Mat read(const fs::path& p, std::string* colour_warning = nullptr) {
  return load_image(p.string(), nullptr, nullptr, colour_warning);
}

// A photo turned into Adobe RGB with its profile embedded gives the tints of
// its sRGB original; the same numbers without the profile do not.
TEST(ColourProfileTest, AdobeRgbPhotoGivesItsOriginalTints) {
  test::TempDir tmp;
  const fs::path srgb = tmp.path() / "srgb.jpg", adobe = tmp.path() / "adobe.jpg",
                 stripped = tmp.path() / "stripped.jpg";
  test::write_jpeg(load_image(test::testdata("coffee.png")), srgb);
  const std::string to_adobe = std::string("jpgicc -q97 -o") + PROFILES + "AdobeRGB1998.icc ";
  ASSERT_TRUE(test::run_tool(to_adobe + "-e " + srgb.string() + " " + adobe.string()))
      << "jpgicc (liblcms2-utils) and colord-data are needed";
  ASSERT_TRUE(test::run_tool(to_adobe + srgb.string() + " " + stripped.string()));
  const cv::Mat original = read(srgb);
  std::string colour_warning = "unset";
  const cv::Mat honoured = read(adobe, &colour_warning);
  EXPECT_EQ(colour_warning, "");
  EXPECT_LE(test::tint_distance(honoured, original, 6), 3.0f);
  EXPECT_GT(test::tint_distance(read(stripped), original, 6), 3.0f);
}

// Each format's profile is found: the pixels are those of the same picture
// without it, brought to sRGB by that profile. An sRGB profile leaves them
// exactly as stored, and so does any profile on a grey photo; a profile that
// cannot be read is set aside with the warning, the colours read as sRGB.
TEST(ColourProfileTest, EachFormatsProfileIsHonouredOrSetAside) {
  test::TempDir tmp;
  const cv::Mat coffee = load_image(test::testdata("coffee.png"));
  cv::Mat grey;
  cv::cvtColor(coffee, grey, cv::COLOR_BGR2GRAY);
  std::vector<uint8_t> jpeg_bgr, jpeg_grey, png;
  cv::imencode(".jpg", coffee, jpeg_bgr, {cv::IMWRITE_JPEG_QUALITY, 95});
  cv::imencode(".jpg", grey, jpeg_grey, {cv::IMWRITE_JPEG_QUALITY, 95});
  cv::imencode(".png", coffee, png);
  std::vector<uint8_t> webp;
  cv::imencode(".webp", coffee, webp, {cv::IMWRITE_WEBP_QUALITY, 101});
  const std::string colour(jpeg_bgr.begin(), jpeg_bgr.end()),
      grey_jpeg(jpeg_grey.begin(), jpeg_grey.end()), png_bytes(png.begin(), png.end()),
      webp_bytes(webp.begin(), webp.end());
  const std::string adobe = profile_bytes("AdobeRGB1998.icc");
  const std::string plain_tiff = tiff_with_profile(coffee, "", tmp.path() / "plain.tif");
  std::string junk(600, '\x5a');
  junk.replace(36, 4, "acsp");  // a profile's signature over bytes that make none
  struct Case {
    const char* what;
    std::string bytes, plain;  // plain: the same picture without a profile
    bool warned;
    std::string converted_by;  // the profile the pixels are brought to sRGB from
  };
  const Case cases[] = {
      {"JPEG Adobe RGB", jpeg_with_profile(colour, adobe), colour, false, adobe},
      {"WebP Adobe RGB", webp_with_profile(webp_bytes, adobe, coffee.cols, coffee.rows), webp_bytes,
       false, adobe},
      {"TIFF Adobe RGB", tiff_with_profile(coffee, adobe, tmp.path() / "adobe.tif"), plain_tiff,
       false, adobe},
      {"sRGB", jpeg_with_profile(colour, profile_bytes("sRGB.icc")), colour, false, ""},
      {"grey with Adobe RGB", jpeg_with_profile(grey_jpeg, adobe), grey_jpeg, false, ""},
      {"junk in APP2", jpeg_with_profile(colour, junk), colour, true, ""},
      {"cut profile", jpeg_with_profile(colour, adobe.substr(0, 300)), colour, true, ""},
      {"junk in iCCP", png_with_iccp(png_bytes, junk), png_bytes, true, ""},
  };
  for (const Case& c : cases) {
    const fs::path with = tmp.path() / "with", without = tmp.path() / "without";
    test::spit(with, c.bytes);
    test::spit(without, c.plain);
    std::string colour_warning = "unset", damage = "unset";
    const cv::Mat img = load_image(with.string(), &damage, nullptr, &colour_warning);
    EXPECT_EQ(colour_warning, c.warned ? DAMAGED_PROFILE_WARNING : "") << c.what;
    EXPECT_EQ(damage, "") << c.what;
    cv::Mat expected = read(without);
    const cv::Mat stored = expected.clone();
    EXPECT_TRUE(convert_to_srgb(expected, {c.converted_by.begin(), c.converted_by.end()}));
    EXPECT_EQ(cv::norm(img, expected, cv::NORM_INF), 0.0) << c.what;
    if (!c.converted_by.empty()) {
      EXPECT_GT(cv::norm(img, stored, cv::NORM_INF), 10.0) << c.what;
    }
  }
}

// HEIF colour information as primaries (nclx): a picture of Display P3
// numbers is brought to sRGB as the matching profile brings it; sRGB's own
// primaries make no profile.
TEST(ColourProfileTest, HeifPrimariesBecomeAProfile) {
  test::TempDir tmp;
  const fs::path png = tmp.path() / "photo.png", srgb = tmp.path() / "srgb.avif",
                 p3 = tmp.path() / "p3.avif";
  ASSERT_TRUE(cv::imwrite(png.string(), load_image(test::testdata("coffee.png"))));
  const std::string avifenc = "avifenc -s 8 --min 0 --max 0 -y 444 ";
  ASSERT_TRUE(test::run_tool(avifenc + "--cicp 1/13/6 " + png.string() + " " + srgb.string()));
  ASSERT_TRUE(test::run_tool(avifenc + "--cicp 12/13/6 " + png.string() + " " + p3.string()));
  cv::Mat as_srgb = read(srgb);
  std::string colour_warning = "unset";
  const cv::Mat as_p3 = read(p3, &colour_warning);
  EXPECT_EQ(colour_warning, "");
  const RgbPrimaries display_p3{0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, 0.3127f, 0.3290f};
  EXPECT_FALSE(is_srgb(display_p3));
  ASSERT_TRUE(convert_to_srgb(as_srgb, profile_for_primaries(display_p3)));
  EXPECT_LE(cv::norm(as_p3, as_srgb, cv::NORM_INF), 2.0);
  EXPECT_GT(cv::norm(as_p3, read(srgb), cv::NORM_INF), 10.0);

  EXPECT_TRUE(is_srgb({0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f}));
  EXPECT_TRUE(profile_for_primaries({0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f}).empty());
}

}  // namespace
}  // namespace tessaro
