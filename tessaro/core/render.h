// SPDX-License-Identifier: GPL-3.0-or-later
// Outline SVG text -> RGBA raster, and re-tinting of such a render to a grey
// tone. The text is read by the outline reader (outline_svg.h), which refuses
// what it does not understand rather than drawing part of it, and filled by
// cairo's rasteriser (antialiased, each path with its own fill rule).
// Safe on any thread: rendering paints into memory, never onto the screen.
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "tessaro/core/outline_svg.h"

namespace tessaro {

// Renders svg_text's view box stretched over width_px x height_px on opaque
// white, antialiased, each path with its own fill rule.
// Result: CV_8UC4, RGBA, owning its memory.
// Throws InvalidArgument("dimensions must be >= 1") or the reader's
// InvalidArgument("invalid SVG...").
cv::Mat render_svg_to_rgba(const std::string& svg_text, int width_px, int height_px);

// Renders the window (x0_px, y0_px, width_px, height_px) of the render that
// render_svg_to_rgba(svg_text, full_w_px, full_h_px) would give, without
// allocating the whole render. The pixels are identical to that window of the
// whole render. Throws as render_svg_to_rgba.
cv::Mat render_svg_window_to_rgba(const std::string& svg_text, int full_w_px, int full_h_px,
                                  int x0_px, int y0_px, int width_px, int height_px);

// Reads SVG text once and renders windows of it many times (the PDF export
// renders hundreds of bands of one drawing). Each window's pixels are those of
// render_svg_window_to_rgba. Not shareable between threads: one per thread;
// the drawing itself may be shared.
class SvgWindowRenderer {
 public:
  // Throws the reader's InvalidArgument("invalid SVG...").
  explicit SvgWindowRenderer(const std::string& svg_text);
  explicit SvgWindowRenderer(std::shared_ptr<const OutlineDrawing> drawing);
  ~SvgWindowRenderer();
  SvgWindowRenderer(const SvgWindowRenderer&) = delete;
  SvgWindowRenderer& operator=(const SvgWindowRenderer&) = delete;

  // Renders the window (x0_px, y0_px, out.cols, out.rows) of the whole render
  // at full_w_px x full_h_px into out, which must be CV_8UC4 and continuous
  // rows or a row range of such a raster (its memory is reused, not
  // reallocated). Throws InvalidArgument("dimensions must be >= 1").
  void render(int full_w_px, int full_h_px, int x0_px, int y0_px, cv::Mat& out);

  // As render, but out (CV_8UC1) receives the smallest of each pixel's red,
  // green and blue: all the master needs, at a quarter of the memory.
  void render_min(int full_w_px, int full_h_px, int x0_px, int y0_px, cv::Mat& out);

  // True when every pixel of every render has red = green = blue (a drawing
  // filled only in black, as potrace writes it).
  bool grey() const { return grey_; }

 private:
  // Rasterises the window, at most 32,767 px a side, into canvas_ (A8
  // coverage when grey_, else RGB24).
  void draw(int full_w_px, int full_h_px, int x0_px, int y0_px, int w, int h);
  // Draws out's window tile by tile and hands each canvas row to convert(src,
  // out_row, tile_x, tile_w).
  template <typename Convert>
  void render_tiles(int full_w_px, int full_h_px, int x0_px, int y0_px, cv::Mat& out,
                    Convert convert);

  std::shared_ptr<const OutlineDrawing> drawing_;
  bool grey_;
  std::vector<uint8_t> canvas_;  // reused from window to window
  int stride_ = 0;
};

// New RGBA raster with black lines turned to grey (clamped to 0-255) and
// antialiased greys blended in proportion; grey 0 returns an exact copy.
// rgba: CV_8UC4. The input is never modified.
cv::Mat tint_svg_render(const cv::Mat& rgba, int grey);

}  // namespace tessaro
