// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a 12-megapixel photo (4000 × 3000 px of the wood test photo) as a
// camera JPEG, a phone's HEIC and AVIF, and a JPEG in Adobe RGB with its
// profile, as the window and tessaro-cli read it: bytes, decoding, 8 bits,
// colours to sRGB.
#include <opencv2/imgcodecs.hpp>

#include "bench_util.h"
#include "tessaro/core/image_io.h"

namespace {

namespace fs = std::filesystem;

// The photos, made once in a folder of their own by heif-enc, avifenc and
// jpgicc at their usual qualities.
const fs::path& photos() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / "tessaro-decode-bench";
    fs::create_directories(d);
    const cv::Mat wood = cv::imread(tessaro::bench::testdata("wood-l.webp"));
    const std::string jpg = (d / "photo.jpg").string();
    cv::imwrite(jpg, wood(cv::Rect(0, 0, 4000, 3000)), {cv::IMWRITE_JPEG_QUALITY, 92});
    const auto run = [](const std::string& command) {
      if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    };
    const std::string dir_s = d.string();
    run("heif-enc -q 80 " + jpg + " -o " + dir_s + "/photo.heic");
    run("avifenc -s 8 -j all " + jpg + " " + dir_s + "/photo.avif");
    run("jpgicc -q92 -e -o/usr/share/color/icc/colord/AdobeRGB1998.icc " + jpg + " " + dir_s +
        "/adobe.jpg");
    return d;
  }();
  return dir;
}

void BM_Read12MP(benchmark::State& state, const char* name) {
  const std::string path = (photos() / name).string();
  for (auto _ : state) {
    cv::Mat img = tessaro::read_image_file(path);
    benchmark::DoNotOptimize(img.data);
  }
  state.counters["MB_file"] = double(fs::file_size(path)) / 1e6;
  tessaro::bench::report_peak_memory(state);
}
BENCHMARK_CAPTURE(BM_Read12MP, jpeg, "photo.jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Read12MP, heic, "photo.heic")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Read12MP, avif, "photo.avif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Read12MP, jpeg_adobe_rgb, "adobe.jpg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
