// SPDX-License-Identifier: GPL-3.0-or-later
// The line-art parameters: how a photo becomes an ink mask and how potrace
// traces it. A plain value; safe on any thread.
#pragma once

#include <string>

#include "tessaro/core/controls.h"

namespace tessaro {

// Defaults are the controls' initial values (controls.h).
struct PipelineParams {
  // "outline", "edges", "combined" or "drawing"
  std::string mode = controls::MODE.initial_text();
  int blur = controls::BLUR.initial_int();                 // bilateral strength; 0 = off
  int threshold = controls::THRESHOLD.initial_int();       // grey level 0-255; negative = Otsu
  bool auto_threshold = controls::AUTO_THRESHOLD.initial;  // Otsu's level, whatever threshold says
  int canny_low = controls::CANNY_LOW.initial_int();
  int canny_high = controls::CANNY_HIGH.initial_int();
  bool invert = controls::INVERT.initial;           // true for a light subject on a dark background
  int edge_dilate = 1;                              // dilation passes over the edge mask
  int turdsize = controls::TURDSIZE.initial_int();  // potrace: drop blobs of up to this many px
  double alphamax = controls::ALPHAMAX.initial;
  double opttolerance = controls::OPTTOLERANCE.initial;
  bool auto_canny = controls::AUTO_CANNY.initial;  // levels from the photo's gradients
  int detail = controls::DETAIL.initial_int();     // "drawing": 1 (main contours) to 10
  // Ink pieces and holes smaller than this across at the printed size are
  // dropped (mm on the canvas; 0 = none). Needs print_height_mm.
  double smallest_mark_mm = controls::SMALLEST_MARK.initial;
  // The printed height of the traced image (mm), which gives the size of its
  // pixels on the canvas; 0 = not known, nothing is dropped. Not a setting:
  // the caller takes it from the subject's size.
  double print_height_mm = 0.0;
};

}  // namespace tessaro
