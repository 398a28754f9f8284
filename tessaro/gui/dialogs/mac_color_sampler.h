// SPDX-License-Identifier: GPL-3.0-or-later
// The system screen colour sampler of macOS 10.15 and later (a loupe that
// needs no screen-recording permission). Everywhere else it is absent and
// the screen eyedropper serves instead. GUI (main) thread only.
#pragma once

#include <functional>
#include <optional>

#include "tessaro/core/palette/color_space.h"

namespace tessaro::mac_color_sampler {

// The picked colour in sRGB, or nothing when the user cancelled.
using Callback = std::function<void(std::optional<Rgb>)>;

// True only on macOS when the sampler exists at run time; false in every
// other case, never an error.
bool available();

// Shows the sampler and returns at once; callback is called exactly once,
// later, on the main thread. Where the sampler is not available the callback
// gets nothing at once.
void pick(Callback callback);

// Sampler components (0.0 to 1.0) to 8-bit channels: × 255, rounded half to
// even, clamped to 0..255. (1.0, 0.5, 0.0) -> (255, 128, 0).
Rgb components_to_rgb(double r, double g, double b);

}  // namespace tessaro::mac_color_sampler
