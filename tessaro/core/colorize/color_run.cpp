#include "tessaro/core/colorize/color_run.h"

#include <algorithm>
#include <cmath>

#include "tessaro/core/colorize/components.h"
#include "tessaro/core/colorize/controlled.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/export/number_badge.h"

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
  res.qr = quantize(img, p.n_colors, 60000, 4, 7, quantising);
  // The quantised map is merged in place: it is replaced by the merged one
  // below, and the run keeps no copy of it.
  MergeResult merged = colorize_internal::merge_small_in_place(
      std::move(res.qr.labels), res.qr.n_colors(), p.min_area_px, 4, merging);
  if (sized) {
    merged.comp_map.release();  // replaced by the absorption's
    // The smallest region in crop pixels at the printed size.
    const double mm_per_px = p.print_height_mm / img.rows;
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
    MergeResult narrow = colorize_internal::absorb_narrow_in_place(
        std::move(merged.labels), res.qr.n_colors(), diameter_px, p.min_area_px,
        work.part(0.6, 0.85), &room);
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
  res.regions = colorize_internal::regions_of_component_map(
      res.comp_map, res.qr.labels, p.min_area_px, res.qr.centers_lab, work);
  work.check("colour run cancelled");
  work.report(0.95);
  res.matches = match_clusters(res.qr.centers_rgb, palette, p.allow_mix,
                               p.allow_mix && p.allow_modulator, p.mixing, work.part(0.95, 1.0));
  res.mixing = p.mixing;
  res.source_w_px = img.cols;
  res.source_h_px = img.rows;
  work.report(1.0);
  return res;
}

}  // namespace tessaro
