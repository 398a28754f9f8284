// Files from outside that try to break the reader: each gives a clear,
// short message or a usable result, never a crash or a flood of memory.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <string>

#include "core/test_util.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/message_text.h"
#include "tessaro/core/palette/palette.h"
#include "tessaro/core/pipeline.h"
#include "tessaro/core/settings.h"

namespace tessaro {
namespace {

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

TEST(HostileJsonTest, DeepNestingIsRefusedOrReadWithoutOverflow) {
  const int depth = 200000;
  const std::string nested = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_THROW(Palette::from_dict(nlohmann::json::parse(nested)), InvalidArgument);
  EXPECT_THROW(parse_settings(nested), InvalidArgument);
  const std::string in_settings =
      R"({"color": {"palette": )" + std::string(depth, '[') + std::string(depth, ']') + "}}";
  EXPECT_THROW(parse_settings(in_settings), InvalidArgument);
}

TEST(HostileJsonTest, PaletteOf50MegabytesLoads) {
  std::string text = R"({"name": "Big", "paints": [)";
  const std::string paint =
      R"({"name": "Paint with a long name for the size", "rgb": [10, 20, 30]},)";
  while (text.size() < 50u << 20) text += paint;
  text.back() = ']';
  text += "}";
  TempDir tmp;
  spit(tmp.path() / "big.json", text);
  const Palette p = Palette::load(tmp.path() / "big.json");
  EXPECT_GT(p.paints.size(), 500000u);
  EXPECT_EQ(p.name, "Big");
}

TEST(HostileImageTest, TinyEmptyAndDeepImages) {
  TempDir tmp;
  // A 1 x 1 photo goes through the whole line-art step.
  cv::imwrite((tmp.path() / "one.png").string(), cv::Mat(1, 1, CV_8UC3, cv::Scalar(10, 20, 30)));
  const cv::Mat one = load_image((tmp.path() / "one.png").string());
  EXPECT_EQ(one.size(), cv::Size(1, 1));
  PipelineParams p;
  EXPECT_EQ(preprocess(one, p).size(), cv::Size(1, 1));
  EXPECT_NE(vectorize(preprocess(one, p), p).find("<svg"), std::string::npos);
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

}  // namespace
}  // namespace tessaro
