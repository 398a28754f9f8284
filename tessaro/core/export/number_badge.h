// SPDX-License-Identifier: GPL-3.0-or-later
// The numbered circles of the region numbers, on the sheets and on the colour
// preview page: a number that would spill out of its circle is set smaller,
// down to a size still readable, and only then gets a wider circle. The circle
// stays centred on the region's label point. Safe on any thread.
#pragma once

#include <string>

#include "tessaro/core/export/pdf_canvas.h"

namespace tessaro {

// A number may take up to this share of its circle's diameter, so its outer
// digits keep clear of the outline. Three-digit numbers at the usual sizes
// fit (92 % on the preview page, 90.5 % on the sheets).
inline constexpr double NUMBER_FILL = 0.92;

// How one kind of page draws its numbers (font Helvetica-Bold).
struct NumberBadgeStyle {
  double radius_mm;      // circle radius
  double font_pt;        // the number's font size when it fits
  double min_font_pt;    // the smallest size a number is shrunk to
  double line_width_pt;  // circle outline
  double drop_pt;        // baseline below the centre, at font_pt
};
inline constexpr NumberBadgeStyle SHEET_BADGE{2.6, 8.0, 6.0, 0.3, 2.6};
inline constexpr NumberBadgeStyle PREVIEW_BADGE{1.6, 5.0, 5.0, 0.25, 1.7};

// The circle and font one number gets: the style's own when the number's
// width (Helvetica-Bold) is at most NUMBER_FILL of the diameter; else the font
// shrunk until it is, but not below min_font_pt; at that size a number still
// too wide widens the circle (radius in mm) to fit it. The baseline drop
// shrinks with the font, so the digits stay centred.
struct BadgeFit {
  double radius_mm;
  double font_pt;
  double drop_pt;
};
BadgeFit fit_number_badge(const std::string& digits, const NumberBadgeStyle& style);

// As above for a circle that should stay within max_radius_mm of its centre
// (the room its region leaves): the style's circle made no larger than that,
// the font shrunk to fit it down to min_font_pt. The result's radius exceeds
// max_radius_mm only when the digits need more room at min_font_pt.
BadgeFit fit_number_badge(const std::string& digits, const NumberBadgeStyle& style,
                          double max_radius_mm);

// How far (mm) a circle on a sheet keeps from its region's edge: the reach
// of the zone line into the region (the label map's pixels being mm_per_px
// wide at the printed size) and half the circle's own outline.
double sheet_badge_keep_clear_mm(double mm_per_px);

// The radius (mm) a region must leave around its label point on a sheet for
// a number of that many digits: its circle at the smallest font, kept clear
// of the zone line as above. Regions sized for a brush keep at least this.
double sheet_number_room_mm(int digits, double mm_per_px);

// Draws number in its white circle centred at (x_mm, y_mm), the circle
// stroked in grey 0.15, the number in grey 0.1. Sets the font; leaves the
// fill grey at 0.1 and the stroke grey at 0.15.
void draw_number_badge(PdfCanvas& c, double x_mm, double y_mm, const NumberBadgeStyle& style,
                       int number);
// The same with the circle and font of fit.
void draw_number_badge(PdfCanvas& c, double x_mm, double y_mm, const NumberBadgeStyle& style,
                       const BadgeFit& fit, const std::string& digits);

}  // namespace tessaro
