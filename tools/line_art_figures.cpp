// SPDX-License-Identifier: GPL-3.0-or-later
// Compares the line-art modes on photos as a painter would print them, with
// the initial settings at two subject heights:
//   line_art_figures [--fixed] OUT_DIR PHOTO...
// (--fixed: the levels of earlier versions, threshold 128 and Canny 80/180,
// and no marks dropped at the printed size).
// For each photo, and for three photos made from the first (pale, dim and
// with fine texture), for each mode and height, prints a table row: the
// share of the subject printed as ink (solid areas hollowed as the sheets
// print them), ink specks under 2 mm per dm², the share of 5 cm squares left
// blank, and the time of the trace. Writes to OUT_DIR, to look at, a row of
// pictures per photo and height: the photo, then each mode's result
// ("{photo}-{height}cm.png"), and each picture of the row on its own
// ("{photo}-photo.jpg", "{photo}-{height}cm-{mode}.png").
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "tessaro/core/line_drawing.h"
#include "tessaro/core/outline_band.h"
#include "tessaro/core/pipeline.h"
#include "tessaro/core/render.h"
#include "tessaro/core/settings.h"

namespace {

using namespace tessaro;

constexpr double PX_PER_MM = 2.0;  // of the judged render
constexpr double SPECK_MM = 2.0;
constexpr double SQUARE_MM = 50.0;

struct Photo {
  std::string name;
  cv::Mat img;
};

std::vector<Photo> made_from(const Photo& base) {
  cv::Mat grey = base.img;
  std::vector<Photo> out;
  cv::Mat pale, dim, textured;
  // Pale: the tones pressed into the top third; dim: into the bottom third.
  base.img.convertTo(pale, -1, 0.35, 255 * 0.65);
  base.img.convertTo(dim, -1, 0.3, 0);
  cv::Mat noise(base.img.size(), CV_MAKETYPE(CV_16S, base.img.channels()));
  cv::RNG rng(34);
  rng.fill(noise, cv::RNG::NORMAL, 0, 18);
  base.img.convertTo(textured, CV_16S);
  textured += noise;
  textured.convertTo(textured, CV_8U);
  out.push_back({base.name + "-pale", pale});
  out.push_back({base.name + "-dim", dim});
  out.push_back({base.name + "-textured", textured});
  return out;
}

struct Figures {
  double ink = 0, specks_per_dm2 = 0, blank_squares = 0, seconds = 0;
  std::string error;
};

Figures judge(const cv::Mat& img, PipelineParams p, double height_cm, cv::Mat* look) {
  Figures f;
  p.print_height_mm = height_cm * 10.0;
  const auto t0 = std::chrono::steady_clock::now();
  TracedOutlines traced;
  try {
    traced = trace_outlines(img, p);
  } catch (const std::exception& e) {
    f.error = e.what();
    return f;
  }
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double h_mm = height_cm * 10.0;
  const double w_mm = h_mm * img.cols / img.rows;
  const int w = std::max(1, static_cast<int>(w_mm * PX_PER_MM));
  const int h = std::max(1, static_cast<int>(h_mm * PX_PER_MM));
  cv::Mat render = render_svg_to_rgba(traced.svg, w, h);
  hollow_outline_render(render, Settings{}.solid_as_outline_mm * PX_PER_MM);
  f.ink = ink_share(render);
  std::vector<cv::Mat> ch;
  cv::split(render, ch);
  cv::Mat darkest = cv::min(cv::min(ch[0], ch[1]), ch[2]);
  cv::Mat ink = darkest < INK_LEVEL;
  f.specks_per_dm2 = count_small_pieces(ink, SPECK_MM * PX_PER_MM) / (w_mm * h_mm / 1e4);
  const int side = static_cast<int>(SQUARE_MM * PX_PER_MM);
  int squares = 0, blank = 0;
  for (int y = 0; y + side / 2 <= h; y += side) {
    for (int x = 0; x + side / 2 <= w; x += side) {
      const cv::Rect r = cv::Rect(x, y, side, side) & cv::Rect(0, 0, w, h);
      ++squares;
      if (cv::countNonZero(ink(r)) == 0) ++blank;
    }
  }
  f.blank_squares = squares ? static_cast<double>(blank) / squares : 0.0;
  if (look) cv::cvtColor(render, *look, cv::COLOR_RGBA2BGR);
  return f;
}

// img (BGR or grey) fitted into a side x side white tile.
cv::Mat tile(const cv::Mat& img, int side) {
  cv::Mat bgr;
  if (img.channels() == 4) {
    cv::cvtColor(img, bgr, cv::COLOR_BGRA2BGR);
  } else if (img.channels() == 1) {
    cv::cvtColor(img, bgr, cv::COLOR_GRAY2BGR);
  } else {
    bgr = img;
  }
  cv::Mat out(side, side, CV_8UC3, cv::Scalar::all(255));
  if (bgr.empty()) return out;
  const double s = static_cast<double>(side) / std::max(bgr.cols, bgr.rows);
  cv::Mat small;
  cv::resize(bgr, small,
             cv::Size(std::max(1, static_cast<int>(bgr.cols * s)),
                      std::max(1, static_cast<int>(bgr.rows * s))),
             0, 0, cv::INTER_AREA);
  small.copyTo(out(cv::Rect(0, 0, small.cols, small.rows)));
  cv::rectangle(out, cv::Rect(0, 0, side, side), cv::Scalar(160, 160, 160));
  return out;
}

cv::Mat grey_of(const cv::Mat& bgr) {
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool fixed = argc > 1 && std::string(argv[1]) == "--fixed";
  if (fixed) ++first;
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: line_art_figures [--fixed] OUT_DIR PHOTO...\n");
    return 2;
  }
  const std::filesystem::path out_dir = argv[first];
  std::filesystem::create_directories(out_dir);
  std::vector<Photo> photos;
  for (int i = first + 1; i < argc; ++i) {
    try {
      photos.push_back({std::filesystem::path(argv[i]).stem().string(), load_image(argv[i])});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", argv[i], e.what());
    }
  }
  if (photos.empty()) return 1;
  for (Photo& made : made_from(photos.front())) photos.push_back(std::move(made));
  const char* modes[] = {"outline", "edges", "combined", "drawing"};
  std::printf("| photo | cm | mode | ink %% | specks/dm² | blank 5 cm squares %% | trace s |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const Photo& photo : photos) {
    for (const double height_cm : {60.0, 170.0}) {
      constexpr int SIDE = 420;
      std::vector<cv::Mat> row{tile(photo.img, SIDE)};
      cv::imwrite((out_dir / (photo.name + "-photo.jpg")).string(), row.front(),
                  {cv::IMWRITE_JPEG_QUALITY, 85});
      for (const char* mode : modes) {
        PipelineParams p = Settings{}.pipeline;
        p.mode = mode;
        if (fixed) {
          p.auto_threshold = false;
          p.auto_canny = false;
          p.smallest_mark_mm = 0.0;
        }
        cv::Mat look;
        const Figures f = judge(photo.img, p, height_cm, &look);
        row.push_back(tile(look, SIDE));
        cv::imwrite((out_dir / (photo.name + "-" + std::to_string(static_cast<int>(height_cm)) +
                                "cm-" + mode + ".png"))
                        .string(),
                    grey_of(row.back()));
        if (!f.error.empty()) {
          std::printf("| %s | %.0f | %s | %s | | | |\n", photo.name.c_str(), height_cm, mode,
                      f.error.c_str());
          continue;
        }
        std::printf("| %s | %.0f | %s | %.1f | %.1f | %.0f | %.2f |\n", photo.name.c_str(),
                    height_cm, mode, 100 * f.ink, f.specks_per_dm2, 100 * f.blank_squares,
                    f.seconds);
        std::fflush(stdout);
      }
      cv::Mat strip;
      cv::hconcat(row, strip);
      cv::imwrite(
          (out_dir / (photo.name + "-" + std::to_string(static_cast<int>(height_cm)) + "cm.png"))
              .string(),
          strip);
    }
  }
  return 0;
}
