#include "tessaro/core/colorize/color_run.h"

#include "tessaro/core/colorize/components.h"
#include "tessaro/core/errors.h"

namespace tessaro {

namespace {

void check_cancel(const std::atomic<bool>* cancel) {
  if (cancel && cancel->load()) throw Cancelled("colour run cancelled");
}

}  // namespace

ColorResult run_color(const cv::Mat& img, const ColorRunParams& p, const Palette& palette,
                      const std::atomic<bool>* cancel) {
  check_cancel(cancel);
  ColorResult res;
  res.qr = quantize(img, p.n_colors);
  check_cancel(cancel);
  MergeResult merged = merge_small_regions(res.qr, p.min_area_px);
  // The absorbed map replaces the quantised one, so every consumer (zone
  // boundaries, preview, numbers, legend) describes the same regions.
  res.qr.labels = merged.labels;
  res.comp_map = merged.comp_map;
  res.merged_per_pass = std::move(merged.merged_per_pass);
  res.qr.coverage = label_coverage(res.qr.labels, res.qr.n_colors());
  check_cancel(cancel);
  res.regions = colorize_internal::regions_of_component_map(res.comp_map, res.qr.labels,
                                                           p.min_area_px, res.qr.centers_lab);
  check_cancel(cancel);
  res.matches = match_clusters(res.qr.centers_rgb, palette, p.allow_mix,
                               p.allow_mix && p.allow_modulator);
  res.source_w_px = img.cols;
  res.source_h_px = img.rows;
  return res;
}

}  // namespace tessaro
