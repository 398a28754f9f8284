// SPDX-License-Identifier: GPL-3.0-or-later
// The outline drawing's printed size written into its SVG text, so that a
// drawing program opens it at the canvas size. Pure text work; safe on any
// thread.
#pragma once

#include <string>

namespace tessaro {

// svg_text with the width and height of its root <svg> element set to w_mm
// and h_mm ("1275.000mm"), added when missing; everything else, the drawing
// and its viewBox included, exactly as it was. Text without an <svg> element
// is returned unchanged.
std::string svg_with_size_mm(const std::string& svg_text, double w_mm, double h_mm);

}  // namespace tessaro
