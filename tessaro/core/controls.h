// The one table of the sidebar's numeric controls and tone sliders: range,
// decimals, step and initial value, in the unit the control shows. The
// settings reader clamps and rounds by it, Settings and PipelineParams take
// their defaults from it, and the window builds its sliders and spin boxes
// from it, so a range or default is written once. Constants only; safe
// anywhere.
#pragma once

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
inline constexpr ControlSpec SOLID_AS_OUTLINE{"solid_as_outline_mm", 0.0, 5.0, 1, 0.1, 0.6, " mm"};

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
inline constexpr ControlSpec MIN_AREA_PX{"min_area_px", 0, 50000, 0, 50, 800, " px"};
// The smallest region a brush paints, as the diameter of a circle that must
// fit in it at the printed size; 0 keeps every region the area leaves.
inline constexpr ControlSpec MIN_REGION_MM{"min_region_mm", 0.0, 30.0, 1, 0.5, 4.0, " mm"};

// Tone sliders of the Vector and Zones tabs ("look" section of the settings
// file). The export's defaults (DEFAULT_OUTLINE_GREY, DEFAULT_BOUNDARY_GREY)
// are these.
inline constexpr ControlSpec OUTLINE_TONE{"outline_tone", 0, 255, 0, 1, 0, ""};
inline constexpr ControlSpec ZONE_TONE{"zone_tone", 0, 255, 0, 1, 40, ""};

}  // namespace controls
}  // namespace tessaro
