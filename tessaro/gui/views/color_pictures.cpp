// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/views/color_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/core/utility.hpp>

namespace tessaro {

QImage posterized_image(const QuantizeResult& qr) {
  const cv::Mat& labels = qr.labels;
  if (labels.empty() || labels.type() != CV_32SC1) return QImage();
  const int k = qr.n_colors();
  std::vector<QRgb> lut(static_cast<size_t>(k));
  for (int c = 0; c < k; ++c) {
    const Rgb rgb = qr.center_rgb(c);
    lut[static_cast<size_t>(c)] = qRgb(rgb[0], rgb[1], rgb[2]);
  }
  QImage out(labels.cols, labels.rows, QImage::Format_RGB32);
  if (out.isNull()) return out;
  for (int y = 0; y < labels.rows; ++y) {
    const int32_t* src = labels.ptr<int32_t>(y);
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < labels.cols; ++x) {
      const int32_t l = src[x];
      // A label outside 0 to k - 1 has no table entry and is painted black.
      dst[x] = (l >= 0 && l < k) ? lut[static_cast<size_t>(l)] : qRgb(0, 0, 0);
    }
  }
  return out;
}

int zone_tone(int grey, int coverage) {
  // Grey 100 at coverage 128 gives 255 - 128 * 155 / 255 = 177.2, so 177; coverage 0 gives 255 and
  // coverage 255 the grey itself.
  return static_cast<int>(std::nearbyint(255.0 - coverage * (255.0 - grey) / 255.0));
}

QImage toned_zones_image(const cv::Mat& mask, int grey) {
  if (mask.empty() || mask.type() != CV_8UC1) return QImage();
  const int g = std::clamp(grey, 0, 255);
  // White paper under a line of tone g covering c / 255 of the pixel.
  QRgb lut[256];
  for (int c = 0; c < 256; ++c) {
    const int v = zone_tone(g, c);
    lut[c] = qRgb(v, v, v);
  }
  QImage out(mask.cols, mask.rows, QImage::Format_RGB32);
  if (out.isNull()) return out;
  // Bands of rows on every core: the zone tone waits for this pass.
  uchar* bits = out.bits();  // detaches once, here
  const qsizetype stride = out.bytesPerLine();
  // Each band writes only its own rows, so no lock is needed. The call returns after the last
  // band, so the locals captured by reference outlive their use.
  cv::parallel_for_(cv::Range(0, mask.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const uint8_t* src = mask.ptr<uint8_t>(y);
      auto* dst = reinterpret_cast<QRgb*>(bits + y * stride);
      for (int x = 0; x < mask.cols; ++x) dst[x] = lut[src[x]];
    }
  });
  return out;
}

}  // namespace tessaro
