// SPDX-License-Identifier: GPL-3.0-or-later
// The outline drawing comes from potrace, a program outside ours: any text
// must be read into paths and drawn, or refused with InvalidArgument, never
// crash, hang or be drawn in part.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tessaro/core/errors.h"
#include "tessaro/core/outline_svg.h"
#include "tessaro/core/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const tessaro::OutlineDrawing d = tessaro::parse_outline_svg(text);
    for (const tessaro::OutlineShape& s : d.shapes) {
      if (s.verb_begin > s.verb_end || s.verb_end > d.verbs.size() ||
          s.point_begin > d.points.size())
        __builtin_trap();
    }
    // A small render and a window of it exercise the drawing of every path.
    const cv::Mat whole = tessaro::render_svg_to_rgba(text, 48, 32);
    const cv::Mat part = tessaro::render_svg_window_to_rgba(text, 48, 32, 8, 4, 16, 16);
    if (whole.rows != 32 || part.cols != 16) __builtin_trap();
  } catch (const tessaro::InvalidArgument&) {
  }
  return 0;
}
