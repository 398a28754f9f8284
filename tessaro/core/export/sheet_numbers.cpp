// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/sheet_numbers.h"

#include <algorithm>
#include <cmath>

#include "tessaro/core/colorize/controlled.h"
#include "tessaro/core/work_control.h"

namespace tessaro {

SheetNumbering::SheetNumbering(const cv::Mat& labels, const std::vector<Region>& regions,
                               double target_w_mm, double target_h_mm)
    : labels_(labels) {
  // Leaves comp_ empty, which makes spots() return nothing.
  if (labels.empty() || labels.type() != CV_32SC1) return;
  sx_ = target_w_mm / labels.cols;
  sy_ = target_h_mm / labels.rows;
  comp_ = label_components(labels);
  double max_id = 0;
  cv::minMaxLoc(comp_, nullptr, &max_id);
  number_of_.assign(static_cast<size_t>(max_id) + 1, 0);
  area_of_.assign(number_of_.size(), 0);
  for (int y = 0; y < comp_.rows; ++y) {
    const int32_t* c = comp_.ptr<int32_t>(y);
    for (int x = 0; x < comp_.cols; ++x) ++area_of_[c[x]];
  }
  for (const Region& r : regions) {
    if (r.centroid_xy.x < 0 || r.centroid_xy.y < 0 || r.centroid_xy.x >= comp_.cols ||
        r.centroid_xy.y >= comp_.rows)
      continue;
    // Ties number to component through the region's label point, which must therefore lie inside
    // the region.
    number_of_[comp_.at<int32_t>(r.centroid_xy)] = r.region_id;
  }
}

std::vector<NumberSpot> SheetNumbering::spots(const RectMm& t) const {
  std::vector<NumberSpot> out;
  if (comp_.empty()) return out;
  // Pixels whose centres lie in [t.x, t.x + t.w) across and likewise down.
  const auto first = [](double mm, double s, int n) {
    // Half-open, so abutting windows share no pixel: at 0.5 mm per pixel, 10 to 20 mm gives pixels
    // 20 to 39, the first centred on 10.25 mm.
    return std::clamp(static_cast<int>(std::ceil(mm / s - 0.5)), 0, n);
  };
  const int x0 = first(t.x, sx_, comp_.cols), x1 = first(t.x + t.w, sx_, comp_.cols);
  const int y0 = first(t.y, sy_, comp_.rows), y1 = first(t.y + t.h, sy_, comp_.rows);
  if (x1 <= x0 || y1 <= y0) return out;
  const cv::Rect window(x0, y0, x1 - x0, y1 - y0);
  const cv::Mat piece_labels = labels_(window).clone();
  const double mm_per_px = std::min(sx_, sy_);
  // Sheets are numbered while the other cores prepare the next ones: more
  // threads here would only wait for them.
  WorkControl one_thread;
  one_thread.one_thread = true;
  for (const Region& piece : region_centroids(cv::Mat(), piece_labels, 0, cv::Mat(), one_thread)) {
    const cv::Point at = piece.centroid_xy + window.tl();
    const int32_t comp = comp_.at<int32_t>(at);
    const int number = number_of_[comp];
    if (number == 0) continue;
    NumberSpot s;
    s.number = number;
    s.x_mm = (at.x + 0.5) * sx_;
    s.y_mm = (at.y + 0.5) * sy_;
    s.clearance_mm = piece.clearance_px * mm_per_px;
    // A piece lies within one component, so equal pixel counts mean nothing was cut off.
    s.whole = piece.area_px == area_of_[comp];
    out.push_back(s);
  }
  return out;
}

}  // namespace tessaro
