// SPDX-License-Identifier: GPL-3.0-or-later
// The four built-in palettes. Every call builds a new, independent Palette, so
// editing one never changes the tables. Any thread.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "tessaro/core/palette/palette.h"

namespace tessaro {

Palette builtin_maimeri_polycolor();       // "Maimeri Polycolor (set of 25)"
Palette builtin_maimeri_acrilico_200ml();  // "Maimeri Acrilico 200ml (full kit, 98)"
Palette builtin_generic();                 // "Generic multi-brand (30)"
Palette empty_custom();                    // "Custom", no paints

struct BuiltinPalette {
  const char* key;
  Palette (*make)();
};

// The built-ins by key, in drop-down order: "maimeri_polycolor",
// "maimeri_acrilico_200ml", "generic", "custom".
inline constexpr std::array<BuiltinPalette, 4> BUILTIN_PALETTES{{
    {"maimeri_polycolor", &builtin_maimeri_polycolor},
    {"maimeri_acrilico_200ml", &builtin_maimeri_acrilico_200ml},
    {"generic", &builtin_generic},
    {"custom", &empty_custom},
}};

// A fresh built-in palette by key, or nothing for an unknown key.
std::optional<Palette> builtin_palette(const std::string& key);

}  // namespace tessaro
