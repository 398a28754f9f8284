// SPDX-License-Identifier: GPL-3.0-or-later
// One colour run of the window (tints, regions, paint matches) off the GUI
// thread, plus the pictures the Zones and Tints tabs show, made there too so
// the GUI thread only hands them to the views. Safe on any thread.
#pragma once

#include <QImage>
#include <QRect>
#include <memory>
#include <opencv2/core.hpp>
#include <stdexcept>

#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/palette/palette.h"
#include "tessaro/core/work_control.h"
#include "tessaro/gui/document.h"

namespace tessaro {

// A finished colour run and what it was computed for. Never changed after
// it is sent; the window replaces it whole.
struct ColorOutcome {
  ColorResult result;  // qr.labels is the absorbed map
  // The photo and crop the run was made from.
  InputKey key;
  QImage posterized;      // the Tints tab's picture, RGB32
  cv::Mat boundary_mask;  // the zone lines' coverage (zone_line_mask) at the photo's size
  QImage zones;           // the Zones picture toned at zones_grey
  int zones_grey = 40;
};

// A colour run of the window: the guide's colour stage (run_color) on the
// crop key.crop of source (image pixels; the part inside the photo is used,
// the whole photo when none is; the key is recorded as given), then the Tints and Zones pictures,
// the latter toned at zone_grey. Nothing is copied: the window never changes
// the photo in place. work's progress covers the run and the pictures
// together. Throws Cancelled once work is cancelled, and otherwise
// ColorRunFailed with a report: what failed, then on its last line the
// reason as a user reads it (user_message).
std::shared_ptr<const ColorOutcome> run_color_job(const cv::Mat& source, const InputKey& key,
                                                  const ColorRunParams& params,
                                                  const Palette& palette, int zone_grey,
                                                  const WorkControl& work);

class ColorRunFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tessaro
