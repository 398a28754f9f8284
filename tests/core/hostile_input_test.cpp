// SPDX-License-Identifier: GPL-3.0-or-later
// Files from outside that try to break the reader: each gives a clear,
// short message or a usable result, never a crash or a flood of memory.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "core/test_util.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/message_text.h"
#include "tessaro/core/palette/palette.h"
#include "tessaro/core/pipeline.h"
#include "tessaro/core/settings.h"

namespace tessaro {
namespace {

namespace fs = std::filesystem;
using test::spit;
using test::TempDir;

// The message of what f throws as E ("" when it throws nothing).
template <class E, class F>
std::string message_of(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "";
}

TEST(HostileJsonTest, LongNamesAndEchoedInputAreCutInMessages) {
  const std::string huge(1 << 20, 'x');
  TempDir tmp;
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"paint name of 1 MB", R"({"paints": [{"name": ")" + huge + R"("}]})"},
      {"string token of 1 MB cut by a control character", R"({"name": ")" + huge + "\n\"}"},
      {"number token of 1 MB", R"({"name": )" + std::string(1 << 20, '1') + "x}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spit(tmp.path() / "p.json", c.text);
    const std::string msg =
        message_of<InvalidArgument>([&] { Palette::load(tmp.path() / "p.json"); });
    ASSERT_FALSE(msg.empty());
    EXPECT_LT(msg.size(), 600u) << msg.substr(0, 200);
    EXPECT_EQ(msg.find("json.exception"), std::string::npos) << msg;
    const std::string smsg = message_of<InvalidArgument>([&] { parse_settings(c.text); });
    EXPECT_LT(smsg.size(), 600u) << smsg.substr(0, 200);
  }
  // A cut keeps whole UTF-8 characters.
  EXPECT_EQ(clip_for_message(std::string(79, 'a') + "\xC3\xA9", 80),
            std::string(79, 'a') + "\u2026");
  EXPECT_EQ(clip_for_message("short"), "short");
}

// Names from the file system reach the terminal as readable text: bytes that
// are not UTF-8, and control characters, are shown as escapes.
TEST(HostileTextTest, TerminalTextEscapesBytesThatAreNotUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xC3\xA9 \xF0\x9F\x93\x81.png", "caf\xC3\xA9 \xF0\x9F\x93\x81.png"},
      {"bad\xE9.png", "bad\\xe9.png"},
      {"cut\xE2\x82", "cut\\xe2\\x82"},
      {"over\xC0\xAFlong", "over\\xc0\\xaflong"},
      {"esc\x1B[2Jx\tok", "esc\\x1b[2Jx\tok"},
      {"c1\xC2\x9B"
       "31m",
       "c1\\xc2\\x9b31m"},
      {"surrogate\xED\xA0\x80", "surrogate\\xed\\xa0\\x80"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(escape_for_terminal(in), out) << out;
}

TEST(HostileJsonTest, DeepNestingIsRefusedOrReadWithoutOverflow) {
  const int depth = 200000;
  const std::string nested = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_THROW(Palette::from_dict(nlohmann::json::parse(nested)), InvalidArgument);
  EXPECT_THROW(parse_settings(nested), InvalidArgument);
  const std::string in_settings =
      R"({"color": {"palette": )" + std::string(depth, '[') + std::string(depth, ']') + "}}";
  EXPECT_THROW(parse_settings(in_settings), InvalidArgument);
}

// A palette is read only from a regular file of at most 8 MB and may hold at
// most 10,000 paints: a huge file, a device or a FIFO would stall every run,
// and the mix search grows with the square of the paints.
TEST(HostileJsonTest, PalettesBeyondTheLimitsAreRefusedClearly) {
  TempDir tmp;
  std::string text = R"({"name": "Big", "paints": [)";
  const std::string paint = R"({"name": "P", "rgb": [10, 20, 30]},)";
  for (int k = 0; k < 10001; ++k) text += paint;
  text.back() = ']';
  text += "}";
  spit(tmp.path() / "many.json", text);
  EXPECT_EQ(message_of<InvalidArgument>([&] { Palette::load(tmp.path() / "many.json"); }),
            "palette file: 10001 paints, more than the 10000 a palette may have");
  const fs::path huge = tmp.path() / "huge.json";
  spit(huge, "{}");
  fs::resize_file(huge, 108u << 20);
  EXPECT_EQ(message_of<InvalidArgument>([&] { Palette::load(huge); }),
            "huge.json: a palette file of at most 8 MB is read; this one is 113246208 bytes");
  const fs::path fifo = tmp.path() / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& p : {fs::path("/dev/zero"), fifo}) {
    EXPECT_EQ(message_of<FileNotFound>([&] { Palette::load(p); }),
              "cannot read " + p.string() + ": not a regular file");
  }
}

TEST(HostileImageTest, TinyEmptyAndDeepImages) {
  TempDir tmp;
  // A 1 x 1 photo goes through the whole line-art step.
  cv::imwrite((tmp.path() / "one.png").string(), cv::Mat(1, 1, CV_8UC3, cv::Scalar(10, 20, 30)));
  const cv::Mat one = load_image((tmp.path() / "one.png").string());
  EXPECT_EQ(one.size(), cv::Size(1, 1));
  for (const char* mode : controls::MODE_CHOICES) {
    PipelineParams p;
    p.mode = mode;
    p.print_height_mm = 600.0;
    if (p.mode == "drawing") {
      // One pixel has no edges to draw: said so, not traced blank.
      EXPECT_EQ(message_of<InvalidArgument>([&] { preprocess(one, p); }),
                "no lines found: try more detail");
      continue;
    }
    EXPECT_EQ(preprocess(one, p).size(), cv::Size(1, 1)) << mode;
    EXPECT_NE(vectorize(preprocess(one, p), p).find("<svg"), std::string::npos) << mode;
  }
  // A 0-byte file is refused naming the file.
  spit(tmp.path() / "empty.png", "");
  EXPECT_NE(message_of<FileNotFound>([&] {
              load_image((tmp.path() / "empty.png").string());
            }).find("empty.png"),
            std::string::npos);
  // 16-bit samples come out as 8 bits.
  const cv::Mat deep = load_image(test::testdata("chessboard_GRAY_U16.tif"));
  EXPECT_EQ(deep.depth(), CV_8U);
  EXPECT_EQ(deep.size(), cv::Size(200, 200));
}

// A real, valid grey PNG of width x height pixels, all black, built row by row
// so that making it takes no more memory than its compressed bytes.
std::string black_png(uint32_t width, uint32_t height) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  const auto be32 = [](std::string& s, uint32_t v) {
    for (int k = 3; k >= 0; --k) s.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
  };
  const auto chunk = [&](const char* type, const std::string& data) {
    be32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    be32(out, static_cast<uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  std::string ihdr;
  be32(ihdr, width);
  be32(ihdr, height);
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
  chunk("IHDR", ihdr);
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<Bytef> row(width + 1, 0), buf(1 << 16);
  std::string idat;
  for (uint32_t y = 0; y <= height; ++y) {
    z.next_in = row.data();
    z.avail_in = y < height ? uInt(row.size()) : 0;
    const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = buf.data();
      z.avail_out = uInt(buf.size());
      deflate(&z, flush);
      idat.append(reinterpret_cast<char*>(buf.data()), buf.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk("IDAT", idat);
  chunk("IEND", "");
  return out;
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Photos too large to work on are refused from their header, whether the
// header lies (100000 x 100000 in a few bytes) or the file really holds
// 16000 x 16000 pixels (256 megapixels, 768 MB once decoded): no decoding, no
// flood of memory.
TEST(HostileImageTest, GiantPhotosAreRefusedBeforeDecoding) {
  TempDir tmp;
  std::string liar = black_png(16, 16);
  for (int at : {16, 20}) liar.replace(size_t(at), 4, std::string("\x00\x01\x86\xa0", 4));
  spit(tmp.path() / "liar.png", liar);
  spit(tmp.path() / "giant.png", black_png(16000, 16000));
  const long before = peak_rss_kib();
  for (const auto& [name, size] :
       {std::pair{"liar.png", "100000\u00d7100000"}, std::pair{"giant.png", "16000\u00d716000"}}) {
    const std::string path = (tmp.path() / name).string();
    EXPECT_EQ(message_of<InvalidArgument>([&] { load_image(path); }),
              "the photo " + path + " is " + size + " px, more than the " +
                  std::to_string(MAX_PHOTO_PIXELS / 1000000) + " megapixels a photo may have");
  }
  EXPECT_LT(peak_rss_kib() - before, 64 * 1024);
}

// A photo the user may not read names the system's reason. Run as root (as CI
// is), permission bits do not stop a read, so a child gives up root first.
TEST(HostileImageTest, PhotoWithoutReadPermissionNamesTheReason) {
  TempDir tmp;
  const fs::path photo = tmp.path() / "private.png";
  cv::imwrite(photo.string(), cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3)));
  fs::permissions(photo, fs::perms::none);
  fs::permissions(tmp.path(), fs::perms::all);  // the folder itself may be entered
  const std::string expected = "cannot read the photo " + photo.string() + ": Permission denied";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    ::_exit(message_of<FileNotFound>([&] { load_image(photo.string()); }) == expected ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "expected: " << expected;
}

}  // namespace
}  // namespace tessaro
