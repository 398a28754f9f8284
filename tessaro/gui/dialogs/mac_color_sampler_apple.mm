// SPDX-License-Identifier: GPL-3.0-or-later
// The AppKit side of the system colour sampler. Built on Apple platforms only.
#include "tessaro/gui/dialogs/mac_color_sampler.h"

#import <AppKit/AppKit.h>

#include <memory>

namespace tessaro::mac_color_sampler {

bool available() {
  if (@available(macOS 10.15, *)) {
    return NSClassFromString(@"NSColorSampler") != nil;
  }
  return false;
}

void pick(Callback callback) {
  if (!available()) {
    if (callback) callback(std::nullopt);
    return;
  }
  if (@available(macOS 10.15, *)) {
    auto shared = std::make_shared<Callback>(std::move(callback));
    NSColorSampler* sampler = [[NSColorSampler alloc] init];
    [sampler showSamplerWithSelectionHandler:^(NSColor* picked) {
      // AppKit calls this on the main thread.
      if (picked == nil) {
        if (*shared) (*shared)(std::nullopt);
        [sampler release];
        return;
      }
      NSColor* srgb = [picked colorUsingColorSpace:[NSColorSpace sRGBColorSpace]];
      NSColor* c = srgb != nil ? srgb : picked;
      if (*shared) {
        (*shared)(components_to_rgb([c redComponent], [c greenComponent], [c blueComponent]));
      }
      [sampler release];  // the handler runs once per sampler (manual reference counting)
    }];
  }
}

}  // namespace tessaro::mac_color_sampler
