// SPDX-License-Identifier: GPL-3.0-or-later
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

// The Zones picture: white paper under the zone lines of mask (CV_8U, the
// lines' coverage 0-255, as zone_line_mask makes it) in grey g (0 black, 255
// invisible white): each pixel zone_tone(g, coverage). Opaque RGB32; null for
// an empty mask.
QImage toned_zones_image(const cv::Mat& mask, int grey);
// The grey of a pixel that a line of grey covers coverage / 255 of.
int zone_tone(int grey, int coverage);

}  // namespace tessaro
