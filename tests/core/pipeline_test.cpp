// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "tessaro/core/errors.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/paths.h"
#include "tessaro/core/render.h"
#include "test_util.h"

namespace tessaro {
namespace {

namespace fs = std::filesystem;

PipelineParams outline_params(int threshold, int blur = 0) {
  PipelineParams p;
  p.mode = "outline";
  p.threshold = threshold;
  p.auto_threshold = false;
  p.blur = blur;
  return p;
}

// Column x holds grey x in all 16 rows, so each grey level covers exactly 16 pixels and a mask
// column can be read as a grey value.
cv::Mat grey_ramp() {
  cv::Mat img(16, 256, CV_8UC1);
  for (int y = 0; y < img.rows; ++y)
    for (int x = 0; x < img.cols; ++x) img.at<uint8_t>(y, x) = static_cast<uint8_t>(x);
  return img;
}

TEST(PreprocessTest, ThresholdExtremes) {
  const cv::Mat ramp = grey_ramp();
  // A pixel is ink when its grey is at or below the threshold, so 255 takes in all 4096 pixels.
  EXPECT_EQ(cv::countNonZero(preprocess(ramp, outline_params(255))), ramp.rows * ramp.cols);
  // Threshold 0: only grey 0 is ink.
  const cv::Mat mask0 = preprocess(ramp, outline_params(0));
  EXPECT_EQ(cv::countNonZero(mask0), ramp.rows);
  EXPECT_EQ(mask0.at<uint8_t>(0, 0), 255);
  EXPECT_EQ(mask0.at<uint8_t>(0, 1), 0);
  // Invert: the light side is ink.
  PipelineParams inv = outline_params(127);
  inv.invert = true;
  const cv::Mat mask_inv = preprocess(ramp, inv);
  // Invert keeps the cut in the same place: grey 127 still belongs to the dark side, which is now
  // paper, and 128 is the first ink.
  EXPECT_EQ(mask_inv.at<uint8_t>(0, 127), 0);
  EXPECT_EQ(mask_inv.at<uint8_t>(0, 128), 255);
}

TEST(PreprocessTest, NegativeThresholdUsesOtsu) {
  cv::Mat img(20, 20, CV_8UC1, cv::Scalar(40));
  // The light half is columns 0 to 9. Mat::at takes the row first, so (5, 15) below lies in the
  // dark half.
  img(cv::Rect(0, 0, 10, 20)).setTo(200);
  const cv::Mat mask = preprocess(img, outline_params(-1));
  EXPECT_EQ(mask.at<uint8_t>(5, 15), 255);  // dark half is ink
  EXPECT_EQ(mask.at<uint8_t>(5, 2), 0);
}

TEST(PreprocessTest, AutoThresholdUsesOtsuAndSaysWhichLevel) {
  // Greys 90 and 160: Otsu cuts at 90, where 128 would too; at 30 nothing is ink.
  cv::Mat img(20, 20, CV_8UC1, cv::Scalar(90));
  img(cv::Rect(0, 0, 10, 20)).setTo(160);
  PipelineParams p = outline_params(30);
  p.auto_threshold = true;
  int level = 0;
  const cv::Mat mask = preprocess(img, p, &level);
  EXPECT_EQ(level, 90);
  // Comparing two masks gives 255 wherever they differ, so a count of zero means they are
  // identical. The flag and a negative threshold must choose the same cut.
  EXPECT_EQ(cv::countNonZero(mask != preprocess(img, outline_params(-1))), 0);
  EXPECT_EQ(mask.at<uint8_t>(5, 15), 255);
  p.auto_threshold = false;
  preprocess(img, p, &level);
  EXPECT_EQ(level, 30);
  // level still holds 30 from the call before, so -1 shows that edges mode writes to it rather
  // than leaving it alone.
  p.mode = "edges";
  preprocess(img, p, &level);
  EXPECT_EQ(level, -1);  // no silhouette, no level
}

TEST(PreprocessTest, TransparentPixelsArePaper) {
  cv::Mat img(10, 10, CV_8UC4, cv::Scalar(0, 0, 0, 0));  // black but fully transparent
  // Both halves have the same black colour and differ only in alpha. If alpha were ignored, the
  // right half would be ink as well.
  img(cv::Rect(0, 0, 5, 10)).setTo(cv::Scalar(0, 0, 0, 255));
  const cv::Mat mask = preprocess(img, outline_params(128));
  EXPECT_EQ(cv::countNonZero(mask(cv::Rect(5, 0, 5, 10))), 0);
  EXPECT_EQ(cv::countNonZero(mask(cv::Rect(0, 0, 5, 10))), 50);
}

TEST(PreprocessTest, BlurDiameterFollowsStrength) {
  const cv::Mat img = load_image(test::testdata("camera.png"));
  // The filter diameter is 2 * blur + 1, so 1 gives 3 and 10 gives 21. The expected mask is
  // smoothed first and cut afterwards; the other order would give different edges.
  for (auto [blur, d] : {std::pair{1, 3}, std::pair{10, 21}}) {
    cv::Mat smoothed, expected;
    cv::bilateralFilter(img, smoothed, d, 50, 50);
    cv::threshold(smoothed, expected, 100, 255, cv::THRESH_BINARY_INV);
    const cv::Mat mask = preprocess(img, outline_params(100, blur));
    EXPECT_EQ(cv::countNonZero(mask != expected), 0) << "blur " << blur;
  }
}

// Settings of one mode must not leak into another: edges ignores the threshold and invert, outline
// ignores the Canny and dilation settings, and combined is the union of both masks.
TEST(PreprocessTest, ModesAndTheirParameters) {
  const cv::Mat img = load_image(test::testdata("astronaut.png"));
  PipelineParams edges;
  edges.mode = "edges";
  PipelineParams edges_other = edges;
  edges_other.threshold = 3;
  edges_other.invert = true;
  EXPECT_EQ(cv::countNonZero(preprocess(img, edges) != preprocess(img, edges_other)), 0);

  PipelineParams outline = outline_params(128, 3);
  PipelineParams outline_other = outline;
  outline_other.canny_low = 1;
  outline_other.edge_dilate = 5;
  const cv::Mat silhouette = preprocess(img, outline);
  EXPECT_EQ(cv::countNonZero(silhouette != preprocess(img, outline_other)), 0);

  PipelineParams combined = outline;
  combined.mode = "combined";
  cv::Mat expected;
  // The edges mask is made from a copy of the outline settings, so both halves share the blur of 3
  // that the combined run uses.
  cv::bitwise_or(silhouette,
                 preprocess(img,
                            [&] {
                              auto e = outline;
                              e.mode = "edges";
                              return e;
                            }()),
                 expected);
  EXPECT_EQ(cv::countNonZero(preprocess(img, combined) != expected), 0);

  PipelineParams bad;
  bad.mode = "sketch";
  try {
    preprocess(img, bad);
    FAIL() << "unknown mode accepted";
  } catch (const InvalidArgument& e) {
    EXPECT_STREQ(e.what(), "unknown mode: sketch");
  }
}

TEST(VectorizeTest, PotraceArguments) {
  // Zero is a real setting for all three values, so each must still be passed on and not dropped
  // as if unset.
  PipelineParams p;
  p.turdsize = 0;
  p.alphamax = 0.0;
  p.opttolerance = 0.0;
  EXPECT_EQ(potrace_arguments(p, "o.svg", "i.pbm"),
            (std::vector<std::string>{"-s", "-t", "0", "-a", "0.0", "-O", "0.0", "-o", "o.svg",
                                      "i.pbm"}));
  // Whole numbers keep one decimal, so 2.0 is written as 2.0 and not 2, while other values get no
  // padding or rounding noise.
  const std::pair<double, const char*> decimals[] = {
      {1.0, "1.0"}, {1.34, "1.34"}, {0.2, "0.2"}, {0.05, "0.05"}, {2.0, "2.0"}};
  for (auto [v, text] : decimals) EXPECT_EQ(format_decimal(v), text);
}

TEST(VectorizeTest, TracedSquareRendersBackInPlace) {
  cv::Mat mask(60, 80, CV_8UC1, cv::Scalar(0));
  // The square covers columns 20 to 49 and rows 10 to 39. Rendering at the mask's own 80 x 60 size
  // lets the same pixel positions be used on both sides.
  mask(cv::Rect(20, 10, 30, 30)).setTo(255);
  const std::string svg = vectorize(mask, PipelineParams{});
  ASSERT_NE(svg.find("<svg"), std::string::npos);
  const cv::Mat rgba = render_svg_to_rgba(svg, 80, 60);
  EXPECT_LT(rgba.at<cv::Vec4b>(25, 35)[0], 10);  // inside: ink
  EXPECT_EQ(rgba.at<cv::Vec4b>(5, 5)[0], 255);   // outside: paper
  EXPECT_EQ(rgba.at<cv::Vec4b>(50, 70)[0], 255);
}

TEST(VectorizeTest, MissingPotraceFailsAndCleansUp) {
  test::TempDir tmp;
  // Temporary files now land in a folder this test owns, so anything left behind shows up when it
  // is checked for being empty.
  test::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  paths::set_potrace_override((tmp.path() / "no-such-potrace").string());
  cv::Mat mask(8, 8, CV_8UC1, cv::Scalar(255));
  EXPECT_THROW(vectorize(mask, PipelineParams{}), FileNotFound);
  // Reset before the second trace below, which needs the real potrace.
  paths::set_potrace_override("");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
  // A successful trace leaves nothing behind either.
  vectorize(mask, PipelineParams{});
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// A stand-in for potrace: a shell script in dir.
std::string fake_potrace(const fs::path& dir, const std::string& body) {
  fs::create_directories(dir);
  const fs::path script = dir / "fake-potrace";
  test::spit(script, "#!/bin/sh\n" + body + "\n");
  fs::permissions(script, fs::perms::owner_all);
  return script.string();
}

TEST(VectorizeTest, FailingPotraceNamesTheCommandAndItsReason) {
  test::TempDir tmp;
  struct Case {
    std::string program, expected;
  };
  const std::string talking = fake_potrace(tmp.path(), "echo 'potrace: out of memory' >&2\nexit 3");
  const std::string crashing = fake_potrace(tmp.path() / "crash", "kill -SEGV $$");
  // Megabytes on standard error: only the last words are kept.
  const std::string loud = fake_potrace(
      tmp.path() / "loud",
      "head -c 5000000 /dev/zero | tr '\\0' x >&2\necho ' potrace: the reason' >&2\nexit 2");
  const Case cases[] = {{"/bin/false", " exited with status 1"},
                        {talking, " exited with status 3: potrace: out of memory"},
                        {crashing, " crashed (Segmentation fault, signal 11)"},
                        {loud, "xxxx potrace: the reason"}};
  cv::Mat mask(8, 8, CV_8UC1, cv::Scalar(0));
  for (const Case& c : cases) {
    paths::set_potrace_override(c.program);
    try {
      vectorize(mask, PipelineParams{});
      ADD_FAILURE() << "failure reported as success";
    } catch (const ToolFailed& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(c.program + " -s -t 4", 0), 0u) << what;
      EXPECT_EQ(what.substr(what.size() - c.expected.size()), c.expected) << what;
      EXPECT_LT(what.size(), 1000u);
    }
  }
  paths::set_potrace_override("");
}

// potrace that ends well but leaves no file: said so, without the temporary
// file's name.
TEST(VectorizeTest, MissingOrCutOutlinesAreSaid) {
  test::TempDir tmp;
  const std::pair<std::string, std::string> cases[] = {
      {fake_potrace(tmp.path(), "exit 0"), " ended without writing its outlines"},
  };
  for (const auto& [program, expected] : cases) {
    paths::set_potrace_override(program);
    try {
      vectorize(cv::Mat(8, 8, CV_8UC1, cv::Scalar(0)), PipelineParams{});
      ADD_FAILURE() << "failure reported as success";
    } catch (const ToolFailed& e) {
      EXPECT_EQ(std::string(e.what()), program + expected);
    }
  }
  paths::set_potrace_override("");
}

TEST(VectorizeTest, CancelEndsATraceInProgressAndCleansUp) {
  // Two folders, because the script in tmp would make the final check for an empty work folder
  // fail.
  test::TempDir tmp, work;
  test::ScopedEnv tmpdir("TMPDIR", work.path().string());
  // With exec, sleep takes over the shell's process, so ending that process ends the sleep too and
  // leaves no child running on.
  paths::set_potrace_override(fake_potrace(tmp.path(), "exec sleep 30"));
  std::atomic<bool> cancel{false};
  std::thread stopper([&] {
    // The delay gives vectorize time to start the program, so that the flag is raised during the
    // trace and not before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel.store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(vectorize(cv::Mat(8, 8, CV_8UC1, cv::Scalar(0)), PipelineParams{}, &cancel),
               Cancelled);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The thread must be joined before it and the flag it refers to go out of scope; destroying a
  // thread that is still joinable ends the whole program.
  stopper.join();
  paths::set_potrace_override("");
  EXPECT_LT(seconds, 10.0);  // far from the 30 s the program would take
  EXPECT_TRUE(fs::is_empty(work.path()));
}

// Whatever the input format, including the 16-bit TIFF, the mask must come out as one 8-bit
// channel at the photo's own size. The closing tag shows that the SVG text was not cut off.
TEST(ProcessTest, RealPhotosOfEveryChannelCount) {
  for (const char* name : {"astronaut.png", "horse.png", "camera.png", "chessboard_GRAY_U16.tif"}) {
    const cv::Mat img = load_image(test::testdata(name));
    auto [mask, svg] = process(img, PipelineParams{});
    EXPECT_EQ(mask.size(), img.size()) << name;
    EXPECT_EQ(mask.type(), CV_8UC1) << name;
    EXPECT_NE(svg.find("</svg>"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace tessaro
