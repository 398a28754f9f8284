// SPDX-License-Identifier: GPL-3.0-or-later
// The guide job: the one mapping from Settings (plus the crop's size, the
// tones and the traced results) to the work of a painting guide, shared by
// tessaro-cli and the window's export worker. A GuideJob owns everything its
// export reads (the SVG text by value, the colour data shared read-only), so
// it can be handed to a worker thread while its maker goes on replacing its
// own results. Building a job is pure and safe on any thread; one job may be
// run by one thread at a time.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/export/tiled_pdf.h"
#include "tessaro/core/paneling.h"
#include "tessaro/core/settings.h"

namespace tessaro {

// Greys 0-255 of the outlines and the zone boundaries in the printed guide:
// the Vector and Zones tabs' tone sliders, kept in the settings' "look"
// section (tessaro-cli's --outline-tone and --zone-tone override them).
struct GuideTones {
  int outline_grey = DEFAULT_OUTLINE_GREY;
  int boundary_grey = DEFAULT_BOUNDARY_GREY;
};

struct GuideJob {
  std::string svg_text;  // the outlines as traced for the crop
  PanelLayout layout;
  // Everything but progress_cb and cancel, which belong to a run.
  ExportOptions export_options;
};

// The sheet layout of the settings for a crop of crop_w_px × crop_h_px.
// Throws InvalidArgument with the messages of compute_layout.
PanelLayout layout_for(const PanelingSettings& p, int crop_w_px, int crop_h_px);

// The colour run's parameters of the settings; a modulator counts only when
// mixes are allowed. print_height_mm: the subject's printed height, which
// sizes the regions for the brush (0: not sized).
ColorRunParams color_run_params(const ColorSettings& c, double print_height_mm = 0.0);

// The job for an export of svg_text over a crop of crop_w_px × crop_h_px.
// The colour layer is on when s.color.enable is set and colour is given; its
// PDF check boxes then choose numbers, preview page and legend, otherwise they
// are ignored. The grid is passed only when s.paneling.grid_enabled. Solid
// areas print as outlines of s.solid_as_outline_mm.
// Throws InvalidArgument with the messages of compute_layout, and
// InvalidArgument("the tints were computed for another crop") when colour
// describes an image of another size than the crop.
GuideJob make_guide_job(const Settings& s, int crop_w_px, int crop_h_px, std::string svg_text,
                        std::shared_ptr<const ColorResult> colour = nullptr,
                        const GuideTones& tones = {});

// Writes the job's PDF to pdf_path (see export_tiled_pdf for the messages,
// the progress reports and what a failure or cancel leaves behind).
// progress may be empty; cancel may be null and must outlive the call.
// saved_with, when given, is committed together with the PDF (ExportOptions).
void run_guide_job(const GuideJob& job, const std::string& pdf_path,
                   std::function<void(double, const std::string&)> progress = {},
                   const std::atomic<bool>* cancel = nullptr, CheckedFile* saved_with = nullptr);

}  // namespace tessaro
