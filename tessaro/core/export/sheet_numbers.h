// SPDX-License-Identifier: GPL-3.0-or-later
// Where the region numbers of a sheet go. A sheet shows a window of the
// subject; every piece of a region inside that window (the whole region
// when it lies inside, else each part the window's edge cuts off) gets its
// region's number at the centre of the largest circle that fits in the
// piece, the window's edge counting as the piece's edge. So a number never
// sits on a zone line, never reaches past the sheet's picture into the
// margin or the footer, and circles of different pieces never meet.
// Built once per export; spots() may be called from any thread.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "tessaro/core/colorize/regions.h"
#include "tessaro/core/paneling.h"

namespace tessaro {

struct NumberSpot {
  int number = 0;             // the region's number
  double x_mm = 0, y_mm = 0;  // centre in subject mm (y downwards)
  double clearance_mm = 0;    // radius of the largest circle around it in its piece
  bool whole = false;         // the piece is the whole region: a closed zone on the sheet
};

class SheetNumbering {
 public:
  // labels: the tint map the regions were numbered on (CV_32S, crop px);
  // regions: its numbered regions; the subject's size in mm.
  SheetNumbering(const cv::Mat& labels, const std::vector<Region>& regions, double target_w_mm,
                 double target_h_mm);

  // The spots of the pieces within window t (subject mm): pixels whose
  // centres lie in it. Pieces of regions without a number get none.
  std::vector<NumberSpot> spots(const RectMm& t) const;

 private:
  cv::Mat labels_;
  cv::Mat comp_;                // component id of every pixel
  std::vector<int> number_of_;  // region number by component id (0: none)
  std::vector<int> area_of_;    // pixel count by component id
  double sx_ = 1, sy_ = 1;      // mm per crop pixel
};

}  // namespace tessaro
