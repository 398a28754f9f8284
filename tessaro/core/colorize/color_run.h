// SPDX-License-Identifier: GPL-3.0-or-later
// The whole colour run of the colour worker and the command-line program:
// quantize, absorb small patches, coverage, number the regions, match the
// tints. Reads its inputs only; meant for a worker thread.
#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tessaro/core/colorize/match.h"
#include "tessaro/core/colorize/quantize.h"
#include "tessaro/core/colorize/regions.h"
#include "tessaro/core/palette/palette.h"

namespace tessaro {

struct ColorRunParams {
  int n_colors = 8;  // 2..16 from the window
  // Smallest region that keeps its own number, px; sized for a print it
  // counts only below the brush's disc.
  int min_area_px = 0;
  bool allow_mix = true;
  bool allow_modulator = false;  // counts only with allow_mix
  MixingModel mixing = MixingModel::paint;
  // Regions sized for a brush: every region keeps a disc of this diameter at
  // the subject's printed height print_height_mm (absorb_narrow_parts).
  // A height of 0 leaves the rule out.
  double min_region_mm = 4.0;
  double print_height_mm = 0.0;
  // Colours (R, G, B) that must be tints, within n_colors (the first
  // n_colors of them count).
  std::vector<std::array<uint8_t, 3>> pinned_rgb{};
  // Give the worst-served paintable patches tints of their own
  // (choose_tints); false keeps k-means' tints, for comparisons.
  bool serve_patches = true;
};

struct ColorResult {
  // qr.labels is the absorbed label map and qr.coverage its shares, so the
  // zone boundaries, the preview, the numbers and the legend all describe the
  // same regions.
  QuantizeResult qr;
  cv::Mat comp_map;  // component ids of qr.labels
  std::vector<Region> regions;
  MatchList matches;
  MixingModel mixing = MixingModel::paint;  // how the mixes were worked out
  int source_w_px = 0, source_h_px = 0;     // size of the image the result is for
  std::vector<int> merged_per_pass;         // small components absorbed per pass
  // The printed height and smallest region the regions were sized for (0:
  // not sized for a print).
  double print_height_mm = 0.0, min_region_mm = 0.0;
  // Tints without a numbered region (no area large enough to paint), by index.
  std::vector<int> unpainted{};
};

// "8 tints asked, 7 painted: one had no area large enough at 60 cm" when a
// tint ended without a region (without " at …" when not sized for a print);
// "" when every tint is painted.
std::string unpainted_note(const ColorResult& r);

// img: the cropped source, CV_8U with 1, 3 or 4 channels. Steps in this order:
// quantize, merge_small_regions, absorb_narrow_parts (with a print height),
// coverage of the absorbed map,
// region_centroids, match_clusters. cancel may be null; once it is set the run
// throws Cancelled("colour run cancelled") soon after: every step looks at
// it inside its loops. Every error of the
// steps reaches the caller unchanged; no partial result.
ColorResult run_color(const cv::Mat& img, const ColorRunParams& p, const Palette& palette,
                      const std::atomic<bool>* cancel = nullptr);

}  // namespace tessaro
