// SVG text -> RGBA raster, and re-tinting of such a render to a grey tone.
// Safe on any thread: rendering paints into a QImage, never onto the screen.
#pragma once

#include <opencv2/core.hpp>
#include <memory>
#include <string>

class QSvgRenderer;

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

// Parses SVG text once and renders windows of it many times (the PDF export
// renders hundreds of bands of one drawing). Each window's pixels are those of
// render_svg_window_to_rgba. Not shareable between threads: one per thread.
class SvgWindowRenderer {
 public:
  // Throws InvalidArgument("invalid SVG").
  explicit SvgWindowRenderer(const std::string& svg_text);
  ~SvgWindowRenderer();
  SvgWindowRenderer(const SvgWindowRenderer&) = delete;
  SvgWindowRenderer& operator=(const SvgWindowRenderer&) = delete;

  // Renders the window (x0_px, y0_px, out.cols, out.rows) of the whole render
  // at full_w_px x full_h_px into out, which must be CV_8UC4 and continuous
  // rows or a row range of such a raster (its memory is reused, not
  // reallocated). Throws InvalidArgument("dimensions must be >= 1").
  void render(int full_w_px, int full_h_px, int x0_px, int y0_px, cv::Mat& out);

 private:
  std::unique_ptr<QSvgRenderer> renderer_;
};

// New RGBA raster with black lines turned to grey (clamped to 0-255) and
// antialiased greys blended in proportion; grey 0 returns an exact copy.
// rgba: CV_8UC4. The input is never modified.
cv::Mat tint_svg_render(const cv::Mat& rgba, int grey);

}  // namespace tessaro
