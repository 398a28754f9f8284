// SPDX-License-Identifier: GPL-3.0-or-later
// Command line of tessaro-cli: the options, their checks and the help text.
// Pure functions; no I/O.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tessaro/core/controls.h"

namespace tessaro::cli {

// A crop in pixels of the upright photo.
struct CropRect {
  long long x = 0, y = 0, width = 0, height = 0;
};

struct Options {
  std::string photo;
  std::string pdf;
  std::string svg;       // empty: no SVG
  std::string settings;  // empty: the standard settings file, else the initial values
  std::optional<CropRect> crop;
  // Grey of the outlines and of the zone boundaries on the sheets, 0 (black)
  // to 255 (white); absent: the settings' "look" section decides.
  std::optional<int> outline_tone;
  std::optional<int> zone_tone;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// A command line or an input the program refuses (exit status 2); what() is
// the one-line message.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the arguments after the program name. "--opt value" and "--opt=value"
// both work, "--" ends the options. With --help or --version the rest is not
// checked. Throws UsageError naming the problem ("missing --pdf OUT.pdf",
// "unknown option --foo", "--crop needs X,Y,W,H, got \"1,2\"").
Options parse_arguments(const std::vector<std::string>& args);

// "X,Y,W,H" as four whole numbers; width and height above 0, x and y not
// negative. Throws UsageError.
CropRect parse_crop(const std::string& text);

// A tone option's value: a whole number in the range of its slider (0 to
// 255). Throws UsageError("--outline-tone needs a whole number from 0 to 255,
// got \"x\"").
int parse_tone(const std::string& option, const std::string& text, const ControlSpec& spec);

// Throws UsageError("crop X,Y,W,H lies outside the WxH photo") unless the
// crop lies inside an image of width_px x height_px.
void check_crop(const CropRect& crop, int width_px, int height_px);

// The --help text, ending in a newline.
std::string help_text();

}  // namespace tessaro::cli
