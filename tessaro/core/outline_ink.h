// SPDX-License-Identifier: GPL-3.0-or-later
// How much of the subject the traced outlines print as ink, and the warning
// a guide too dark or too light to trace deserves. Plain functions; safe on
// any thread.
#pragma once

#include <string>

#include "tessaro/core/pipeline_params.h"

namespace tessaro {

// Shares of the subject printing as ink above and below which a trace is
// worth a warning.
inline constexpr double INK_SHARE_HIGH = 0.35;
inline constexpr double INK_SHARE_LOW = 0.005;

// Shares (0-1) of the subject the outlines cover with ink when drawn black:
// as traced, and with solid areas hollowed as the sheets print them.
struct OutlineInk {
  double solid = 0.0;
  double hollowed = 0.0;
};

// The shares of the outlines of svg_text, traced from a crop of crop_w_px ×
// crop_h_px shown subject_w_mm wide, with solid areas hollowed to band_mm:
// judged, as in the window's outline preview, on a render whose longer side
// is at most max_side_px (never larger than the crop).
// Throws as render_svg_to_rgba.
OutlineInk outline_ink(const std::string& svg_text, int crop_w_px, int crop_h_px,
                       double subject_w_mm, double band_mm, int max_side_px = 1600);

// The warning for a trace whose outlines cover ink of the subject; empty
// when there is nothing to warn of. Drawn in outline_grey (0-255) they print
// ink.hollowed × (255 - outline_grey) / 255: above INK_SHARE_HIGH that share
// is named with what to try, as "62 % of the subject prints as ink: try the
// "edges" mode, a lighter outline tone or solid areas as outlines". With
// ink.solid below INK_SHARE_LOW too little was traced and the sheets stay
// almost blank: "0.2 % of the subject prints as ink: try a higher threshold,
// the "auto" threshold, the "edges" mode or invert" (a silhouette hollowed to
// a thin outline is not blank). The advice follows p (mode, invert,
// automatic threshold) and band_mm.
std::string ink_warning(const OutlineInk& ink, int outline_grey, double band_mm,
                        const PipelineParams& p);

}  // namespace tessaro
