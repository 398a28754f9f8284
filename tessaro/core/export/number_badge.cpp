// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/number_badge.h"

#include <algorithm>

#include "tessaro/core/export/master.h"

namespace tessaro {

BadgeFit fit_number_badge(const std::string& digits, const NumberBadgeStyle& style) {
  const double room_mm = 2.0 * style.radius_mm * NUMBER_FILL;
  const double width_mm =
      text_width_pt(digits, PdfFontFace::HelveticaBold, style.font_pt) / PT_PER_MM;
  if (width_mm <= room_mm) return {style.radius_mm, style.font_pt, style.drop_pt};

  // Widths scale with the font size.
  const double font_pt = std::max(style.min_font_pt, style.font_pt * room_mm / width_mm);
  const double scale = font_pt / style.font_pt;
  // Widens the circle when min_font_pt stopped the shrinking: five sheet digits stay at 6 pt and
  // need a radius of about 3.2 mm instead of 2.6.
  const double radius_mm = std::max(style.radius_mm, width_mm * scale / (2.0 * NUMBER_FILL));
  return {radius_mm, font_pt, style.drop_pt * scale};
}

BadgeFit fit_number_badge(const std::string& digits, const NumberBadgeStyle& style,
                          double max_radius_mm) {
  NumberBadgeStyle s = style;
  // A negative limit counts as 0, which leaves no room and so forces the smallest font.
  s.radius_mm = std::max(0.0, std::min(style.radius_mm, max_radius_mm));
  return fit_number_badge(digits, s);
}

double sheet_badge_keep_clear_mm(double mm_per_px) {
  // The stroke is centred on the circle's path, so half its width lies outside the radius.
  return zone_line_reach_mm(mm_per_px) + SHEET_BADGE.line_width_pt / PT_PER_MM / 2.0;
}

double sheet_number_room_mm(int digits, double mm_per_px) {
  // Digits of Helvetica-Bold are all as wide, so eights stand for any number.
  const BadgeFit fit = fit_number_badge(std::string(static_cast<size_t>(std::max(digits, 1)), '8'),
                                        SHEET_BADGE, 0.0);
  return fit.radius_mm + sheet_badge_keep_clear_mm(mm_per_px);
}

void draw_number_badge(PdfCanvas& c, double x_mm, double y_mm, const NumberBadgeStyle& style,
                       int number) {
  const std::string digits = std::to_string(number);
  draw_number_badge(c, x_mm, y_mm, style, fit_number_badge(digits, style), digits);
}

void draw_number_badge(PdfCanvas& c, double x_mm, double y_mm, const NumberBadgeStyle& style,
                       const BadgeFit& fit, const std::string& digits) {
  c.set_fill_grey(1.0);
  c.set_stroke_grey(0.15);
  c.set_line_width(style.line_width_pt);
  // Painted before the digits, which would otherwise be covered by the white disc.
  c.circle(x_mm, y_mm, fit.radius_mm, true, true);
  c.set_fill_grey(0.1);
  c.set_font(PdfFontFace::HelveticaBold, fit.font_pt);
  c.text_centred(x_mm, y_mm - fit.drop_pt / PT_PER_MM, digits);
}

}  // namespace tessaro
