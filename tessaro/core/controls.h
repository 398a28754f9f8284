// SPDX-License-Identifier: GPL-3.0-or-later
// The one table of the settings: every key of the settings file with its
// section, kind, range or choices, decimals, unit and initial value, the
// label of the control that shows it and its help topic (SETTINGS at the
// end). The settings reader clamps and rounds by it, Settings and
// PipelineParams take their defaults from it, the window builds its sliders,
// spin boxes, check boxes and drop-downs from it, and the reference of the
// settings file in tessaro-cli's help and on the help page is printed from
// it, so a range or default is written once. Constants only; safe anywhere.
#pragma once

#include <array>
#include <cstdint>

namespace tessaro {

struct ControlSpec {
  const char* key;     // the settings key ("threshold"); "" for controls not stored
  double lo, hi;       // range, in the unit shown
  int decimals;        // 0 for a whole-number control
  double step;         // single step, in the unit shown
  double initial;      // value when the window opens, in the unit shown
  const char* suffix;  // unit shown after the value (" cm"), or ""

  constexpr int initial_int() const { return static_cast<int>(initial); }
  constexpr int lo_int() const { return static_cast<int>(lo); }
  constexpr int hi_int() const { return static_cast<int>(hi); }
};

// A check box: its key and whether it starts ticked.
struct SwitchSpec {
  const char* key;
  bool initial;
};

// A drop-down of texts stored as they are: its key, the n texts in the order
// shown, and the index of the one chosen at first.
struct ChoiceSpec {
  const char* key;
  const char* const* choices;
  int n;
  int initial;

  constexpr const char* initial_text() const { return choices[initial]; }
};

// A length control in both unit systems: metric_per_inch converts the
// imperial value shown to the metric one (2.54 for cm, 25.4 for mm), and
// file_per_metric the metric value shown to the unit of the settings file
// (10 for a grid shown in cm and stored in mm, else 1).
// The units the length controls show.
enum class LengthUnits { metric, imperial };

struct LengthControlSpec {
  ControlSpec metric;
  ControlSpec imperial;
  double metric_per_inch;
  double file_per_metric;

  constexpr const ControlSpec& shown(LengthUnits u) const {
    return u == LengthUnits::imperial ? imperial : metric;
  }
  // Settings-file units per unit shown.
  constexpr double file_per_shown(LengthUnits u) const {
    return u == LengthUnits::imperial ? metric_per_inch * file_per_metric : file_per_metric;
  }
};

// The reference grid's colour on the sheets (R, G, B), until one is chosen.
inline constexpr std::array<uint8_t, 3> DEFAULT_GRID_RGB{200, 60, 60};

namespace controls {

// "2. Outline extraction"
inline constexpr ControlSpec THRESHOLD{"threshold", 0, 255, 0, 1, 128, ""};
inline constexpr ControlSpec BLUR{"blur", 0, 10, 0, 1, 3, ""};
inline constexpr ControlSpec CANNY_LOW{"canny_low", 0, 255, 0, 1, 80, ""};
inline constexpr ControlSpec CANNY_HIGH{"canny_high", 0, 255, 0, 1, 180, ""};
inline constexpr ControlSpec TURDSIZE{"turdsize", 0, 200, 0, 1, 4, ""};
inline constexpr ControlSpec ALPHAMAX{"alphamax", 0.0, 1.34, 2, 0.05, 1.0, ""};
inline constexpr ControlSpec OPTTOLERANCE{"opttolerance", 0.0, 2.0, 2, 0.05, 0.2, ""};
// Width of the band that solid ink areas keep along their edges, in mm on
// the canvas; 0 prints them solid.
inline constexpr LengthControlSpec SOLID_AS_OUTLINE{
    {"solid_as_outline_mm", 0.0, 5.0, 1, 0.1, 0.6, " mm"},
    {"solid_as_outline_mm", 0.0, 0.2, 3, 0.005, 0.6 / 25.4, " in"},
    25.4,
    1.0};
// The "drawing" mode's level of detail: few main contours (1) to every fold (10).
inline constexpr ControlSpec DETAIL{"detail", 1, 10, 0, 1, 5, ""};
// Ink pieces and holes in ink smaller than this across, in mm on the canvas,
// are dropped before tracing; 0 keeps them all.
inline constexpr ControlSpec SMALLEST_MARK{"smallest_mark_mm", 0.0, 10.0, 1, 0.1, 1.5, " mm"};

// "3. A4 paneling": metric (cm / mm) and imperial (in) forms.
inline constexpr LengthControlSpec HEIGHT{{"height_cm", 5.0, 600.0, 2, 1.0, 170.0, " cm"},
                                          {"height_cm", 2.0, 240.0, 2, 0.5, 170.0 / 2.54, " in"},
                                          2.54,
                                          1.0};
inline constexpr LengthControlSpec WIDTH{{"", 5.0, 600.0, 2, 1.0, 170.0, " cm"},
                                         {"", 2.0, 240.0, 2, 0.5, 170.0 / 2.54, " in"},
                                         2.54,
                                         1.0};
inline constexpr LengthControlSpec MARGIN{{"margin_mm", 0.0, 30.0, 2, 1.0, 5.0, " mm"},
                                          {"margin_mm", 0.0, 3.0, 3, 0.05, 5.0 / 25.4, " in"},
                                          25.4,
                                          1.0};
inline constexpr LengthControlSpec OVERLAP{{"overlap_mm", 0.0, 50.0, 2, 1.0, 12.0, " mm"},
                                           {"overlap_mm", 0.0, 3.0, 3, 0.05, 12.0 / 25.4, " in"},
                                           25.4,
                                           1.0};
inline constexpr LengthControlSpec GRID_SPACING{
    {"grid_spacing_mm", 0.5, 100.0, 1, 0.5, 10.0, " cm"},
    {"grid_spacing_mm", 0.2, 40.0, 2, 0.25, 10.0 / 2.54, " in"},
    2.54,
    10.0};

// "4. Tints & acrylics"
inline constexpr ControlSpec N_COLORS{"n_colors", 2, 16, 0, 1, 8, ""};
// Counts only below the smallest region's disc at the printed size.
inline constexpr ControlSpec MIN_AREA_PX{"min_area_px", 0, 50000, 0, 50, 0, " px"};
// The smallest region a brush paints, as the diameter of a circle that must
// fit in it at the printed size; 0 keeps every region the area leaves.
inline constexpr LengthControlSpec MIN_REGION_MM{
    {"min_region_mm", 0.0, 30.0, 1, 0.5, 4.0, " mm"},
    {"min_region_mm", 0.0, 1.2, 3, 0.02, 4.0 / 25.4, " in"},
    25.4,
    1.0};

// Tone sliders of the Vector and Zones tabs ("look" section of the settings
// file). The export's defaults (DEFAULT_OUTLINE_GREY, DEFAULT_BOUNDARY_GREY)
// are these.
inline constexpr ControlSpec OUTLINE_TONE{"outline_tone", 0, 255, 0, 1, 0, ""};
inline constexpr ControlSpec ZONE_TONE{"zone_tone", 0, 255, 0, 1, 40, ""};

// Check boxes and drop-downs.
inline constexpr const char* MODE_CHOICES[] = {"combined", "outline", "edges", "drawing"};
inline constexpr ChoiceSpec MODE{"mode", MODE_CHOICES, 4, 3};
inline constexpr SwitchSpec AUTO_THRESHOLD{"auto_threshold", true};
// The Canny levels chosen from the photo's gradients, whatever the sliders say.
inline constexpr SwitchSpec AUTO_CANNY{"auto_canny", true};
inline constexpr SwitchSpec INVERT{"invert", false};
inline constexpr SwitchSpec AUTORUN{"autorun", true};
inline constexpr const char* ORIENTATION_CHOICES[] = {"portrait", "landscape"};
inline constexpr ChoiceSpec ORIENTATION{"orientation", ORIENTATION_CHOICES, 2, 0};
// The papers' keys, in the order of PAPERS (paneling.h).
inline constexpr const char* PAPER_CHOICES[] = {"a4", "letter", "a3"};
inline constexpr ChoiceSpec PAPER{"paper", PAPER_CHOICES, 3, 0};
inline constexpr SwitchSpec MARKS{"marks", true};
// The units the length controls show; the lengths are stored in cm and mm
// either way.
inline constexpr const char* UNITS_CHOICES[] = {"metric", "imperial"};
inline constexpr ChoiceSpec UNITS{"units", UNITS_CHOICES, 2, 0};
inline constexpr SwitchSpec GRID_ENABLED{"grid_enabled", false};
inline constexpr SwitchSpec MAP_PAGE{"map_page", true};
inline constexpr SwitchSpec COLOR_ENABLE{"enable", false};
// The palette drop-down's entry when the window first opens.
inline constexpr const char* DEFAULT_PALETTE = "Maimeri Polycolor (set of 25)";
inline constexpr SwitchSpec ALLOW_MIX{"allow_mix", true};
inline constexpr SwitchSpec ALLOW_MODULATOR{"allow_modulator", false};
inline constexpr SwitchSpec PDF_NUMBERS{"pdf_numbers", true};
inline constexpr SwitchSpec PDF_LEGEND{"pdf_legend", true};
inline constexpr SwitchSpec PDF_PREVIEW{"pdf_preview", true};
// How the colour of a mix is found: "paint" mixes the paints as pigments do,
// "screen" averages their colours as light does (MixingModel, match.h).
inline constexpr const char* MIXING_CHOICES[] = {"paint", "screen"};
inline constexpr ChoiceSpec MIXING{"mixing", MIXING_CHOICES, 2, 0};
// Paint a tint takes per 10 cm² of canvas, for the amounts on the legend:
// about two coats of acrylic.
inline constexpr ControlSpec PAINT_COVERAGE{"paint_ml_per_10cm2", 0.0, 5.0, 2, 0.01, 0.1,
                                            " ml per 10 cm\u00b2"};
// The window opens again on the photo it had at its last close, with its crop.
inline constexpr SwitchSpec REOPEN_LAST_PHOTO{"reopen_last_photo", true};
// The traced outlines on colour sheets, where the zone lines are the drawing:
// left out, printed light, or as on the line-art sheets.
inline constexpr const char* ZONE_OUTLINES_CHOICES[] = {"none", "light", "as line art"};
inline constexpr ChoiceSpec ZONE_OUTLINES{"zone_outlines", ZONE_OUTLINES_CHOICES, 3, 0};

}  // namespace controls

// Every key of the settings file, in the file's order: its section, the
// spec that holds its range or choices and initial value (one of number,
// length, on_off, choice; none for the palette's name and the grid colour,
// whose key and initial value are in name and initial_text), the label of
// the control the window shows it with and the help topic that explains it.
struct SettingEntry {
  const char* section;
  const char* label;
  const char* topic;
  const ControlSpec* number = nullptr;
  const LengthControlSpec* length = nullptr;
  const SwitchSpec* on_off = nullptr;
  const ChoiceSpec* choice = nullptr;
  const char* name = "";
  const char* initial_text = "";

  constexpr const char* key() const {
    return number   ? number->key
           : length ? length->metric.key
           : on_off ? on_off->key
           : choice ? choice->key
                    : name;
  }
};

inline constexpr SettingEntry SETTINGS[] = {
    {"pipeline", "mode", "ctrl_mode", nullptr, nullptr, nullptr, &controls::MODE},
    {"pipeline", "threshold", "ctrl_threshold", &controls::THRESHOLD},
    {"pipeline", "auto", "ctrl_threshold", nullptr, nullptr, &controls::AUTO_THRESHOLD},
    {"pipeline", "blur", "ctrl_blur", &controls::BLUR},
    {"pipeline", "faint edges", "ctrl_canny", &controls::CANNY_LOW},
    {"pipeline", "strong edges", "ctrl_canny", &controls::CANNY_HIGH},
    {"pipeline", "invert (light subject on dark background)", "ctrl_invert", nullptr, nullptr,
     &controls::INVERT},
    {"pipeline", "drop specks up to (px)", "ctrl_potrace", &controls::TURDSIZE},
    {"pipeline", "rounded corners", "ctrl_potrace", &controls::ALPHAMAX},
    {"pipeline", "simpler curves", "ctrl_potrace", &controls::OPTTOLERANCE},
    {"pipeline", "solid areas as outlines", "ctrl_solid_outline", nullptr,
     &controls::SOLID_AS_OUTLINE},
    {"pipeline", "auto-reprocess on changes", "ctrl_autorun", nullptr, nullptr, &controls::AUTORUN},
    {"pipeline", "auto", "ctrl_canny", nullptr, nullptr, &controls::AUTO_CANNY},
    {"pipeline", "detail", "ctrl_detail", &controls::DETAIL},
    {"pipeline", "smallest mark", "ctrl_smallest_mark", &controls::SMALLEST_MARK},
    {"paneling", "subject size", "ctrl_height", nullptr, &controls::HEIGHT},
    {"paneling", "A4 orientation", "ctrl_orientation", nullptr, nullptr, nullptr,
     &controls::ORIENTATION},
    {"paneling", "A4 orientation", "ctrl_orientation", nullptr, nullptr, nullptr, &controls::PAPER},
    {"paneling", "printer margin", "ctrl_margin", nullptr, &controls::MARGIN},
    {"paneling", "sheet overlap", "ctrl_overlap", nullptr, &controls::OVERLAP},
    {"paneling", "registration marks + overlap guides", "ctrl_marks", nullptr, nullptr,
     &controls::MARKS},
    {"paneling", "reference grid", "ctrl_grid", nullptr, nullptr, &controls::GRID_ENABLED},
    {"paneling", "reference grid", "ctrl_grid", nullptr, &controls::GRID_SPACING},
    {"paneling", "reference grid", "ctrl_grid", nullptr, nullptr, nullptr, nullptr,
     "grid_color_rgb", "[200, 60, 60]"},
    {"paneling", "units", "ctrl_units", nullptr, nullptr, nullptr, &controls::UNITS},
    {"paneling", "sheet map as the first page", "ctrl_marks", nullptr, nullptr,
     &controls::MAP_PAGE},
    {"color", "extract tints (colour by number)", "ctrl_colour_enable", nullptr, nullptr,
     &controls::COLOR_ENABLE},
    {"color", "number of tints", "ctrl_n_colors", &controls::N_COLORS},
    {"color", "smallest patch in the photo", "ctrl_min_area", &controls::MIN_AREA_PX},
    {"color", "smallest region", "ctrl_min_area", nullptr, &controls::MIN_REGION_MM},
    {"color", "palette", "ctrl_palette", nullptr, nullptr, nullptr, nullptr, "palette",
     controls::DEFAULT_PALETTE},
    {"color", "propose 2-tube mixes", "ctrl_allow_mix", nullptr, nullptr, &controls::ALLOW_MIX},
    {"color", "\u2026include white/black as 3rd tube", "ctrl_allow_mix", nullptr, nullptr,
     &controls::ALLOW_MODULATOR},
    {"color", "region numbers on PDF", "ctrl_pdf_numbers", nullptr, nullptr,
     &controls::PDF_NUMBERS},
    {"color", "legend page at the end of PDF", "ctrl_pdf_legend", nullptr, nullptr,
     &controls::PDF_LEGEND},
    {"color", "colour preview page (scaled subject)", "ctrl_pdf_preview", nullptr, nullptr,
     &controls::PDF_PREVIEW},
    {"color", "mixing", "ctrl_mixing", nullptr, nullptr, nullptr, &controls::MIXING},
    {"color", "paint per 10 cm\u00b2", "ctrl_mixing", &controls::PAINT_COVERAGE},
    {"color", "outlines on colour sheets", "ctrl_zone_outlines", nullptr, nullptr, nullptr,
     &controls::ZONE_OUTLINES},
    {"color", "pinned colours", "ctrl_pinned", nullptr, nullptr, nullptr, nullptr, "pinned", "[]"},
    {"look", "Outline tone:", "ctrl_outline_grey", &controls::OUTLINE_TONE},
    {"look", "Zone tone:", "ctrl_outline_grey", &controls::ZONE_TONE},
    {"window", "Reopen the last photo at start", "ctrl_source", nullptr, nullptr,
     &controls::REOPEN_LAST_PHOTO},
};

}  // namespace tessaro
