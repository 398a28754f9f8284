// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/heif_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "photo_tools.h"
#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/pipeline.h"
#include "test_util.h"

#include <libheif/heif.h>

namespace tessaro {
namespace {

namespace fs = std::filesystem;

std::string read_failure(const std::string& path) {
  try {
    read_image_file(path);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "accepted";
}

// HEIC and AVIF of a test photo, made at high quality by libheif's and
// libavif's own encoders, with 8 and with 10 bits per sample.
struct Encoded {
  test::TempDir dir;
  fs::path heic, avif, deep_heic, deep_avif;
  explicit Encoded(const std::string& photo) {
    heic = dir.path() / "photo.heic";
    avif = dir.path() / "photo.avif";
    deep_heic = dir.path() / "deep.heic";
    deep_avif = dir.path() / "deep.avif";
    EXPECT_TRUE(test::run_tool("heif-enc -q 95 " + photo + " -o " + heic.string()))
        << "heif-enc (libheif-examples) is needed";
    EXPECT_TRUE(test::run_tool("avifenc -s 8 --min 0 --max 8 " + photo + " " + avif.string()))
        << "avifenc (libavif-bin) is needed";
    // heif-enc makes 10 bits of 16-bit input only.
    cv::Mat wide;
    cv::imread(photo, cv::IMREAD_UNCHANGED).convertTo(wide, CV_16U, 257);
    const fs::path png16 = dir.path() / "photo16.png";
    EXPECT_TRUE(cv::imwrite(png16.string(), wide));
    EXPECT_TRUE(
        test::run_tool("heif-enc -q 95 -b 10 " + png16.string() + " -o " + deep_heic.string()));
    EXPECT_TRUE(
        test::run_tool("avifenc -s 8 --min 0 --max 8 -d 10 " + photo + " " + deep_avif.string()));
  }
};

// The same photo as PNG, HEIC and AVIF (8 and 10 bits) gives the same
// guide: size, alpha, outlines, and for the colour photo its places painted
// in tints within ΔE 3 and about as many numbered regions. (Six tints: with
// eight, k-means itself settles on other tints for this photo a level apart,
// whatever its format.)
TEST(HeifDecoderTest, SameGuideAsThePng) {
  struct Case {
    const char* name;
    int n_colors;  // 0: a silhouette, whose tints are its edges' greys
  };
  for (const Case& c : {Case{"coffee.png", 6}, Case{"horse.png", 0}}) {
    const std::string png = test::testdata(c.name);
    const Encoded enc(png);
    const cv::Mat ref = load_image(png);
    PipelineParams line;
    line.mode = "outline";
    const cv::Mat ref_mask = preprocess(ref, line);
    ColorRunParams colour;
    colour.n_colors = std::max(2, c.n_colors);
    colour.print_height_mm = 600.0;  // regions as a 60 cm guide keeps them
    const ColorResult ref_tints = run_color(ref, colour, builtin_generic());
    for (const fs::path& p : {enc.heic, enc.avif, enc.deep_heic, enc.deep_avif}) {
      const std::string what = std::string(c.name) + " as " + p.filename().string();
      std::string damage = "unset", colour_warning = "unset";
      const cv::Mat img = load_image(p.string(), &damage, nullptr, &colour_warning);
      EXPECT_EQ(damage, "") << what;
      EXPECT_EQ(colour_warning, "") << what;
      ASSERT_EQ(img.size(), ref.size()) << what;
      ASSERT_EQ(img.channels(), ref.channels()) << what;
      cv::Mat differ;
      cv::compare(preprocess(img, line), ref_mask, differ, cv::CMP_NE);
      EXPECT_LT(cv::countNonZero(differ), int(ref_mask.total() / 50)) << what;
      if (c.n_colors == 0) continue;
      EXPECT_LE(test::tint_distance(img, ref, c.n_colors), 3.0f) << what;
      const ColorResult tints = run_color(img, colour, builtin_generic());
      EXPECT_NEAR(double(tints.regions.size()), double(ref_tints.regions.size()),
                  std::max(2.0, 0.2 * double(ref_tints.regions.size())))
          << what;
    }
  }
}

// Stored sideways: left half black, right half white, as RGB for libheif.
cv::Mat sideways() {
  cv::Mat rgb(40, 80, CV_8UC3, cv::Scalar(255, 255, 255));
  rgb(cv::Rect(0, 0, 40, 40)).setTo(cv::Scalar(0, 0, 0));
  return rgb;
}

// A HEIC through libheif's encoder, turned by irot/imir as orientation says
// and, when exif_orientation > 0, with an EXIF block saying that too.
std::vector<uint8_t> heic(const cv::Mat& rgb, heif_orientation orientation, int exif_orientation) {
  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  EXPECT_EQ(heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code,
            heif_error_Ok);
  heif_encoder_set_lossy_quality(encoder, 95);
  heif_image* image = nullptr;
  heif_image_create(rgb.cols, rgb.rows, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, rgb.cols, rgb.rows, 8);
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < rgb.rows; ++y) std::memcpy(plane + y * stride, rgb.ptr(y), rgb.cols * 3);
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = orientation;
  heif_image_handle* handle = nullptr;
  EXPECT_EQ(heif_context_encode_image(ctx, image, encoder, options, &handle).code, heif_error_Ok);
  if (exif_orientation > 0) {
    const uint8_t tiff[] = {'M',  'M',  0, 42, 0, 0, 0, 8, 0, 1,
                            0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, uint8_t(exif_orientation),
                            0,    0,    0, 0,  0, 0};
    heif_context_add_exif_metadata(ctx, handle, tiff, int(sizeof tiff));
  }
  std::vector<uint8_t> bytes;
  heif_writer writer{1, [](heif_context*, const void* data, size_t size, void* out) {
                       auto* b = static_cast<std::vector<uint8_t>*>(out);
                       b->insert(b->end(), static_cast<const uint8_t*>(data),
                                 static_cast<const uint8_t*>(data) + size);
                       return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                     }};
  heif_context_write(ctx, &writer, &bytes);
  heif_image_handle_release(handle);
  heif_encoding_options_free(options);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(ctx);
  return bytes;
}

cv::Mat read_bytes(const std::vector<uint8_t>& bytes, const std::string& name) {
  test::TempDir tmp;
  const fs::path p = tmp.path() / name;
  test::spit(p, std::string(bytes.begin(), bytes.end()));
  return read_image_file(p.string());
}

// A picture turned by the file (irot), by its EXIF orientation alone, or by
// both saying the same, comes out upright: turned once.
TEST(HeifDecoderTest, TurnedPhotoIsUpright) {
  struct Case {
    const char* what;
    heif_orientation irot;
    int exif;
  };
  const Case cases[] = {{"irot", heif_orientation_rotate_90_cw, 0},
                        {"EXIF only", heif_orientation_normal, 6},
                        {"irot and EXIF", heif_orientation_rotate_90_cw, 6}};
  for (const Case& c : cases) {
    const cv::Mat img = read_bytes(heic(sideways(), c.irot, c.exif), "turned.heic");
    ASSERT_EQ(img.size(), cv::Size(40, 80)) << c.what;
    EXPECT_LT(img.at<cv::Vec3b>(10, 20)[0], 30) << c.what;  // black on top
    EXPECT_GT(img.at<cv::Vec3b>(70, 20)[0], 225) << c.what;
  }
  // avifenc's rotation: 90 degrees anticlockwise (irot 1) puts the left half
  // at the bottom.
  test::TempDir tmp;
  const fs::path png = tmp.path() / "sideways.png", avif = tmp.path() / "turned.avif";
  cv::Mat bgr;
  cv::cvtColor(sideways(), bgr, cv::COLOR_RGB2BGR);
  ASSERT_TRUE(cv::imwrite(png.string(), bgr));
  ASSERT_TRUE(test::run_tool("avifenc -s 8 --irot 1 " + png.string() + " " + avif.string()));
  const cv::Mat img = load_image(avif.string());
  ASSERT_EQ(img.size(), cv::Size(40, 80));
  EXPECT_GT(img.at<cv::Vec3b>(10, 20)[0], 225);
  EXPECT_LT(img.at<cv::Vec3b>(70, 20)[0], 30);
}

// The header's size is checked before decoding; a file cut short, or one
// that only claims to be HEIF, is refused in the user's words.
TEST(HeifDecoderTest, BadFilesAreRefusedClearly) {
  const Encoded enc(test::testdata("coffee.png"));
  for (const fs::path& p : {enc.heic, enc.avif}) {
    const std::string whole = test::slurp(p);
    const std::string ext = p.extension().string();

    // 20000 × 10000 px in the picture's 'ispe' box, over the few bytes of a
    // 600 × 400 picture.
    std::string big = whole;
    const size_t ispe = big.find("ispe");
    ASSERT_NE(ispe, std::string::npos);
    for (int k = 0; k < 4; ++k) {
      big[ispe + 8 + size_t(k)] = char(uint32_t(20000) >> (24 - 8 * k));
      big[ispe + 12 + size_t(k)] = char(uint32_t(10000) >> (24 - 8 * k));
    }
    const fs::path big_path = enc.dir.path() / ("big" + ext);
    test::spit(big_path, big);
    EXPECT_EQ(read_failure(big_path.string()),
              "the photo " + big_path.string() +
                  " is 20000\u00d710000 px, more than the 150 megapixels a photo may have");

    for (const size_t size : {whole.size() * 6 / 10, size_t(200)}) {
      const fs::path cut = enc.dir.path() / ("cut" + ext);
      test::spit(cut, whole.substr(0, size));
      EXPECT_EQ(read_failure(cut.string()), "cannot read the photo " + cut.string() +
                                                ": the image data is damaged or incomplete");
    }
  }
  test::TempDir tmp;
  const fs::path fake = tmp.path() / "fake.heic";
  test::spit(fake, std::string("\0\0\0\x18"
                               "ftypheic\0\0\0\0mif1heic",
                               24) +
                       std::string(300, '\x42'));
  EXPECT_EQ(read_failure(fake.string()),
            "cannot read the photo " + fake.string() + ": the image data is damaged or incomplete");
  std::atomic<bool> cancel{true};
  const std::string s = test::slurp(enc.heic);
  EXPECT_THROW(decoding::decode_heif(std::vector<uint8_t>(s.begin(), s.end()), nullptr, &cancel),
               Cancelled);
}

// Of a file holding several pictures, the primary one is read: the first
// heif-enc was given.
TEST(HeifDecoderTest, PrimaryPictureOfSeveral) {
  test::TempDir tmp;
  const fs::path both = tmp.path() / "both.heic";
  ASSERT_TRUE(test::run_tool("heif-enc -q 80 " + test::testdata("horse.png") + " " +
                             test::testdata("coffee.png") + " -o " + both.string()));
  const cv::Mat img = load_image(both.string());
  EXPECT_EQ(img.size(), cv::Size(400, 328));
  EXPECT_EQ(img.channels(), 4);
}

// Leading bytes: HEIC, AVIF and the generic brand among the compatible ones;
// other ISO media files (an MP4 video) are not photos.
TEST(HeifDecoderTest, RecognisedByTheirBrands) {
  const auto ftyp = [](const std::string& major, const std::string& compatible) {
    std::string box = std::string(4, '\0') + "ftyp" + major + std::string(4, '\0') + compatible;
    box[3] = char(box.size());
    box += std::string(64, '\0');
    return std::vector<uint8_t>(box.begin(), box.end());
  };
  EXPECT_EQ(photo_format(ftyp("heic", "mif1heic")), PhotoFormat::heif);
  EXPECT_EQ(photo_format(ftyp("avif", "avifmif1miafMA1A")), PhotoFormat::heif);
  EXPECT_EQ(photo_format(ftyp("mif1", "mif1")), PhotoFormat::heif);
  EXPECT_EQ(photo_format(ftyp("isom", "isomiso2avc1mp41")), std::nullopt);
  EXPECT_EQ(photo_format(ftyp("qt  ", "qt  ")), std::nullopt);
}

}  // namespace
}  // namespace tessaro
