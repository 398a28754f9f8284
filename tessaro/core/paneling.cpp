// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/paneling.h"

#include <algorithm>
#include <cmath>

#include "tessaro/core/errors.h"

namespace tessaro {

namespace {

// Sheets along one axis. The count is decided in hundredths of a
// millimetre as whole numbers: in doubles a subject that fits its sheets
// exactly (1294.1 mm in windows of 248.6 mm every 209.1 mm) can come out a
// hair over and get a row holding only the overlap. A length within a
// millionth of a millimetre of a hundredth is that hundredth; otherwise the
// subject is rounded up and the windows down, so the sheets always cover it.
// A double, so that absurd subjects cannot overflow.
double sheets_along(double total, double usable, double step) {
  constexpr double HUNDREDTHS_PER_MM = 100.0;
  constexpr double SLACK = 1e-4;  // hundredths
  // Beyond this the hundredths are no longer exact in a double; such
  // subjects need far more than MAX_SHEETS anyway.
  constexpr double LIMIT = 1e15;
  const double total_h = std::ceil(total * HUNDREDTHS_PER_MM - SLACK);
  const double usable_h = std::floor(usable * HUNDREDTHS_PER_MM + SLACK);
  const double step_h = std::floor(step * HUNDREDTHS_PER_MM + SLACK);
  if (!(total_h < LIMIT) || !(step_h >= 1.0)) {
    if (total <= usable) return 1.0;
    return 1.0 + std::ceil((total - usable) / step);
  }
  const auto t = static_cast<long long>(total_h);
  const auto u = static_cast<long long>(usable_h);
  const auto s = static_cast<long long>(step_h);
  if (t <= u) return 1.0;
  return 1.0 + static_cast<double>((t - u + s - 1) / s);
}

}  // namespace

const Paper* find_paper(const std::string& key) {
  for (const Paper& p : PAPERS) {
    if (key == p.key) return &p;
  }
  return nullptr;
}

const Paper& PanelLayout::paper_size() const {
  const Paper* p = find_paper(paper);
  return p ? *p : A4_PAPER;
}

RectMm PanelLayout::tile_rect_mm(int col, int row) const {
  RectMm r;
  r.x = col * step_x();
  r.y = row * step_y();
  // The last column takes what is left: in that 400 mm example column 2 starts at 376 and is 24 mm
  // wide.
  r.w = std::min(usable_w(), target_w_mm - r.x);
  r.h = std::min(usable_h(), target_h_mm - r.y);
  return r;
}

PanelLayout compute_layout(int source_w_px, int source_h_px, double target_h_cm,
                           const std::string& orientation, double margin_mm, double overlap_mm,
                           const std::string& paper) {
  if (source_w_px <= 0 || source_h_px <= 0) {
    throw InvalidArgument("source dimensions must be positive");
  }
  if (!(target_h_cm > 0.0)) throw InvalidArgument("target_h_cm must be positive");

  PanelLayout l;
  const double aspect = static_cast<double>(source_w_px) / static_cast<double>(source_h_px);
  l.target_h_mm = target_h_cm * 10.0;
  l.target_w_mm = l.target_h_mm * aspect;
  if (orientation != "portrait" && orientation != "landscape") throw InvalidArgument(orientation);
  const Paper* sheet = find_paper(paper);
  if (!sheet) throw InvalidArgument("unknown paper \"" + paper + "\"");
  const bool portrait = orientation == "portrait";
  l.sheet_w_mm = portrait ? sheet->short_mm : sheet->long_mm;
  l.sheet_h_mm = portrait ? sheet->long_mm : sheet->short_mm;
  l.orientation = orientation;
  l.paper = sheet->key;
  l.margin_mm = margin_mm;
  l.overlap_mm = overlap_mm;
  // This also guarantees positive steps, which sheets_along divides by.
  if (!(l.usable_w() > overlap_mm) || !(l.usable_h() > overlap_mm)) {
    throw InvalidArgument("margin/overlap leave no room on sheet");
  }
  const double cols = sheets_along(l.target_w_mm, l.usable_w(), l.step_x());
  const double rows = sheets_along(l.target_h_mm, l.usable_h(), l.step_y());
  const double n = cols * rows;
  // Written negated so that a NaN product is refused too; the int casts below rely on this limit.
  if (!(n <= MAX_SHEETS)) {
    // Casting a huge or infinite double to long long would be undefined, so such counts are put in
    // words.
    const std::string count = std::isfinite(n) && n < 1e15
                                  ? std::to_string(static_cast<long long>(n))
                                  : std::string("more than a million billion");
    throw InvalidArgument("too many sheets (" + count + "); reduce the subject size");
  }
  l.cols = static_cast<int>(cols);
  l.rows = static_cast<int>(rows);
  return l;
}

}  // namespace tessaro
