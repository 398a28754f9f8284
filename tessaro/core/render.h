// SVG text -> RGBA raster, and re-tinting of such a render to a grey tone.
// Safe on any thread: rendering paints into a QImage, never onto the screen.
#pragma once

#include <opencv2/core.hpp>
#include <string>

namespace tessaro {

// Renders svg_text stretched over width_px x height_px on opaque white.
// Result: CV_8UC4, RGBA, owning its memory.
// Throws InvalidArgument("dimensions must be >= 1") or InvalidArgument("invalid SVG").
cv::Mat render_svg_to_rgba(const std::string& svg_text, int width_px, int height_px);

// Renders the window (x0_px, y0_px, width_px, height_px) of the render that
// render_svg_to_rgba(svg_text, full_w_px, full_h_px) would give, without
// allocating the whole render. The pixels are identical to that window of the
// whole render. Throws as render_svg_to_rgba.
cv::Mat render_svg_window_to_rgba(const std::string& svg_text, int full_w_px, int full_h_px,
                                  int x0_px, int y0_px, int width_px, int height_px);

// New RGBA raster with black lines turned to grey (clamped to 0-255) and
// antialiased greys blended in proportion; grey 0 returns an exact copy.
// rgba: CV_8UC4. The input is never modified.
cv::Mat tint_svg_render(const cv::Mat& rgba, int grey);

}  // namespace tessaro
