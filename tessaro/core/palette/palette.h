// SPDX-License-Identifier: GPL-3.0-or-later
// Paints, palettes and the palette JSON file, plus the searches that match a
// Lab colour to a paint or a mix of paints (implemented in mix_search.cpp).
// Plain values: a Palette is never changed while a search reads it, so any
// thread may use its own copy or share a const one.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tessaro/core/mat_fwd.h"
#include "tessaro/core/palette/color_space.h"

namespace tessaro {

struct AcrylicPaint {
  std::string name;
  std::string brand;  // maker or range, may be empty
  std::string code;   // maker's colour code as text ("018"), may be empty
  Rgb rgb{128, 128, 128};

  // rgb_to_lab(rgb); recomputed on every call.
  Lab lab() const;
  // "#RRGGBB" in upper-case hex: (0, 128, 255) -> "#0080FF".
  std::string hex() const;
  // "{brand} {code} · {name}" with the empty parts of the head left out, or
  // the name alone when brand and code are both empty: "510 · Grigio Freddo".
  std::string label() const;

  bool operator==(const AcrylicPaint& o) const {
    return name == o.name && brand == o.brand && code == o.code && rgb == o.rgb;
  }
  bool operator!=(const AcrylicPaint& o) const { return !(*this == o); }
};

// A colour distance as the searches compare it: dE = sqrt(sq) / den. A mix on
// the grid of n steps is its paints' Lab triples weighted by whole numbers
// over n (n² for three paints), so with whole-number Lab triples (every
// rgb_to_lab result) sq is a whole number, held exactly in a double, and
// distances, ties and margins are decided exactly.
struct ExactDistance {
  double sq = 0.0;
  int den = 1;
  double value() const;
};

// Whether a + margin < b. Exact when sq of both are whole numbers and margin
// times the common denominator is whole (0.5 and 0.7 with the default grid);
// in floating point otherwise.
bool beats_by_margin(const ExactDistance& a, double margin, const ExactDistance& b);

// Results of the searches. Paint indices are positions in Palette::paints;
// every search keeps the first of equal candidates in its visiting order.
// dE is for display; dist decides.
struct NearestPaint {
  int index = -1;
  double dE = 0.0;
  ExactDistance dist;
};
// Paint i takes fraction f (a multiple of 0.05 in [0.1, 0.9]), paint j 1 - f; i < j.
struct Mix2 {
  int i = -1, j = -1;
  double f = 0.0;
  double dE = 0.0;
  ExactDistance dist;  // den 20
};
// Chromatic paints i < j share 1 - g in the ratio t : 1 - t; modulator m takes g.
// Fractions: f_i = (1 - g) t, f_j = (1 - g)(1 - t), f_m = g.
struct Mix3 {
  int i = -1, j = -1;
  double t = 0.0;
  int m = -1;
  double g = 0.0;
  double dE = 0.0;
  ExactDistance dist;  // den 400
};
// Paint indices, each list ascending; together they cover every paint once.
struct ModulatorSplit {
  std::vector<int> chromatic;
  std::vector<int> modulators;  // whites, blacks and greys
};

// The most paints a palette may have (the mix search grows with their square)
// and the largest palette file read: a full palette file is well below both.
inline constexpr size_t MAX_PALETTE_PAINTS = 10'000;
inline constexpr std::uint64_t MAX_PALETTE_FILE_BYTES = std::uint64_t(8) << 20;

struct Palette {
  std::string name = "Custom";
  std::vector<AcrylicPaint> paints;

  // N x 3 CV_32F: the Lab of every paint in palette order (0 x 3 when empty).
  cv::Mat lab_matrix() const;

  // The palette as the JSON object of the palette file: {"name", "paints":
  // [{"name", "brand", "code", "rgb": [r, g, b]}, ...]} in that member order.
  nlohmann::ordered_json to_dict() const;
  // Builds a palette from such a value. Missing "name" gives "Custom", missing
  // "paints" no paints, missing "brand"/"code" empty texts. Throws
  // InvalidArgument naming what is wrong, the paint by its 1-based position
  // and, when it has one, its name: "palette file: top level is not an
  // object", "palette file: paint 3 is not an object", "palette file: paint 3
  // \"Blu\" has no \"rgb\"", "palette file: paint 3 \"Blu\" has an invalid
  // \"rgb\" (need three whole numbers 0-255)", "palette file: paint 3 has a
  // \"name\" that is not a text", "palette file: \"paints\" is not a list",
  // "palette file: 20000 paints, more than the 10000 a palette may have".
  static Palette from_dict(const nlohmann::json& value);

  // Writes the palette file whole (temporary file beside it, then renamed):
  // UTF-8, two-space indent, non-ASCII as itself, no line end after the last
  // brace. Throws IoError("cannot write {path}: {reason}").
  void save(const std::filesystem::path& path) const;
  // Reads a palette file. Throws FileNotFound("cannot read {path}: {reason}")
  // when it cannot be read (a FIFO or a device: "not a regular file"),
  // InvalidArgument("{file}: a palette file of at most 8 MB is read; this one
  // is {n} bytes") above MAX_PALETTE_FILE_BYTES, InvalidArgument("{file}:
  // {parser message}") for text that is not UTF-8 JSON, and the errors of
  // from_dict.
  static Palette load(const std::filesystem::path& path);

  // The paint nearest to target. Throws InvalidArgument("palette is empty").
  NearestPaint nearest(const Lab& target_lab) const;
  // The best mix of two paints; nothing with fewer than two distinct colours.
  // fraction_step must be 1/n for a whole n up to 1000 (else
  // InvalidArgument("fraction step must be 1/n for a whole n up to 1000")),
  // and so for best_mix3; bounds off the grid are narrowed onto it.
  std::optional<Mix2> best_mix2(const Lab& target_lab, double fraction_step = 0.05,
                                double min_frac = 0.1) const;
  // Paints with chroma below chroma_threshold are modulators.
  ModulatorSplit classify_modulators(double chroma_threshold = 8.0) const;
  // The best mix of two chromatic paints and one modulator; nothing with
  // fewer than two chromatic paints or no modulator.
  std::optional<Mix3> best_mix3(const Lab& target_lab, double fraction_step = 0.05,
                                double min_chromatic_frac = 0.1, double max_modulator_frac = 0.6,
                                double chroma_threshold = 8.0) const;

  bool operator==(const Palette& o) const { return name == o.name && paints == o.paints; }
  bool operator!=(const Palette& o) const { return !(*this == o); }
};

// A raw fraction x snapped to the step grid: x / step rounded half to even,
// times step, clipped to [lo, hi]; all in double, so any finite x is safe.
double snap_fraction(double x, double step, double lo, double hi);

}  // namespace tessaro
