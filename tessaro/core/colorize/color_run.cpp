// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colorize/color_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tessaro/core/colorize/components.h"
#include "tessaro/core/colorize/controlled.h"
#include "tessaro/core/colorize/tint_choice.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/export/number_badge.h"
#include "tessaro/core/palette/color_space.h"

namespace tessaro {

ColorResult run_color(const cv::Mat& img, const ColorRunParams& p, const Palette& palette,
                      const std::atomic<bool>* cancel) {
  WorkControl work;
  work.cancel = cancel;
  return run_color(img, p, palette, work);
}

ColorResult run_color(const cv::Mat& img, const ColorRunParams& p, const Palette& palette,
                      const WorkControl& work) {
  // Each step's share of the run, from its cost on large photos.
  const bool sized = p.print_height_mm > 0.0 && p.min_region_mm > 0.0 && img.rows > 0;
  const WorkControl quantising = work.part(0.0, 0.4);
  const WorkControl merging = work.part(0.4, sized ? 0.6 : 0.85);
  work.check("colour run cancelled");
  ColorResult res;
  if (p.n_colors < 2) throw InvalidArgument("n_colors must be \u2265 2");
  // Pinned colours are tints as they are, within the number asked; k-means
  // finds the rest.
  const int n_pinned = std::min(static_cast<int>(p.pinned_rgb.size()), p.n_colors);
  cv::Mat centers(0, 3, CV_32F);
  if (n_pinned > 0) {
    cv::Mat rgb(n_pinned, 1, CV_8UC3);
    for (int i = 0; i < n_pinned; ++i) {
      const auto& c = p.pinned_rgb[static_cast<size_t>(i)];
      rgb.at<cv::Vec3b>(i) = cv::Vec3b(c[0], c[1], c[2]);
    }
    rgb_to_lab(rgb).reshape(1, n_pinned).convertTo(centers, CV_32F);
  }
  if (n_pinned < p.n_colors) {
    centers.push_back(
        kmeans_centers(img, p.n_colors - n_pinned, 60000, 4, 7, quantising.part(0.0, 0.15)));
  }
  // Every patch a brush can paint at the printed size (or, not sized for a
  // print, one of the smallest region's area) gets a tint near its colour.
  TintChoiceParams choice;
  choice.n_fixed = n_pinned;
  const double mm_per_px = sized ? p.print_height_mm / img.rows : 0.0;
  choice.brush_px = sized ? p.min_region_mm / mm_per_px
                          : std::max(3.0, 2.0 * std::sqrt(std::max(p.min_area_px, 0) / CV_PI));
  if (p.serve_patches) centers = choose_tints(img, centers, choice, quantising.part(0.15, 0.5));
  res.qr = label_with_centers(img, centers, quantising.part(0.5, 1.0));
  // The quantised map is merged in place: it is replaced by the merged one
  // below, and the run keeps no copy of it.
  // Sized for a print, the smallest region is the brush's disc: the area in
  // photo pixels counts only below it, so it never removes what a brush can
  // paint at the printed size.
  // Specks too small to hold the disc go first, as the brush rule would
  // take them anyway; left in, they would perforate the regions around them.
  int min_area_px = std::max(p.min_area_px, 0), speck_px = min_area_px;
  if (sized) {
    const double disc_px =
        CV_PI * std::pow(std::max(p.min_region_mm / mm_per_px / 2.0 - 0.5, 0.0), 2.0);
    min_area_px = std::min(min_area_px, static_cast<int>(disc_px));
    speck_px = static_cast<int>(disc_px);
  }
  MergeResult merged = colorize_internal::merge_small_in_place(
      std::move(res.qr.labels), res.qr.n_colors(), speck_px, 4, merging);
  if (sized) {
    merged.comp_map.release();  // replaced by the absorption's
    // The smallest region in crop pixels at the printed size.
    const double diameter_px = p.min_region_mm / mm_per_px;
    // The room each length of number needs on the sheets, up to the longest
    // number the picture can hold: every region keeps a disc of the brush's
    // diameter. The sheets measure a region's room with a coarser distance
    // than the absorption does (4.5 % short along the rows and columns),
    // hence the margin.
    colorize_internal::NumberRoom room;
    room.centers_lab = res.qr.centers_lab;
    const double disc_px = std::max(1.0, CV_PI * std::pow(diameter_px / 2.0 - 0.5, 2.0));
    for (int64_t n = static_cast<int64_t>(static_cast<double>(img.total()) / disc_px) + 1,
                 digits = 1;
         n > 0; n /= 10, ++digits) {
      const double need_px = sheet_number_room_mm(static_cast<int>(digits), mm_per_px) / mm_per_px;
      room.radius_px.push_back(1.05 * need_px + 0.25);
    }
    // Every region holds at least a one-digit number's circle, also where
    // the brush's disc is below a pixel (a small photo printed large, whose
    // every pixel would otherwise be a region).
    const double rule_px = std::max(diameter_px, 2.0 * room.radius_px.front());
    MergeResult narrow = colorize_internal::absorb_narrow_in_place(
        std::move(merged.labels), res.qr.n_colors(), rule_px, min_area_px, work.part(0.6, 0.85),
        &room);
    merged.labels = narrow.labels;
    merged.comp_map = narrow.comp_map;
    merged.merged_per_pass.insert(merged.merged_per_pass.end(), narrow.merged_per_pass.begin(),
                                  narrow.merged_per_pass.end());
    res.print_height_mm = p.print_height_mm;
    res.min_region_mm = p.min_region_mm;
  }
  // The absorbed map replaces the quantised one, so every consumer (zone
  // boundaries, preview, numbers, legend) describes the same regions.
  res.qr.labels = merged.labels;
  res.comp_map = merged.comp_map;
  res.merged_per_pass = std::move(merged.merged_per_pass);
  res.qr.coverage = label_coverage(res.qr.labels, res.qr.n_colors());
  work.check("colour run cancelled");
  work.report(0.9);
  res.regions = colorize_internal::regions_of_component_map(res.comp_map, res.qr.labels,
                                                            min_area_px, res.qr.centers_lab, work);
  work.check("colour run cancelled");
  work.report(0.95);
  res.matches = match_clusters(res.qr.centers_rgb, palette, p.allow_mix,
                               p.allow_mix && p.allow_modulator, p.mixing, work.part(0.95, 1.0));
  res.mixing = p.mixing;
  std::vector<bool> painted(static_cast<size_t>(res.qr.n_colors()), false);
  for (const Region& r : res.regions) painted[static_cast<size_t>(r.cluster)] = true;
  for (int k = 0; k < res.qr.n_colors(); ++k) {
    if (!painted[static_cast<size_t>(k)]) res.unpainted.push_back(k);
  }
  res.source_w_px = img.cols;
  res.source_h_px = img.rows;
  work.report(1.0);
  return res;
}

std::string unpainted_note(const ColorResult& r) {
  if (r.unpainted.empty()) return "";
  const int asked = r.qr.n_colors();
  const int lost = static_cast<int>(r.unpainted.size());
  static const char* const WORDS[] = {"",     "one", "two",   "three", "four",
                                      "five", "six", "seven", "eight", "nine"};
  std::string who = lost < 10 ? WORDS[lost] : std::to_string(lost);
  std::string note = std::to_string(asked) + " tints asked, " + std::to_string(asked - lost) +
                     " painted: " + who + " had no area large enough";
  if (r.print_height_mm > 0.0) {
    // Whole centimetres as they are, else one decimal; locale-free.
    const double cm = std::nearbyint(r.print_height_mm) / 10.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, cm == std::floor(cm) ? "%.0f" : "%.1f", cm);
    note += std::string(" at ") + buf + " cm";
  }
  return note;
}

}  // namespace tessaro
