// SPDX-License-Identifier: GPL-3.0-or-later
// Reader of the outline drawings potrace writes as SVG: the XML prolog and
// doctype, metadata, the root's view box, groups with transforms and fill
// colours, and path elements of moveto, lineto, curveto and closepath
// commands (absolute and relative). Anything else a drawing could hold
// (other elements, strokes, styles, arcs, entities) is refused rather than
// drawn in part. Plain functions over text; safe on any thread. A parsed
// drawing is immutable and may be shared by threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tessaro {

enum class PathVerb : uint8_t { Move, Line, Cubic, Close };

enum class FillRule : uint8_t { NonZero, EvenOdd };

// An affine map x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // This map applied after m.
  Affine after(const Affine& m) const;
};

// One filled path element. Its points are in the path's own coordinates;
// transform maps them to the drawing's user units (those of the view box).
struct OutlineShape {
  size_t verb_begin = 0, verb_end = 0;  // range of OutlineDrawing::verbs
  size_t point_begin = 0;               // first of its points
  Affine transform;
  std::array<uint8_t, 3> fill_rgb{0, 0, 0};
  FillRule rule = FillRule::NonZero;
  // Bounds of its points, control points included, in its own coordinates:
  // min x, min y, max x, max y.
  std::array<float, 4> bounds{0, 0, 0, 0};
};

struct OutlineDrawing {
  // The view box, in user units: the region stretched over a render.
  double view_x = 0, view_y = 0, view_w = 1, view_h = 1;
  // Move and Line take one point, Cubic three (two controls, then the end),
  // Close none. Every subpath begins with Move.
  std::vector<PathVerb> verbs;
  std::vector<std::array<float, 2>> points;
  std::vector<OutlineShape> shapes;  // in painting order
};

// Parses SVG text (UTF-8). Shapes filled with "none" are left out.
// Throws InvalidArgument("invalid SVG") for text without an <svg> root, and
// InvalidArgument("invalid SVG: line {n}: {what}") for a document it does not
// understand or that is malformed, e.g. "unsupported element <rect>",
// "unsupported path command 'A'", "unsupported attribute style".
OutlineDrawing parse_outline_svg(std::string_view svg_text);

}  // namespace tessaro
