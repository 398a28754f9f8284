// The pictures of a colour result for the Zones and Tints tabs, at the full
// resolution of the cropped photo. Making them grows with the photo, so the
// colour worker prepares them on its own thread, and the zone-tone slider has
// the zones re-toned (a pass over a kept mask) on a worker of its own.
// Pure functions; any thread (QImage, never QPixmap).
#pragma once

#include <QImage>
#include <opencv2/core.hpp>

#include "tessaro/core/colorize/quantize.h"

namespace tessaro {

// Every pixel of qr.labels in its tint's colour, as an opaque RGB32 image
// (the format a pixmap takes without converting). Null for an empty map.
QImage posterized_image(const QuantizeResult& qr);

// The Zones picture: white, with the marked (non-zero) pixels of mask, the
// PDF master's label_boundary_mask of the labels, in grey g, g, g
// (0 black, 255 invisible white). Opaque RGB32; null for an empty mask.
QImage toned_zones_image(const cv::Mat& mask, int grey);

}  // namespace tessaro
