#include "tessaro/core/colorize/color_run.h"

#include "tessaro/core/colorize/components.h"
#include "tessaro/core/colorize/controlled.h"
#include "tessaro/core/errors.h"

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
  const WorkControl quantising = work.part(0.0, 0.45), merging = work.part(0.45, 0.85);
  work.check("colour run cancelled");
  ColorResult res;
  res.qr = quantize(img, p.n_colors, 60000, 4, 7, quantising);
  MergeResult merged = merge_small_regions(res.qr, p.min_area_px, 4, merging);
  // The absorbed map replaces the quantised one, so every consumer (zone
  // boundaries, preview, numbers, legend) describes the same regions.
  res.qr.labels = merged.labels;
  res.comp_map = merged.comp_map;
  res.merged_per_pass = std::move(merged.merged_per_pass);
  res.qr.coverage = label_coverage(res.qr.labels, res.qr.n_colors());
  work.check("colour run cancelled");
  work.report(0.9);
  res.regions = colorize_internal::regions_of_component_map(res.comp_map, res.qr.labels,
                                                            p.min_area_px, res.qr.centers_lab);
  work.check("colour run cancelled");
  work.report(0.95);
  res.matches =
      match_clusters(res.qr.centers_rgb, palette, p.allow_mix, p.allow_mix && p.allow_modulator);
  res.source_w_px = img.cols;
  res.source_h_px = img.rows;
  work.report(1.0);
  return res;
}

}  // namespace tessaro
