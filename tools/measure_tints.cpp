// SPDX-License-Identifier: GPL-3.0-or-later
// Prints, for photos at printed heights and numbers of tints, how well the
// tints serve what a painter sees: the largest CIE ΔE76 of a paintable patch
// to its tint, the tints painted (with a region), the regions and the run's
// time; with --kmeans the tints of k-means alone and the old 800 px minimum.
// Usage: measure_tints [--kmeans] PHOTO...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>

#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/colorize/tint_choice.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/settings.h"

int main(int argc, char** argv) {
  using namespace tessaro;
  bool kmeans_only = false;
  const Palette palette = builtin_maimeri_acrilico_200ml();
  std::printf(
      "photo\theight_cm\ttints\tworst_dE\ttints_painted\tregions\tclosest_pair_dE\tseconds\n");
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--kmeans") == 0) {
      kmeans_only = true;
      continue;
    }
    const cv::Mat img = read_image_file(argv[a]);
    for (const double height_cm : {60.0, 170.0}) {
      for (const int n : {8, 16}) {
        ColorRunParams p;
        p.n_colors = n;
        p.min_area_px = kmeans_only ? 800 : ColorSettings{}.min_area_px;
        p.min_region_mm = ColorSettings{}.min_region_mm;
        p.print_height_mm = height_cm * 10.0;
        p.serve_patches = !kmeans_only;
        const auto t0 = std::chrono::steady_clock::now();
        const ColorResult r = run_color(img, p, palette);
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double brush_px = p.min_region_mm / (p.print_height_mm / img.rows);
        const ServedPatch w = worst_served_patch(img, r.qr.centers_lab, brush_px);
        std::set<int> painted;
        for (const Region& reg : r.regions) painted.insert(reg.cluster);
        // The two tints nearest each other, CIE ΔE76.
        double closest = 1e9;
        for (int i = 0; i < r.qr.centers_lab.rows; ++i) {
          for (int j = i + 1; j < r.qr.centers_lab.rows; ++j) {
            closest = std::min(closest, cie_delta_e(r.qr.centers_lab.ptr<float>(i),
                                                    r.qr.centers_lab.ptr<float>(j)));
          }
        }
        std::printf("%s\t%.0f\t%d\t%.1f\t%zu\t%zu\t%.1f\t%.2f\n", argv[a], height_cm, n,
                    w.found ? w.delta_e : 0.0, painted.size(), r.regions.size(), closest, secs);
      }
    }
  }
  return 0;
}
