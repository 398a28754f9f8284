// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: every parameter of the line-art, sheet and tint controls
// as one JSON object, read with the same conversions and ranges as the
// controls and written whole. Used by the window and by tessaro-cli.
// Plain functions over values; safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tessaro/core/controls.h"
#include "tessaro/core/pipeline_params.h"

namespace tessaro {

inline constexpr int SETTINGS_VERSION = 1;

// Lengths in canonical units: centimetres for the height, millimetres for the
// rest. Ranges, decimals and defaults are the controls' (controls.h).
struct PanelingSettings {
  double height_cm = controls::HEIGHT.metric.initial;
  std::string orientation = controls::ORIENTATION.initial_text();  // "portrait" or "landscape"
  std::string paper = controls::PAPER.initial_text();              // a key of PAPERS (paneling.h)
  double margin_mm = controls::MARGIN.metric.initial;
  double overlap_mm = controls::OVERLAP.metric.initial;
  bool marks = controls::MARKS.initial;
  bool grid_enabled = controls::GRID_ENABLED.initial;
  // Stored in mm; the control shows whole tenths of a centimetre.
  double grid_spacing_mm =
      controls::GRID_SPACING.metric.initial * controls::GRID_SPACING.file_per_metric;
  std::array<int, 3> grid_color_rgb{DEFAULT_GRID_RGB[0], DEFAULT_GRID_RGB[1], DEFAULT_GRID_RGB[2]};
  // The units the window shows ("metric" or "imperial"). A file that names
  // them has its lengths read as the controls take them in those units.
  std::string units = controls::UNITS.initial_text();
  bool map_page = controls::MAP_PAGE.initial;
};

struct ColorSettings {
  bool enable = controls::COLOR_ENABLE.initial;
  int n_colors = controls::N_COLORS.initial_int();
  int min_area_px = controls::MIN_AREA_PX.initial_int();
  double min_region_mm = controls::MIN_REGION_MM.metric.initial;  // at the printed size
  // The palette drop-down's display text; resolved to a palette by the caller.
  std::string palette = controls::DEFAULT_PALETTE;
  bool allow_mix = controls::ALLOW_MIX.initial;
  bool allow_modulator = controls::ALLOW_MODULATOR.initial;
  bool pdf_numbers = controls::PDF_NUMBERS.initial;
  bool pdf_legend = controls::PDF_LEGEND.initial;
  bool pdf_preview = controls::PDF_PREVIEW.initial;
  std::string mixing = controls::MIXING.initial_text();  // "paint" or "screen"
  double paint_ml_per_10cm2 = controls::PAINT_COVERAGE.initial;
  // The outlines on colour sheets: "none", "light" or "as line art".
  std::string zone_outlines = controls::ZONE_OUTLINES.initial_text();
  // Colours (R, G, B) that must be tints, within n_colors.
  std::vector<std::array<int, 3>> pinned;
};

// The greys the sheets print the outlines and the zone boundaries in: the
// tone sliders of the Vector and Zones tabs.
struct LookSettings {
  int outline_tone = controls::OUTLINE_TONE.initial_int();
  int zone_tone = controls::ZONE_TONE.initial_int();
};

// What the window does at start.
struct WindowSettings {
  bool reopen_last_photo = controls::REOPEN_LAST_PHOTO.initial;
};

struct Settings {
  // mode, invert and the controls of the outline group (controls.h);
  // edge_dilate is not stored and keeps its default.
  PipelineParams pipeline;
  // Of the line-art section too: solid ink areas printed as a band of this
  // width along their edges (mm on the canvas; 0 = solid).
  double solid_as_outline_mm = controls::SOLID_AS_OUTLINE.metric.initial;
  bool autorun = controls::AUTORUN.initial;
  PanelingSettings paneling;
  ColorSettings color;
  LookSettings look;
  WindowSettings window;
};

// How the lengths of a file are taken. The window takes them as its length
// controls take input in the units they show: clamped to that unit's range
// and rounded to its decimals, so with inches shown a 3 in (76.2 mm) margin
// is kept although the millimetre control stops at 30. A reader without
// controls (tessaro-cli) takes a file as the window that wrote it had it: a
// length that the inch control shows exactly is kept as written, any other is
// taken as the metric control takes it.
enum class LengthReading { metric, imperial, as_saved };

// Applies a settings JSON text on top of base and returns the result. Only
// keys present change a value; a missing section counts as empty; "version"
// is ignored, and so are unknown sections and keys, each with a note naming
// it ("\"paneling.heigth_cm\": unknown key, ignored"). Integer keys take the number
// truncated toward zero (127.9 -> 127), float keys the number, boolean keys
// true/false or a number (non-zero = true); every value is then clamped to its
// control's range and decimal values are rounded to the control's decimals
// (lengths: see LengthReading); a value outside the range adds a note with
// the range and the value kept ("\"color.n_colors\": 40 is outside 2-16;
// kept 16"); so do an integer key given a fraction ("\"color.n_colors\": 8.9
// is not a whole number; kept 8"), a boolean key given a number ("\"color.enable\":
// 1 is not true or false; taken as true") and a key or section given twice,
// of which the last is used ("\"color\": given twice; the last is used").
// A text key with an unknown value ("mode", "orientation") keeps the base
// value (an unknown "mixing" takes the initial "paint"; a negative
// "paint_ml_per_10cm2" the initial 0.1, each with a note), and a "grid_color_rgb" that is not three
// numbers is ignored; each such case adds a one-line note to *notes when notes is given. Components
// of the grid colour are clamped to 0-255. A file without "paper" keeps the base paper (files
// written before papers could be chosen were all A4, and a reader that starts from Settings{} takes
// them so); an unknown paper is refused rather than printed on the wrong sheets. Throws
// InvalidArgument when the text is not JSON ("invalid JSON: {why}"), the top level or a section is
// not an object ("\"paneling\" must be an object"), a value has the wrong kind ("\"color.n_colors\"
// must be a number"), or the paper is unknown ("\"paneling.paper\" must be \"a4\",
// \"letter\" or \"a3\", not \"legal\""). Nothing is applied then.
Settings parse_settings(const std::string& json_text, const Settings& base = Settings{},
                        std::vector<std::string>* notes = nullptr,
                        LengthReading lengths = LengthReading::metric);

// A settings file is a few hundred bytes; anything above this is not one.
inline constexpr std::uint64_t MAX_SETTINGS_FILE_BYTES = std::uint64_t(1) << 20;

// Reads a settings file (UTF-8) and applies it as parse_settings does.
// Throws FileNotFound("cannot read settings file {path}: {reason}") when the
// file cannot be read (reason: the system's, or "not a regular file" for a
// FIFO or a device), InvalidArgument("{path} is too large ({n} bytes)") above
// MAX_SETTINGS_FILE_BYTES, and InvalidArgument with the message "{file name}:
// {why}" when its content is refused.
Settings read_settings_file(const std::filesystem::path& path, const Settings& base = Settings{},
                            std::vector<std::string>* notes = nullptr,
                            LengthReading lengths = LengthReading::metric);

// The settings file text: one JSON object with "version" first and the keys
// in their fixed order, two-space indentation, non-ASCII characters as they
// are, floats always with a fractional part (170.0), a final newline.
// "paper" follows "orientation".
std::string format_settings(const Settings& s);

// The reference of the settings file, one line per key of SETTINGS
// (controls.h) in the file's order: "section.key", what it takes (a range
// with its unit, the choices, "true or false") and its initial value, e.g.
//   pipeline.threshold        0 to 255; default 128
// Lengths are given in the file's units (cm for the height, mm for the rest).
std::vector<std::string> settings_reference_lines();

// The same reference as an HTML list for the help page, each key followed
// by its values, its default and the control's label linked to its topic.
std::string settings_reference_html();

// Writes format_settings(s) to path whole: a temporary file beside it renamed
// over it, so a failure leaves the old file as it was.
// Throws IoError("{path}: {why}") when it cannot be written.
void write_settings_file(const std::filesystem::path& path, const Settings& s);

}  // namespace tessaro
