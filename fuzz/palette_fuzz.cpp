// SPDX-License-Identifier: GPL-3.0-or-later
// Palette files come from users and other programs: any bytes must give a
// palette or InvalidArgument, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "tessaro/core/errors.h"
#include "tessaro/core/palette/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  try {
    const tessaro::Palette p = tessaro::Palette::from_dict(value);
    // What is read must write back and read again to the same palette.
    const tessaro::Palette again =
        tessaro::Palette::from_dict(nlohmann::json::parse(p.to_dict().dump()));
    if (again != p) __builtin_trap();
    // The searches grow with the cube of the paint count; real palettes hold
    // a few dozen paints.
    if (!p.paints.empty() && p.paints.size() <= 32) {
      const tessaro::Lab target{128.f, 140.f, 120.f};
      p.nearest(target);
      p.best_mix2(target);
      p.best_mix3(target);
    }
  } catch (const tessaro::InvalidArgument&) {
  }
  return 0;
}
