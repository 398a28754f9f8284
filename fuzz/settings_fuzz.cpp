// SPDX-License-Identifier: GPL-3.0-or-later
// Settings files are typed or edited by hand: any text must give settings
// within every control's range or InvalidArgument, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tessaro/core/errors.h"
#include "tessaro/core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    std::vector<std::string> notes;
    const tessaro::Settings s = tessaro::parse_settings(text, tessaro::Settings{}, &notes);
    // What the program writes it must read back to the same text.
    const std::string written = tessaro::format_settings(s);
    if (tessaro::format_settings(tessaro::parse_settings(written)) != written) __builtin_trap();
  } catch (const tessaro::InvalidArgument&) {
  }
  return 0;
}
