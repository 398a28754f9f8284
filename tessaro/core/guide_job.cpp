// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/guide_job.h"

#include <algorithm>
#include <utility>

#include "tessaro/core/errors.h"

namespace tessaro {

namespace {

// The grey of light outlines on colour sheets, and how far from a zone line
// printed outlines stay (mm).
constexpr int LIGHT_OUTLINE_GREY = 170;
constexpr double OUTLINE_CLEAR_MM = 1.5;

}  // namespace

PanelLayout layout_for(const PanelingSettings& p, int crop_w_px, int crop_h_px) {
  return compute_layout(crop_w_px, crop_h_px, p.height_cm, p.orientation, p.margin_mm, p.overlap_mm,
                        p.paper);
}

ColorRunParams color_run_params(const ColorSettings& c, double print_height_mm) {
  ColorRunParams cp;
  cp.n_colors = c.n_colors;
  cp.min_area_px = c.min_area_px;
  cp.min_region_mm = c.min_region_mm;
  cp.print_height_mm = print_height_mm;
  cp.allow_mix = c.allow_mix;
  cp.allow_modulator = c.allow_mix && c.allow_modulator;
  cp.mixing = c.mixing == "screen" ? MixingModel::screen : MixingModel::paint;
  for (const auto& rgb : c.pinned) {
    if (static_cast<int>(cp.pinned_rgb.size()) >= c.n_colors) break;
    cp.pinned_rgb.push_back({static_cast<uint8_t>(std::clamp(rgb[0], 0, 255)),
                             static_cast<uint8_t>(std::clamp(rgb[1], 0, 255)),
                             static_cast<uint8_t>(std::clamp(rgb[2], 0, 255))});
  }
  return cp;
}

GuideJob make_guide_job(const Settings& s, int crop_w_px, int crop_h_px, std::string svg_text,
                        std::shared_ptr<const ColorResult> colour, const GuideTones& tones) {
  GuideJob job;
  job.layout = layout_for(s.paneling, crop_w_px, crop_h_px);
  job.svg_text = std::move(svg_text);

  ExportOptions& eo = job.export_options;
  std::string colour_outlines;  // empty: line-art sheets
  const PanelingSettings& pn = s.paneling;
  eo.draw_marks = pn.marks;
  eo.imperial_units = pn.units == controls::UNITS_CHOICES[1];
  eo.add_map_page = pn.map_page;
  if (s.color.enable && colour) {
    if (colour->source_w_px != crop_w_px || colour->source_h_px != crop_h_px) {
      throw InvalidArgument("the tints were computed for another crop");
    }
    // Views into the one shared result: no copies, and each keeps it alive.
    eo.regions = std::shared_ptr<const std::vector<Region>>(colour, &colour->regions);
    eo.qr = std::shared_ptr<const QuantizeResult>(colour, &colour->qr);
    eo.matches = std::shared_ptr<const MatchList>(colour, &colour->matches);
    eo.source_w_px = colour->source_w_px;
    eo.source_h_px = colour->source_h_px;
    eo.draw_numbers = s.color.pdf_numbers;
    eo.add_legend_page = s.color.pdf_legend;
    eo.add_preview_page = s.color.pdf_preview;
    eo.paint_ml_per_10cm2 = s.color.paint_ml_per_10cm2;
    eo.tints_note = unpainted_note(*colour);
    // The zone lines are the drawing of a colour sheet: the outlines are left
    // out unless asked for, and where printed they give way beside a line.
    colour_outlines = s.color.zone_outlines;
  }
  eo.boundary_grey = tones.boundary_grey;
  eo.outline_grey = tones.outline_grey;
  if (colour_outlines == "none") {
    eo.outlines_on_zones = false;
  } else if (!colour_outlines.empty()) {
    if (colour_outlines == "light") eo.outline_grey = std::max(eo.outline_grey, LIGHT_OUTLINE_GREY);
    eo.outline_clear_mm = OUTLINE_CLEAR_MM;
  }
  eo.solid_as_outline_mm = s.solid_as_outline_mm;
  if (pn.grid_enabled) eo.grid_spacing_mm = pn.grid_spacing_mm;
  for (int i = 0; i < 3; ++i)
    eo.grid_color_rgb[i] = static_cast<uint8_t>(std::clamp(pn.grid_color_rgb[i], 0, 255));
  return job;
}

void run_guide_job(const GuideJob& job, const std::string& pdf_path,
                   std::function<void(double, const std::string&)> progress,
                   const std::atomic<bool>* cancel, CheckedFile* saved_with) {
  // The copy is cheap for the colour data, which it holds through shared pointers, and it keeps
  // this run's callback and flags out of the const job.
  ExportOptions eo = job.export_options;
  eo.saved_with = saved_with;
  eo.progress_cb = std::move(progress);
  eo.cancel = cancel;
  export_tiled_pdf(job.svg_text, job.layout, pdf_path, eo);
}

}  // namespace tessaro
