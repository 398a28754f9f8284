// SPDX-License-Identifier: GPL-3.0-or-later
// Whole guides as a painter makes them: tessaro-cli run on a photo, from
// reading it to the saved PDF, with the default settings and the height
// (and 16 tints where named).
//
//   BM_Guide_Wood/outlines_170cm, outlines_600cm, tints16_170cm, tints16_600cm:
//   the 16.8-megapixel photo.
//   BM_Guide_Busy18MP/tints16_170cm: a picture of the size of a large camera
//   photo (4600 x 3900, 17.9 MP) and twice as busy as that photo: the photo
//   at half its size, four times over, mirrored, so every pixel carries
//   real detail.
//   BM_Guide_GrainyWood/tints16_170cm: the photo with its own grain
//   (grainy_photo.h), busy the way photos of texture are.
//
// Each iteration is one run of the program; its time is the run's wall time.
// Counters: cpu_s (the run's user and system time, potrace included),
// peak_MiB (the largest resident set of the run), file_MB (the PDF).
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench_util.h"
#include "grainy_photo.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path scratch() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / "tessaro-guide-bench";
    fs::remove_all(d);
    fs::create_directories(d / "config");
    return d;
  }();
  return dir;
}

const std::string& busy_picture() {
  static const std::string path = [] {
    const cv::Mat photo = cv::imread(tessaro::bench::testdata("wood-l.webp"));
    cv::Mat half, flipped[3], top, bottom, whole;
    cv::resize(photo, half, cv::Size(2300, 1950), 0, 0, cv::INTER_AREA);
    cv::flip(half, flipped[0], 1);
    cv::flip(half, flipped[1], 0);
    cv::flip(half, flipped[2], -1);
    cv::hconcat(half, flipped[0], top);
    cv::hconcat(flipped[1], flipped[2], bottom);
    cv::vconcat(top, bottom, whole);
    const std::string p = (scratch() / "busy18.png").string();
    cv::imwrite(p, whole);
    return p;
  }();
  return path;
}

const std::string& grainy_picture() {
  static const std::string path = [] {
    const cv::Mat photo = cv::imread(tessaro::bench::testdata("wood-l.webp"));
    const std::string p = (scratch() / "grainy-wood.png").string();
    cv::imwrite(p, tessaro::bench::with_grain(photo, tessaro::bench::GRAIN_SIGMA));
    return p;
  }();
  return path;
}

void run_guide(benchmark::State& state, const std::string& photo, double height_cm, bool tints) {
  const fs::path dir = scratch();
  const std::string settings = (dir / "settings.json").string();
  std::ofstream(settings) << R"({"version":1,"paneling":{"height_cm":)" << height_cm << "}"
                          << (tints ? R"(,"color":{"enable":true,"n_colors":16})" : "") << "}";
  const std::string pdf = (dir / "guide.pdf").string();
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  double cpu = 0, peak = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const pid_t pid = tessaro::bench::spawn_program(
        {TESSARO_CLI_EXE, photo, "--pdf", pdf, "--settings", settings, "--quiet"}, false);
    if (pid < 0) {
      state.SkipWithError("tessaro-cli could not be started");
      break;
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("tessaro-cli failed");
      break;
    }
    cpu += static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    peak = std::max(peak, static_cast<double>(ru.ru_maxrss) / 1024.0);
  }
  state.counters["cpu_s"] = cpu / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  state.counters["peak_MiB"] = peak;
  state.counters["file_MB"] = fs::exists(pdf) ? static_cast<double>(fs::file_size(pdf)) / 1e6 : 0.0;
  fs::remove(pdf);
}

void BM_Guide_Wood(benchmark::State& state, double height_cm, bool tints) {
  run_guide(state, tessaro::bench::testdata("wood-l.webp"), height_cm, tints);
}
void BM_Guide_Busy18MP(benchmark::State& state, double height_cm, bool tints) {
  run_guide(state, busy_picture(), height_cm, tints);
}

void BM_Guide_GrainyWood(benchmark::State& state, double height_cm, bool tints) {
  run_guide(state, grainy_picture(), height_cm, tints);
}

#define GUIDE(fn, name, height, tints)       \
  BENCHMARK_CAPTURE(fn, name, height, tints) \
      ->Unit(benchmark::kMillisecond)        \
      ->UseManualTime()                      \
      ->Iterations(3)
GUIDE(BM_Guide_Wood, outlines_170cm, 170.0, false);
GUIDE(BM_Guide_Wood, outlines_600cm, 600.0, false);
GUIDE(BM_Guide_Wood, tints16_170cm, 170.0, true);
GUIDE(BM_Guide_Wood, tints16_600cm, 600.0, true);
GUIDE(BM_Guide_Busy18MP, tints16_170cm, 170.0, true);
GUIDE(BM_Guide_GrainyWood, tints16_170cm, 170.0, true);

}  // namespace

BENCHMARK_MAIN();
