#include "tessaro/core/render.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>

#include "tessaro/core/errors.h"

namespace tessaro {

SvgWindowRenderer::SvgWindowRenderer(const std::string& svg_text)
    : renderer_(std::make_unique<QSvgRenderer>(QByteArray::fromStdString(svg_text))) {
  if (!renderer_->isValid()) throw InvalidArgument("invalid SVG");
}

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
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // A translation by whole pixels keeps every pixel identical to the same
  // window of the whole render.
  painter.translate(-x0_px, -y0_px);
  renderer_->render(&painter, QRectF(0, 0, full_w_px, full_h_px));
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
