// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/image_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tessaro/core/errors.h"
#include "tessaro/core/pipeline.h"
#include "test_util.h"

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// A big-endian TIFF structure holding one IFD0 entry: orientation.
std::vector<uint8_t> exif_tiff(int orientation) {
  return {'M',  'M',  0, 42, 0, 0, 0, 8,  // header, IFD0 at 8
          0,    1,                        // one entry
          0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, static_cast<uint8_t>(orientation),
          0,    0,    0, 0,  0, 0};  // no next IFD
}

// JPEG bytes with an APP1 Exif segment carrying the orientation.
std::vector<uint8_t> jpeg_with_orientation(const cv::Mat& img, int orientation) {
  std::vector<uint8_t> jpeg;
  cv::imencode(".jpg", img, jpeg, {cv::IMWRITE_JPEG_QUALITY, 100});
  std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  const std::vector<uint8_t> tiff = exif_tiff(orientation);
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  const size_t len = app1.size() - 2;
  app1[2] = static_cast<uint8_t>(len >> 8);
  app1[3] = static_cast<uint8_t>(len & 0xFF);
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

// PNG bytes with an eXIf chunk before the image data.
std::vector<uint8_t> png_with_orientation(const cv::Mat& img, int orientation) {
  std::vector<uint8_t> png;
  cv::imencode(".png", img, png);
  const std::vector<uint8_t> tiff = exif_tiff(orientation);
  std::vector<uint8_t> chunk = {0, 0, 0, static_cast<uint8_t>(tiff.size()), 'e', 'X', 'I', 'f'};
  chunk.insert(chunk.end(), tiff.begin(), tiff.end());
  chunk.insert(chunk.end(), {0, 0, 0, 0});  // CRC: not checked by readers of the tag
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // after the 8-byte magic and IHDR
  return png;
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST(ImageIoTest, ReadsEveryChannelCountAt8Bits) {
  struct Case {
    const char* name;
    int channels, width, height;
  };
  const Case cases[] = {{"astronaut.png", 3, 512, 512},
                        {"horse.png", 4, 400, 328},
                        {"camera.png", 1, 512, 512},
                        {"chessboard_GRAY_U16.tif", 1, 200, 200},
                        {"wood-l.webp", 3, 4096, 4096}};
  for (const Case& c : cases) {
    const cv::Mat img = load_image(test::testdata(c.name));
    EXPECT_EQ(img.depth(), CV_8U) << c.name;
    EXPECT_EQ(img.channels(), c.channels) << c.name;
    EXPECT_EQ(img.cols, c.width) << c.name;
    EXPECT_EQ(img.rows, c.height) << c.name;
  }
}

TEST(ImageIoTest, SixteenBitSamplesKeepTheTopBitsInUse) {
  struct Case {
    std::vector<uint16_t> samples;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {{0, 255, 256, 65535}, {0, 0, 1, 255}},  // full 16-bit data: high byte
      {{0, 128, 4095}, {0, 8, 255}},           // 12-bit data: shifted by 4
      {{0, 7, 255}, {0, 7, 255}},              // 8-bit data in 16-bit samples: unchanged
  };
  for (const Case& c : cases) {
    cv::Mat deep(1, static_cast<int>(c.samples.size()), CV_16UC1,
                 const_cast<uint16_t*>(c.samples.data()));
    const cv::Mat out = to_8bit(deep);
    ASSERT_EQ(out.type(), CV_8UC1);
    EXPECT_EQ(std::vector<uint8_t>(out.datastart, out.dataend), c.expected);
  }
  // The chessboard stores 0 and 255 in 16-bit samples: still black and white.
  double lo, hi;
  cv::minMaxLoc(load_image(test::testdata("chessboard_GRAY_U16.tif")), &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 255);
}

TEST(ImageIoTest, UnreadableFilesFailWithThePathAndTheReason) {
  test::TempDir tmp;
  const fs::path text_png = tmp.path() / "notes.png";
  std::ofstream(text_png) << "just some text, not a picture\n";
  const fs::path empty = tmp.path() / "empty.jpg";
  std::ofstream{empty};
  struct Case {
    std::string path, reason;  // reason: "" for any
  };
  const Case cases[] = {{test::testdata("truncated.jpg"), ""},
                        {text_png.string(), ""},
                        {(tmp.path() / "missing.jpg").string(), "No such file or directory"},
                        {tmp.path().string(), "it is a folder"},
                        {empty.string(), "the file is empty"}};
  for (const Case& c : cases) {
    try {
      load_image(c.path);
      ADD_FAILURE() << c.path << " accepted";
    } catch (const FileNotFound& e) {
      const std::string what = e.what(), prefix = "cannot read the photo " + c.path + ": ";
      EXPECT_EQ(what.rfind(prefix, 0), 0u) << what;
      if (!c.reason.empty()) {
        EXPECT_EQ(what, prefix + c.reason);
      }
      EXPECT_GT(what.size(), prefix.size()) << what;
      for (const char* internal : {"OpenCV(", "Error:", "basic_filebuf", ".cpp"}) {
        EXPECT_EQ(what.find(internal), std::string::npos) << what;
      }
    }
  }
}

// A JPEG cut short still decodes, its lower part filled in by the decoder; the
// damage is reported, not passed over.
TEST(ImageIoTest, DamagedPhotoThatStillDecodesIsReported) {
  test::TempDir tmp;
  const std::string whole = test::slurp(test::testdata("TwoWings.jpg"));
  const fs::path cut = tmp.path() / "cut.jpg";
  test::spit(cut, whole.substr(0, whole.size() * 6 / 10));
  std::string damage = "unset";
  const cv::Mat img = load_image(cut.string(), &damage);
  EXPECT_EQ(img.size(), cv::Size(2560, 1600));
  EXPECT_NE(damage.find("Premature end of JPEG file"), std::string::npos) << damage;

  load_image(test::testdata("TwoWings.jpg"), &damage);
  EXPECT_EQ(damage, "");
  load_image(test::testdata("astronaut.png"), &damage);  // its profile warning is no damage
  EXPECT_EQ(damage, "");
}

// A few bytes declaring 16000 × 16000 pixels are refused before decoding.
TEST(ImageIoTest, PhotoAboveTheSizeLimitIsRefused) {
  test::TempDir tmp;
  std::vector<uint8_t> png;
  cv::imencode(".png", cv::Mat(16, 16, CV_8UC3, cv::Scalar(1, 2, 3)), png);
  const auto set_be32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) png[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
  };
  set_be32(16, 16000);
  set_be32(20, 16000);
  const fs::path big = tmp.path() / "big.png";
  test::spit(big, std::string(png.begin(), png.end()));
  try {
    load_image(big.string());
    ADD_FAILURE() << "accepted";
  } catch (const InvalidArgument& e) {
    EXPECT_EQ(std::string(e.what()),
              "the photo " + big.string() + " is 16000\u00d716000 px, more than the " +
                  std::to_string(MAX_PHOTO_PIXELS / 1000000) + " megapixels a photo may have");
  }
  EXPECT_NO_THROW(check_photo_size("p", 4096, 4096));
  EXPECT_THROW(check_photo_size("p", MAX_PHOTO_PIXELS / 1000 + 1, 1000), InvalidArgument);
}

TEST(ImageIoTest, OrientationTagTurnsThePhotoUpright) {
  // Stored sideways: left half black, right half white. Orientation 6 means
  // "rotate 90 degrees clockwise to display", so upright the top is black.
  cv::Mat stored(40, 80, CV_8UC3, cv::Scalar(255, 255, 255));
  stored(cv::Rect(0, 0, 40, 40)).setTo(cv::Scalar(0, 0, 0));
  test::TempDir tmp;
  const fs::path jpg = tmp.path() / "rotated.jpg";
  write_file(jpg, jpeg_with_orientation(stored, 6));
  const cv::Mat img = load_image(jpg.string());
  ASSERT_EQ(img.cols, 40);
  ASSERT_EQ(img.rows, 80);
  EXPECT_LT(img.at<cv::Vec3b>(10, 20)[0], 30);
  EXPECT_GT(img.at<cv::Vec3b>(70, 20)[0], 225);

  // A PNG with alpha keeps its alpha channel when turned (orientation 8: 90 degrees
  // counter-clockwise).
  cv::Mat bgra(40, 80, CV_8UC4, cv::Scalar(0, 0, 255, 255));
  bgra(cv::Rect(0, 0, 40, 40)).setTo(cv::Scalar(0, 0, 0, 0));
  const fs::path png = tmp.path() / "rotated.png";
  write_file(png, png_with_orientation(bgra, 8));
  const cv::Mat turned = load_image(png.string());
  ASSERT_EQ(turned.channels(), 4);
  ASSERT_EQ(turned.size(), cv::Size(40, 80));
  EXPECT_EQ(turned.at<cv::Vec4b>(70, 20)[3], 0);  // transparent half now at the bottom
  EXPECT_EQ(turned.at<cv::Vec4b>(10, 20)[3], 255);
}

TEST(ImageIoTest, OrientationTable) {
  cv::Mat img = (cv::Mat_<uint8_t>(2, 3) << 1, 2, 3, 4, 5, 6);
  struct Case {
    int orientation;
    std::vector<uint8_t> expected;  // row by row
    int rows;
  };
  const Case cases[] = {{1, {1, 2, 3, 4, 5, 6}, 2}, {2, {3, 2, 1, 6, 5, 4}, 2},
                        {3, {6, 5, 4, 3, 2, 1}, 2}, {4, {4, 5, 6, 1, 2, 3}, 2},
                        {5, {1, 4, 2, 5, 3, 6}, 3}, {6, {4, 1, 5, 2, 6, 3}, 3},
                        {7, {6, 3, 5, 2, 4, 1}, 3}, {8, {3, 6, 2, 5, 1, 4}, 3}};
  for (const Case& c : cases) {
    const cv::Mat out = apply_orientation(img, c.orientation).clone();
    EXPECT_EQ(out.rows, c.rows) << c.orientation;
    EXPECT_EQ(std::vector<uint8_t>(out.datastart, out.dataend), c.expected) << c.orientation;
  }
}

TEST(ImageIoTest, CameraPhotoWithoutOrientationIsUnchanged) {
  const cv::Mat img = load_image(test::testdata("TwoWings.jpg"));
  EXPECT_EQ(img.size(), cv::Size(2560, 1600));
}

}  // namespace
}  // namespace tessaro

namespace tessaro {
namespace {

std::string read_failure(const std::string& path, const std::atomic<bool>* cancel = nullptr) {
  try {
    read_image_file(path, nullptr, cancel);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "accepted";
}

// Only a regular file of at most 1 GB is read: a device would be read until
// memory runs out, a FIFO with no writer blocks in open().
TEST(ImageIoTest, OnlyRegularFilesOfBoundedSizeAreRead) {
  test::TempDir tmp;
  const fs::path fifo = tmp.path() / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo.string()}) {
    EXPECT_EQ(read_failure(path), "cannot read the photo " + path + ": it is not a regular file");
  }
  const fs::path huge = tmp.path() / "huge.tif";
  { std::ofstream{huge}; }
  fs::resize_file(huge, (std::uintmax_t(3) << 30) + (std::uintmax_t(1) << 29));  // sparse
  EXPECT_EQ(read_failure(huge.string()),
            "cannot read the photo " + huge.string() +
                ": the file is 3.5 GB, more than the 1 GB a photo file may have");
  std::atomic<bool> cancel{true};
  EXPECT_EQ(read_failure(test::testdata("coffee.png"), &cancel), "cancelled");
}

// Formats beyond the seven are refused by their first bytes, whatever their
// name says, before any decoder sees them; a decoder's failure is told in the
// user's words.
TEST(ImageIoTest, OnlyTheSevenPhotoFormatsReachTheDecoder) {
  test::TempDir tmp;
  const std::string pad(64, '\0');
  const std::pair<const char*, std::string> others[] = {
      {"ppm.png", "P6\n2 2\n255\n" + std::string(12, '\x7f') + pad},
      {"hdr.png", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n" + pad},
      {"pfm.png", "PF\n2 2\n-1.0\n" + pad},
      {"sun.png", std::string("\x59\xa6\x6a\x95", 4) + pad},
      {"jp2.png", std::string("\0\0\0\x0cjP  \r\n\x87\n", 12) + pad},
      {"raster.png",
       "<VRTDataset rasterXSize=\"1\" rasterYSize=\"1\"><VRTRasterBand>"
       "<SourceFilename>/etc/passwd</SourceFilename></VRTRasterBand></VRTDataset>"},
  };
  for (const auto& [name, bytes] : others) {
    const fs::path p = tmp.path() / name;
    test::spit(p, bytes);
    EXPECT_EQ(read_failure(p.string()),
              "cannot read the photo " + p.string() +
                  ": only PNG, JPEG, BMP, TIFF, WebP, HEIC and AVIF images can be loaded");
  }
  // A PNG whose header is sound and whose data is not.
  std::vector<uint8_t> png;
  cv::imencode(".png", cv::Mat(16, 16, CV_8UC3, cv::Scalar(1, 2, 3)), png);
  std::string broken(png.begin(), png.begin() + 33);
  broken += std::string(200, '\x55');
  const fs::path bad = tmp.path() / "bad.png";
  test::spit(bad, broken);
  EXPECT_EQ(read_failure(bad.string()),
            "cannot read the photo " + bad.string() + ": the image data is damaged or incomplete");
  for (const char* name : {"coffee.png", "TwoWings.jpg", "wood-l.webp", "chessboard_GRAY_U16.tif"})
    EXPECT_NO_THROW(read_image_file(test::testdata(name))) << name;
}

void put_le(std::string& s, size_t at, uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) s[at + size_t(k)] = char((v >> (8 * k)) & 0xff);
}

// Headers that declare 20000 × 10000 px (200 MP) over a few bytes of data.
std::string rle_bmp_200mp() {
  std::string b(54 + 1024 + 64, '\0');
  b[0] = 'B', b[1] = 'M';
  put_le(b, 2, b.size(), 4);
  put_le(b, 10, 54 + 1024, 4);  // pixel data after the colour table
  put_le(b, 14, 40, 4);
  put_le(b, 18, 20000, 4);
  put_le(b, 22, 10000, 4);
  put_le(b, 26, 1, 2);    // planes
  put_le(b, 28, 8, 2);    // bits per pixel
  put_le(b, 30, 1, 4);    // BI_RLE8
  put_le(b, 46, 256, 4);  // colours
  return b;
}

std::string bigtiff_200mp() {
  std::string b(16 + 8 + 2 * 20 + 8 + 64, '\0');
  b[0] = 'I', b[1] = 'I';
  put_le(b, 2, 43, 2);
  put_le(b, 4, 8, 2);
  put_le(b, 8, 16, 8);  // IFD0
  put_le(b, 16, 2, 8);  // two entries
  const auto entry = [&b](size_t at, uint16_t tag, uint32_t value) {
    put_le(b, at, tag, 2);
    put_le(b, at + 2, 4, 2);  // LONG
    put_le(b, at + 4, 1, 8);
    put_le(b, at + 12, value, 4);
  };
  entry(24, 256, 20000);
  entry(44, 257, 10000);
  return b;
}

TEST(ImageIoTest, EveryFormatIsCheckedForSizeBeforeDecoding) {
  test::TempDir tmp;
  for (const auto& [name, bytes] :
       {std::pair{"rle.bmp", rle_bmp_200mp()}, std::pair{"big.tif", bigtiff_200mp()}}) {
    const fs::path p = tmp.path() / name;
    test::spit(p, bytes);
    EXPECT_EQ(read_failure(p.string()), "the photo " + p.string() +
                                            " is 20000\u00d710000 px, more than the 150 "
                                            "megapixels a photo may have");
  }
  std::vector<uint8_t> bmp;
  cv::imencode(".bmp", cv::Mat(7, 9, CV_8UC3, cv::Scalar(1, 2, 3)), bmp);
  EXPECT_EQ(declared_size(bmp), cv::Size(9, 7));
}

// 32-bit integer samples are brought to 8 bits like 16-bit ones, not taken as
// 0.0-1.0 and printed blank.
TEST(ImageIoTest, ThirtyTwoBitIntegerSamplesKeepTheirPicture) {
  cv::Mat wide(2, 3, CV_32SC1);
  const int32_t values[] = {0, 1 << 20, 2 << 20, 3 << 20, (1 << 24) - 1, 1 << 23};
  std::memcpy(wide.data, values, sizeof values);
  const cv::Mat out = to_8bit(wide);
  ASSERT_EQ(out.type(), CV_8UC1);
  EXPECT_EQ(out.at<uint8_t>(0, 0), 0);
  EXPECT_EQ(out.at<uint8_t>(1, 1), 255);
  EXPECT_EQ(out.at<uint8_t>(0, 1), 16);
  EXPECT_EQ(out.at<uint8_t>(1, 2), 128);
  cv::Mat negative(1, 2, CV_32SC1);
  negative.at<int32_t>(0, 0) = INT32_MIN;
  negative.at<int32_t>(0, 1) = INT32_MAX;
  const cv::Mat n8 = to_8bit(negative);
  EXPECT_EQ(n8.at<uint8_t>(0, 0), 0);
  EXPECT_EQ(n8.at<uint8_t>(0, 1), 255);
}

}  // namespace
}  // namespace tessaro

namespace tessaro {
namespace {

// What OpenCV's own readers make of the same bytes, brought to 8 bits.
cv::Mat opencv_reading(const std::vector<uint8_t>& bytes) {
  return to_8bit(cv::imdecode(bytes, cv::IMREAD_UNCHANGED));
}

void expect_same_pixels(const cv::Mat& a, const cv::Mat& b, const std::string& what) {
  ASSERT_EQ(a.type(), b.type()) << what;
  ASSERT_EQ(a.size(), b.size()) << what;
  EXPECT_EQ(cv::norm(a.reshape(1), b.reshape(1), cv::NORM_INF), 0.0) << what;
}

cv::Mat read_bytes_as_photo(const std::vector<uint8_t>& bytes, const std::string& ext) {
  test::TempDir tmp;
  const fs::path p = tmp.path() / ("photo" + ext);
  test::spit(p, std::string(bytes.begin(), bytes.end()));
  return read_image_file(p.string());
}

// Every format decodes through its own library to the very pixels OpenCV's
// readers gave for it: the test photos, and pictures of every channel count,
// depth and compression the writers make.
TEST(PhotoDecodingTest, SamePixelsAsOpenCvReaders) {
  for (const char* name : {"TwoWings.jpg", "astronaut.png", "camera.png", "chessboard_GRAY_U16.tif",
                           "coffee.png", "horse.png", "logo.png", "wood-l.webp"}) {
    const std::string s = test::slurp(test::testdata(name));
    const std::vector<uint8_t> bytes(s.begin(), s.end());
    expect_same_pixels(load_image(test::testdata(name)),
                       apply_orientation(opencv_reading(bytes), exif_orientation(bytes)), name);
  }
  cv::Mat bgr(37, 53, CV_8UC3);
  cv::randu(bgr, 0, 256);
  cv::GaussianBlur(bgr, bgr, cv::Size(5, 5), 0);  // a picture, not noise, for JPEG
  cv::Mat grey, bgra, deep, deep_grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
  bgra.forEach<cv::Vec4b>([](cv::Vec4b& p, const int* at) { p[3] = uint8_t(at[1] * 4); });
  bgr.convertTo(deep, CV_16U, 257);
  grey.convertTo(deep_grey, CV_16U, 16);  // 12-bit data in 16-bit samples
  struct Case {
    const char* ext;
    cv::Mat img;
    std::vector<int> params;
  };
  const Case cases[] = {
      {".jpg", bgr, {cv::IMWRITE_JPEG_QUALITY, 90}},
      {".jpg", grey, {}},
      {".jpg", bgr, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
      {".png", bgr, {}},
      {".png", grey, {}},
      {".png", bgra, {}},
      {".png", deep, {}},
      {".png", deep_grey, {}},
      {".png", grey > 128, {cv::IMWRITE_PNG_BILEVEL, 1}},
      {".webp", bgr, {cv::IMWRITE_WEBP_QUALITY, 101}},
      {".webp", bgr, {cv::IMWRITE_WEBP_QUALITY, 80}},
      {".webp", bgra, {cv::IMWRITE_WEBP_QUALITY, 101}},
      {".tif", bgr, {}},
      {".tif", grey, {}},
      {".tif", bgra, {}},
      {".tif", deep, {}},
      {".tif", deep_grey, {}},
      {".tif", bgr, {cv::IMWRITE_TIFF_COMPRESSION, 1}},
      {".bmp", bgr, {}},
      {".bmp", grey, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(cv::imencode(c.ext, c.img, bytes, c.params)) << c.ext;
    const std::string what = std::string(c.ext) + " " + std::to_string(c.img.channels()) +
                             " channels, depth " + std::to_string(c.img.depth());
    expect_same_pixels(read_bytes_as_photo(bytes, c.ext), opencv_reading(bytes), what);
  }
}

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// A BMP with a 40-byte header (108 with masks), the given pixel data after
// the colour table or masks.
std::vector<uint8_t> bmp(int w, int h, int bits, uint32_t compression,
                         const std::vector<uint8_t>& table, const std::vector<uint8_t>& pixels,
                         uint32_t header = 40) {
  const size_t data_at = 14 + header + table.size();
  std::vector<uint8_t> b(data_at, 0);
  b[0] = 'B', b[1] = 'M';
  put32(b, 10, uint32_t(data_at));
  put32(b, 14, header);
  put32(b, 18, uint32_t(w));
  put32(b, 22, uint32_t(h));
  put16(b, 26, 1);
  put16(b, 28, uint32_t(bits));
  put32(b, 30, compression);
  std::copy(table.begin(), table.end(), b.begin() + 14 + header);
  b.insert(b.end(), pixels.begin(), pixels.end());
  put32(b, 2, uint32_t(b.size()));
  return b;
}

// The BMP kinds OpenCV's writer never makes: run-length coded indices, 4-bit
// indices, 16-bit 5-6-5 pixels, 32-bit pixels with an alpha mask, rows top
// down; and run-length data that runs out or points outside the picture.
TEST(PhotoDecodingTest, BmpKindsTheWritersDoNotMake) {
  const std::vector<uint8_t> two_colours = {255, 0, 0, 0, 0, 0, 255, 0};  // blue, red (BGRx)
  // 4 x 2 RLE8, bottom row first: 3 x red then 1 x blue; end of line;
  // absolute run of 4 (blue red blue red); end of picture.
  const std::vector<uint8_t> rle = {3, 1, 1, 0, 0, 0, 0, 4, 0, 1, 0, 1, 0, 1};
  const cv::Mat rle8 = read_bytes_as_photo(bmp(4, 2, 8, 1, two_colours, rle), ".bmp");
  ASSERT_EQ(rle8.type(), CV_8UC3);
  EXPECT_EQ(rle8.at<cv::Vec3b>(1, 0), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(rle8.at<cv::Vec3b>(1, 3), cv::Vec3b(255, 0, 0));
  EXPECT_EQ(rle8.at<cv::Vec3b>(0, 1), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(rle8.at<cv::Vec3b>(0, 2), cv::Vec3b(255, 0, 0));

  // 4-bit indices into a grey table give a grey picture, one row of 3 pixels.
  const std::vector<uint8_t> greys = {0, 0, 0, 0, 128, 128, 128, 0, 255, 255, 255, 0};
  const cv::Mat four = read_bytes_as_photo(bmp(3, 1, 4, 0, greys, {0x12, 0x00, 0, 0}), ".bmp");
  ASSERT_EQ(four.type(), CV_8UC1);
  EXPECT_EQ(four.at<uint8_t>(0, 0), 128);
  EXPECT_EQ(four.at<uint8_t>(0, 1), 255);
  EXPECT_EQ(four.at<uint8_t>(0, 2), 0);

  // 16-bit 5-6-5: pure red, pure green; masks after the 40-byte header.
  std::vector<uint8_t> masks(12);
  put32(masks, 0, 0xF800), put32(masks, 4, 0x07E0), put32(masks, 8, 0x001F);
  const cv::Mat six =
      read_bytes_as_photo(bmp(2, 1, 16, 3, masks, {0x00, 0xF8, 0xE0, 0x07}), ".bmp");
  EXPECT_EQ(six.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(six.at<cv::Vec3b>(0, 1), cv::Vec3b(0, 255, 0));

  // 32-bit with an alpha mask in a 108-byte header, two rows stored top down.
  std::vector<uint8_t> v4 = bmp(1, -2, 32, 3, {}, {10, 20, 30, 40, 50, 60, 70, 80}, 108);
  put32(v4, 54, 0x00FF0000), put32(v4, 58, 0x0000FF00), put32(v4, 62, 0x000000FF);
  put32(v4, 66, 0xFF000000);
  const cv::Mat alpha = read_bytes_as_photo(v4, ".bmp");
  ASSERT_EQ(alpha.type(), CV_8UC4);
  EXPECT_EQ(alpha.at<cv::Vec4b>(0, 0), cv::Vec4b(10, 20, 30, 40));
  EXPECT_EQ(alpha.at<cv::Vec4b>(1, 0), cv::Vec4b(50, 60, 70, 80));

  // Damaged data is refused, never read past its end.
  for (const std::vector<uint8_t>& broken :
       {bmp(4, 2, 8, 1, two_colours, {3, 1, 0}),               // runs out mid-code
        bmp(4, 2, 8, 1, two_colours, {0, 9, 1}),               // literal run past the end
        bmp(4, 2, 24, 0, {}, std::vector<uint8_t>(10, 0))}) {  // rows missing
    EXPECT_THROW(read_bytes_as_photo(broken, ".bmp"), FileNotFound);
  }
  // A run that moves outside the picture only drops what falls outside.
  const cv::Mat moved =
      read_bytes_as_photo(bmp(4, 2, 8, 1, two_colours, {0, 2, 200, 200, 9, 1, 0, 1}), ".bmp");
  EXPECT_EQ(moved.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 0, 0));
}

// A file of the decoder fixtures, made by ImageMagick (fixtures/README.md).
std::string fixture(const std::string& name) {
  return (paths::executable_dir() / "fixtures" / name).string();
}

// The largest difference of any channel between two pictures of one size.
int largest_difference(const cv::Mat& a, const cv::Mat& b) {
  return static_cast<int>(cv::norm(a.reshape(1), b.reshape(1), cv::NORM_INF));
}

// 16-bit BMPs as another writer makes them: each decodes by its own masks,
// alpha included, to the original within the rounding of its bits, and the
// few bits reach the whole range (white stays 255).
TEST(PhotoDecodingTest, SixteenBitBmpsFollowTheirMasks) {
  const cv::Mat photo = load_image(fixture("photo.png"));
  const cv::Mat alpha = load_image(fixture("alpha.png"));
  ASSERT_EQ(alpha.type(), CV_8UC4);
  struct Case {
    const char* file;
    const cv::Mat* original;
    int tolerance;  // the writer truncates: one step of the channel with the fewest bits
  };
  const Case cases[] = {
      {"rgb555.bmp", &photo, 9},
      {"rgb565.bmp", &photo, 9},
      {"argb4444.bmp", &alpha, 17},
  };
  for (const Case& c : cases) {
    const cv::Mat got = load_image(fixture(c.file));
    ASSERT_EQ(got.type(), c.original->type()) << c.file;
    ASSERT_EQ(got.size(), c.original->size()) << c.file;
    EXPECT_LE(largest_difference(got, *c.original), c.tolerance) << c.file;
    const cv::Vec3b white =
        cv::Vec3b(got.ptr<uint8_t>(0)[0], got.ptr<uint8_t>(0)[1], got.ptr<uint8_t>(0)[2]);
    EXPECT_EQ(white, cv::Vec3b(255, 255, 255)) << c.file;
  }
  // One bit of alpha: the left half opaque, the right half clear.
  const cv::Mat one = load_image(fixture("argb1555.bmp"));
  ASSERT_EQ(one.type(), CV_8UC4);
  EXPECT_EQ(one.at<cv::Vec4b>(3, 2)[3], 255);
  EXPECT_EQ(one.at<cv::Vec4b>(3, 9)[3], 0);
}

// Palette and tiled TIFFs go through libtiff's own conversion; tagged with an
// orientation they come out turned by it once, as the plain ones do.
TEST(PhotoDecodingTest, TurnedPaletteAndTiledTiffsAreTurnedOnce) {
  const cv::Mat photo = load_image(fixture("photo.png"));
  for (const char* kind : {"palette", "tiled"}) {
    for (int tag : {3, 6}) {
      const std::string file = std::string(kind) + "-orient" + std::to_string(tag) + ".tif";
      const cv::Mat got = load_image(fixture(file));
      const cv::Mat upright = apply_orientation(photo, tag);
      ASSERT_EQ(got.size(), upright.size()) << file;
      ASSERT_EQ(got.type(), upright.type()) << file;
      EXPECT_EQ(largest_difference(got, upright), 0) << file;
    }
  }
}

// An uncompressed little-endian TIFF of one strip: samples per pixel of the
// given bits and sample format (1 unsigned, 2 signed, 3 floating point).
std::vector<uint8_t> deep_tiff(int w, int h, int samples, int bits, int format,
                               const std::vector<uint8_t>& pixels) {
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  const uint16_t SHORT = 3, LONG = 4;
  const int n = 10;
  const uint32_t arrays_at = 8 + 2 + 12 * n + 4;  // BitsPerSample, then SampleFormat
  const bool inline_arrays = samples == 1;
  const uint32_t pixels_at = arrays_at + (inline_arrays ? 0 : 4 * uint32_t(samples));
  const Entry entries[n] = {
      {256, LONG, 1, uint32_t(w)},
      {257, LONG, 1, uint32_t(h)},
      {258, SHORT, uint32_t(samples), inline_arrays ? uint32_t(bits) : arrays_at},
      {259, SHORT, 1, 1},
      {262, SHORT, 1, samples == 1 ? 1u : 2u},
      {273, LONG, 1, pixels_at},
      {277, SHORT, 1, uint32_t(samples)},
      {278, LONG, 1, uint32_t(h)},
      {279, LONG, 1, uint32_t(pixels.size())},
      {339, SHORT, uint32_t(samples),
       inline_arrays ? uint32_t(format) : arrays_at + 2 * uint32_t(samples)},
  };
  std::vector<uint8_t> b(pixels_at, 0);
  b[0] = b[1] = 'I';
  put16(b, 2, 42);
  put32(b, 4, 8);
  put16(b, 8, n);
  for (int i = 0; i < n; ++i) {
    const size_t at = 10 + 12 * size_t(i);
    put16(b, at, entries[i].tag);
    put16(b, at + 2, entries[i].type);
    put32(b, at + 4, entries[i].count);
    if (entries[i].type == SHORT && entries[i].count == 1)
      put16(b, at + 8, entries[i].value);
    else
      put32(b, at + 8, entries[i].value);
  }
  if (!inline_arrays) {
    for (int k = 0; k < samples; ++k) {
      put16(b, arrays_at + 2 * size_t(k), uint16_t(bits));
      put16(b, arrays_at + 2 * size_t(samples + k), uint16_t(format));
    }
  }
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

template <class T>
std::vector<uint8_t> bytes_of(const std::vector<T>& values) {
  std::vector<uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.data(), out.size());
  return out;
}

// 32-bit integer and floating-point TIFFs are read, brought to 8 bits as
// deeper samples are: a ramp of 256 greys comes back as 0-255.
TEST(PhotoDecodingTest, DeepTiffsAreScaledToEightBits) {
  std::vector<uint32_t> full_rgb, grey_u32;
  std::vector<int32_t> grey_s32;
  std::vector<float> rgb_float;
  for (uint32_t k = 0; k < 256; ++k) {
    for (uint32_t c : {k, 255 - k, k / 2}) {
      full_rgb.push_back(c << 24);  // the whole range, top bit used
      rgb_float.push_back((float(c) + 0.5f) / 255.0f);
    }
    grey_u32.push_back(k << 12);
    grey_s32.push_back(int32_t(k << 23));
  }
  struct Case {
    const char* what;
    std::vector<uint8_t> tiff;
  };
  const Case cases[] = {
      {"unsigned RGB", deep_tiff(256, 1, 3, 32, 1, bytes_of(full_rgb))},
      {"float RGB", deep_tiff(256, 1, 3, 32, 3, bytes_of(rgb_float))},
      {"unsigned grey (20 bits used)", deep_tiff(256, 1, 1, 32, 1, bytes_of(grey_u32))},
      {"signed grey", deep_tiff(256, 1, 1, 32, 2, bytes_of(grey_s32))},
  };
  for (const Case& c : cases) {
    const cv::Mat img = read_bytes_as_photo(c.tiff, ".tif");
    ASSERT_EQ(img.type(), std::string(c.what).find("grey") != std::string::npos ? CV_8UC1 : CV_8UC3)
        << c.what;
    ASSERT_EQ(img.cols, 256) << c.what;
    for (int k = 0; k < 256; ++k) {
      if (img.channels() == 1) {
        ASSERT_EQ(img.at<uint8_t>(0, k), k) << c.what;
      } else {
        ASSERT_EQ(img.at<cv::Vec3b>(0, k), cv::Vec3b(uint8_t(k / 2), uint8_t(255 - k), uint8_t(k)))
            << c.what << " " << k;
      }
    }
  }
}

// An animated WebP is refused as what it is, not as damaged data.
TEST(PhotoDecodingTest, AnimatedWebpIsRefusedAsAnAnimation) {
  std::vector<uint8_t> still;
  ASSERT_TRUE(cv::imencode(".webp", cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3)), still,
                           {cv::IMWRITE_WEBP_QUALITY, 101}));
  // Its image chunk ("VP8L" and its data), as one frame of an animation.
  const std::vector<uint8_t> frame(still.begin() + 12, still.end());
  auto chunk = [](const char* tag, std::vector<uint8_t> data) {
    std::vector<uint8_t> c(tag, tag + 4);
    c.resize(8);
    put32(c, 4, uint32_t(data.size()));
    if (data.size() % 2) data.push_back(0);
    c.insert(c.end(), data.begin(), data.end());
    return c;
  };
  std::vector<uint8_t> vp8x(10, 0), anim(6, 0), anmf(16, 0);
  vp8x[0] = 0x02;            // animation
  vp8x[4] = 3, vp8x[7] = 3;  // 4 x 4 canvas
  anmf[6] = 3, anmf[9] = 3;  // 4 x 4 frame
  anmf[12] = 100;            // 100 ms
  anmf.insert(anmf.end(), frame.begin(), frame.end());
  std::vector<uint8_t> body = {'W', 'E', 'B', 'P'};
  for (const auto& c : {chunk("VP8X", vp8x), chunk("ANIM", anim), chunk("ANMF", anmf)})
    body.insert(body.end(), c.begin(), c.end());
  std::vector<uint8_t> webp = chunk("RIFF", body);
  try {
    read_bytes_as_photo(webp, ".webp");
    ADD_FAILURE() << "read";
  } catch (const FileNotFound& e) {
    EXPECT_NE(std::string(e.what()).find("it is an animated WebP; only still pictures"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace tessaro
