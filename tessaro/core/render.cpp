#include "tessaro/core/render.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <utility>

#include "tessaro/core/errors.h"

namespace tessaro {

namespace {

// Pixel positions farther than this from a window are held at it: no real
// drawing comes near, and it keeps the rasteriser's fixed-point numbers in
// range for any drawing the reader accepts.
constexpr double PIXEL_LIMIT = 1 << 22;

// The map from a shape's coordinates to pixels of a window whose top-left
// corner is (x0, y0) of the whole render. The whole render's position is
// computed first and the window's whole-pixel offset subtracted after, which
// is exact: every window sees the same fractions of a pixel.
struct PixelMap {
  Affine m;
  double x0, y0;
  QPointF operator()(const std::array<float, 2>& p) const {
    const double x = m.a * p[0] + m.c * p[1] + m.e;
    const double y = m.b * p[0] + m.d * p[1] + m.f;
    return {std::clamp(x - x0, -PIXEL_LIMIT, PIXEL_LIMIT),
            std::clamp(y - y0, -PIXEL_LIMIT, PIXEL_LIMIT)};
  }
};

// Whether a shape's bounds, mapped, touch the window (with a pixel to spare
// for antialiasing).
bool touches(const OutlineShape& s, const Affine& m, double x0, double y0, int w, int h) {
  double lo_x = HUGE_VAL, lo_y = HUGE_VAL, hi_x = -HUGE_VAL, hi_y = -HUGE_VAL;
  for (const auto& [bx, by] : {std::pair{s.bounds[0], s.bounds[1]},
                               {s.bounds[2], s.bounds[1]},
                               {s.bounds[0], s.bounds[3]},
                               {s.bounds[2], s.bounds[3]}}) {
    const double x = m.a * bx + m.c * by + m.e, y = m.b * bx + m.d * by + m.f;
    lo_x = std::min(lo_x, x);
    hi_x = std::max(hi_x, x);
    lo_y = std::min(lo_y, y);
    hi_y = std::max(hi_y, y);
  }
  return hi_x >= x0 - 1 && lo_x <= x0 + w + 1 && hi_y >= y0 - 1 && lo_y <= y0 + h + 1;
}

}  // namespace

SvgWindowRenderer::SvgWindowRenderer(const std::string& svg_text)
    : drawing_(std::make_shared<const OutlineDrawing>(parse_outline_svg(svg_text))) {}

SvgWindowRenderer::SvgWindowRenderer(std::shared_ptr<const OutlineDrawing> drawing)
    : drawing_(std::move(drawing)) {}

SvgWindowRenderer::~SvgWindowRenderer() = default;

void SvgWindowRenderer::render(int full_w_px, int full_h_px, int x0_px, int y0_px, cv::Mat& out) {
  if (full_w_px < 1 || full_h_px < 1 || out.cols < 1 || out.rows < 1) {
    throw InvalidArgument("dimensions must be >= 1");
  }
  CV_Assert(out.type() == CV_8UC4);
  // The QImage paints straight into the result's memory.
  QImage image(out.data, out.cols, out.rows, static_cast<qsizetype>(out.step),
               QImage::Format_RGBA8888);
  image.fill(QColor(255, 255, 255, 255));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);

  const OutlineDrawing& d = *drawing_;
  const double sx = full_w_px / d.view_w, sy = full_h_px / d.view_h;
  const Affine view{sx, 0, 0, sy, -d.view_x * sx, -d.view_y * sy};
  for (const OutlineShape& shape : d.shapes) {
    const PixelMap map{view.after(shape.transform), static_cast<double>(x0_px),
                       static_cast<double>(y0_px)};
    if (!touches(shape, map.m, map.x0, map.y0, out.cols, out.rows)) continue;
    QPainterPath path;
    path.setFillRule(shape.rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    const std::array<float, 2>* p = d.points.data() + shape.point_begin;
    for (size_t v = shape.verb_begin; v < shape.verb_end; ++v) {
      switch (d.verbs[v]) {
        case PathVerb::Move:
          path.moveTo(map(*p++));
          break;
        case PathVerb::Line:
          path.lineTo(map(*p++));
          break;
        case PathVerb::Cubic:
          path.cubicTo(map(p[0]), map(p[1]), map(p[2]));
          p += 3;
          break;
        case PathVerb::Close:
          path.closeSubpath();
          break;
      }
    }
    painter.fillPath(path, QColor(shape.fill_rgb[0], shape.fill_rgb[1], shape.fill_rgb[2]));
  }
  painter.end();
}

cv::Mat render_svg_window_to_rgba(const std::string& svg_text, int full_w_px, int full_h_px,
                                  int x0_px, int y0_px, int width_px, int height_px) {
  if (full_w_px < 1 || full_h_px < 1 || width_px < 1 || height_px < 1) {
    throw InvalidArgument("dimensions must be >= 1");
  }
  SvgWindowRenderer renderer(svg_text);
  cv::Mat out(height_px, width_px, CV_8UC4);
  renderer.render(full_w_px, full_h_px, x0_px, y0_px, out);
  return out;
}

cv::Mat render_svg_to_rgba(const std::string& svg_text, int width_px, int height_px) {
  return render_svg_window_to_rgba(svg_text, width_px, height_px, 0, 0, width_px, height_px);
}

cv::Mat tint_svg_render(const cv::Mat& rgba, int grey) {
  CV_Assert(rgba.type() == CV_8UC4);
  const int g = std::clamp(grey, 0, 255);
  if (g == 0) return rgba.clone();
  cv::Mat out(rgba.size(), CV_8UC4);
  const float gf = static_cast<float>(g);
  for (int y = 0; y < rgba.rows; ++y) {
    const uint8_t* src = rgba.ptr<uint8_t>(y);
    uint8_t* dst = out.ptr<uint8_t>(y);
    for (int x = 0; x < rgba.cols; ++x, src += 4, dst += 4) {
      const uint8_t m = std::min({src[0], src[1], src[2]});
      const float darkness = static_cast<float>(255 - m) / 255.0f;
      const float v = 255.0f * (1.0f - darkness) + gf * darkness;
      const auto vb = static_cast<uint8_t>(v);
      dst[0] = dst[1] = dst[2] = vb;
      dst[3] = src[3];
    }
  }
  return out;
}

}  // namespace tessaro
