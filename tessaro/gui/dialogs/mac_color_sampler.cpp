// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/dialogs/mac_color_sampler.h"

#include <algorithm>
#include <cmath>

namespace tessaro::mac_color_sampler {

namespace {

int channel(double component) {
  if (!(component == component)) return 0;  // not a number
  const double v = std::nearbyint(component * 255.0);
  return static_cast<int>(std::clamp(v, 0.0, 255.0));
}

}  // namespace

Rgb components_to_rgb(double r, double g, double b) { return {channel(r), channel(g), channel(b)}; }

#ifndef __APPLE__
// Off Apple platforms there is no system sampler (the AppKit side lives in
// mac_color_sampler_apple.mm and is built only there).
bool available() { return false; }

void pick(Callback callback) {
  if (callback) callback(std::nullopt);
}
#endif

}  // namespace tessaro::mac_color_sampler
