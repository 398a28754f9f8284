// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/test_util.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/guide_job.h"

namespace tessaro {
namespace {

namespace fs = std::filesystem;

TEST(SettingsTest, DefaultsAreTheControlsInitialValues) {
  const std::string expected = R"json({
  "version": 1,
  "pipeline": {
    "mode": "drawing",
    "threshold": 128,
    "auto_threshold": true,
    "blur": 3,
    "canny_low": 80,
    "canny_high": 180,
    "invert": false,
    "turdsize": 4,
    "alphamax": 1.0,
    "opttolerance": 0.2,
    "solid_as_outline_mm": 0.6,
    "autorun": true,
    "auto_canny": true,
    "detail": 5,
    "smallest_mark_mm": 1.5
  },
  "paneling": {
    "height_cm": 170.0,
    "orientation": "portrait",
    "paper": "a4",
    "margin_mm": 5.0,
    "overlap_mm": 12.0,
    "marks": true,
    "grid_enabled": false,
    "grid_spacing_mm": 100.0,
    "grid_color_rgb": [
      200,
      60,
      60
    ],
    "units": "metric",
    "map_page": true
  },
  "color": {
    "enable": false,
    "n_colors": 8,
    "min_area_px": 0,
    "min_region_mm": 4.0,
    "palette": "Maimeri Polycolor (set of 25)",
    "allow_mix": true,
    "allow_modulator": false,
    "pdf_numbers": true,
    "pdf_legend": true,
    "pdf_preview": true,
    "mixing": "paint",
    "paint_ml_per_10cm2": 0.1,
    "zone_outlines": "none",
    "pinned": []
  },
  "look": {
    "outline_tone": 0,
    "zone_tone": 40
  },
  "window": {
    "reopen_last_photo": true
  }
}
)json";
  EXPECT_EQ(format_settings(Settings{}), expected);
  EXPECT_EQ(Settings{}.pipeline.edge_dilate, PipelineParams{}.edge_dilate);
}

TEST(SettingsTest, ANewFileDrawsAndAFileNamingItsModeKeepsIt) {
  // New settings (no file, or a file without a mode) start in the drawing mode
  // with the levels found from the photo and specks dropped at 1.5 mm.
  for (const Settings& s :
       {Settings{}, parse_settings("{}"), parse_settings(R"({"paneling": {"height_cm": 60}})")}) {
    EXPECT_EQ(s.pipeline.mode, "drawing");
    EXPECT_TRUE(s.pipeline.auto_threshold);
    EXPECT_TRUE(s.pipeline.auto_canny);
    EXPECT_DOUBLE_EQ(s.pipeline.smallest_mark_mm, 1.5);
  }
  // A file written before the drawing mode names its mode and its fixed
  // threshold, and keeps both.
  for (const char* mode : {"combined", "outline", "edges"}) {
    const Settings s = parse_settings(std::string(R"({"pipeline": {"mode": ")") + mode +
                                      R"(", "threshold": 100, "auto_threshold": false}})");
    EXPECT_EQ(s.pipeline.mode, mode);
    EXPECT_FALSE(s.pipeline.auto_threshold);
    EXPECT_EQ(s.pipeline.threshold, 100);
  }
  // Out-of-range detail and smallest mark are clamped and named.
  std::vector<std::string> notes;
  const Settings s =
      parse_settings(R"({"pipeline": {"detail": 40, "smallest_mark_mm": -2}})", Settings{}, &notes);
  EXPECT_EQ(s.pipeline.detail, 10);
  EXPECT_DOUBLE_EQ(s.pipeline.smallest_mark_mm, 0.0);
  EXPECT_EQ(notes, (std::vector<std::string>{"\"pipeline.detail\": 40 is outside 1-10; kept 10",
                                             "\"pipeline.smallest_mark_mm\": -2 is outside 0-10; "
                                             "kept 0"}));
}

TEST(SettingsTest, OnlyPresentKeysChange) {
  // Also: no "version" at all, and an unknown section and key, load the same way.
  Settings s =
      parse_settings(R"({"paneling": {"height_cm": 60}, "extra": 1, "color": {"what": 2}})");
  // Comparing the two formatted texts checks every written key at once: height_cm is the only one
  // that may differ from the defaults.
  Settings expected;
  expected.paneling.height_cm = 60.0;
  EXPECT_EQ(format_settings(s), format_settings(expected));

  // The base differs from the defaults in two places, so a parser that started from fresh Settings
  // would give 8 colours and "combined" and fail. A "version" of 2 is accepted as well.
  Settings base;
  base.color.n_colors = 12;
  base.pipeline.mode = "edges";
  Settings s2 = parse_settings(R"({"version": 2, "pipeline": {"blur": 7}})", base);
  EXPECT_EQ(s2.color.n_colors, 12);
  EXPECT_EQ(s2.pipeline.mode, "edges");
  EXPECT_EQ(s2.pipeline.blur, 7);
}

TEST(SettingsTest, UnknownKeysAndClampedValuesAreNoted) {
  struct Case {
    const char* json;
    const char* note;  // the one note expected
  };
  const Case cases[] = {
      {R"({"paneling": {"heigth_cm": 60}})", R"("paneling.heigth_cm": unknown key, ignored)"},
      {R"({"colour": {"n_colors": 4}})", R"("colour": unknown section, ignored)"},
      {R"({"look": {"outline": 9}})", R"("look.outline": unknown key, ignored)"},
      {R"({"paneling": {"height_cm": -5}})",
       R"("paneling.height_cm": -5 is outside 5-600; kept 5)"},
      {R"({"paneling": {"height_cm": 10000}})",
       R"("paneling.height_cm": 10000 is outside 5-600; kept 600)"},
      {R"({"color": {"n_colors": 40}})", R"("color.n_colors": 40 is outside 2-16; kept 16)"},
      {R"({"pipeline": {"alphamax": 2}})",
       R"("pipeline.alphamax": 2 is outside 0-1.34; kept 1.34)"},
      {R"({"paneling": {"grid_spacing_mm": 1}})",
       R"("paneling.grid_spacing_mm": 1 is outside 5-1000; kept 5)"},
      {R"({"look": {"zone_tone": 300}})", R"("look.zone_tone": 300 is outside 0-255; kept 255)"},
      // Values a control could not show as written, and keys given twice.
      {R"({"color": {"enable": 1}})", R"("color.enable": 1 is not true or false; taken as true)"},
      {R"({"color": {"enable": 0.5}})",
       R"("color.enable": 0.5 is not true or false; taken as true)"},
      {R"({"color": {"n_colors": 8.9}})", R"("color.n_colors": 8.9 is not a whole number; kept 8)"},
      {R"({"color": {"n_colors": 4, "n_colors": 5}})",
       R"("color.n_colors": given twice; the last is used)"},
      {R"({"color": {"n_colors": 4}, "color": {}})", R"("color": given twice; the last is used)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> notes;
    parse_settings(c.json, Settings{}, &notes);
    ASSERT_EQ(notes.size(), 1u) << c.json;
    EXPECT_EQ(notes[0], c.note);
  }
  // Values in range, rounded to a control's decimals, and "version" say nothing.
  std::vector<std::string> notes;
  parse_settings(R"({"version": 1, "pipeline": {"opttolerance": 0.123, "canny_low": 127},
                     "paneling": {"height_cm": 600, "margin_mm": 4.567}})",
                 Settings{}, &notes);
  EXPECT_TRUE(notes.empty()) << notes.front();
  // 3 in, the inch control's top, saved in mm and read back with inches shown.
  parse_settings(R"({"paneling": {"overlap_mm": 76.2}})", Settings{}, &notes,
                 LengthReading::imperial);
  EXPECT_TRUE(notes.empty()) << notes.front();
}

TEST(SettingsTest, TonesAreKeptInTheLookSection) {
  Settings s;
  s.look.outline_tone = 120;
  s.look.zone_tone = 7;
  // Both tones differ from their defaults of 0 and 40, so the round trip fails if either is not
  // written or not read.
  const Settings back = parse_settings(format_settings(s));
  EXPECT_EQ(back.look.outline_tone, 120);
  EXPECT_EQ(back.look.zone_tone, 7);
  // A file without the section keeps the tones it is applied to.
  const Settings kept = parse_settings(R"({"paneling": {"height_cm": 60}})", s);
  EXPECT_EQ(kept.look.outline_tone, 120);
  EXPECT_EQ(kept.look.zone_tone, 7);
}

TEST(SettingsTest, ConversionsAndClampingFollowTheControls) {
  // Integers lose their fraction (799.99 gives 799), while decimals are rounded to the control's
  // places (0.66 gives 0.7). Numbers are also taken for switches: 1 turns invert on and 0 leaves
  // enable off.
  Settings s = parse_settings(R"({
    "pipeline": {"threshold": 300, "blur": -4, "canny_low": 127.9, "canny_high": -0.5,
                 "turdsize": 1e9, "alphamax": 2.0, "opttolerance": 0.123, "invert": 1,
                 "solid_as_outline_mm": 0.66},
    "paneling": {"height_cm": 0.5, "margin_mm": 4.567, "overlap_mm": 99,
                 "grid_spacing_mm": 123.46, "grid_color_rgb": [300, -5, 7.9]},
    "color": {"n_colors": 40, "min_area_px": 799.99, "enable": 0, "min_region_mm": 2.345}
  })");
  EXPECT_EQ(s.pipeline.threshold, 255);
  EXPECT_EQ(s.pipeline.blur, 0);
  EXPECT_EQ(s.pipeline.canny_low, 127);  // truncated, not rounded
  EXPECT_EQ(s.pipeline.canny_high, 0);
  EXPECT_EQ(s.pipeline.turdsize, 200);
  EXPECT_DOUBLE_EQ(s.pipeline.alphamax, 1.34);
  EXPECT_DOUBLE_EQ(s.pipeline.opttolerance, 0.12);  // two decimals, as the spin box
  EXPECT_TRUE(s.pipeline.invert);
  EXPECT_DOUBLE_EQ(s.solid_as_outline_mm, 0.7);  // one decimal
  EXPECT_DOUBLE_EQ(s.paneling.height_cm, 5.0);
  EXPECT_DOUBLE_EQ(s.paneling.margin_mm, 4.57);
  EXPECT_DOUBLE_EQ(s.paneling.overlap_mm, 50.0);
  // 123.46 mm is 12.346 cm, which one decimal makes 12.3 cm, or 123 mm. Rounding in millimetres
  // would have given 123.5.
  EXPECT_DOUBLE_EQ(s.paneling.grid_spacing_mm, 123.0);  // the control holds 12.3 cm
  EXPECT_EQ(s.paneling.grid_color_rgb, (std::array<int, 3>{255, 0, 7}));
  EXPECT_EQ(s.color.n_colors, 16);
  EXPECT_EQ(s.color.min_area_px, 799);
  EXPECT_DOUBLE_EQ(s.color.min_region_mm, 2.3);  // one decimal, as the spin box
  EXPECT_FALSE(s.color.enable);
  // A file written before the smallest region existed gets the usual 4 mm;
  // beyond the control's range is clamped.
  EXPECT_DOUBLE_EQ(parse_settings(R"({"color": {"n_colors": 9}})").color.min_region_mm, 4.0);
  EXPECT_DOUBLE_EQ(parse_settings(R"({"color": {"min_region_mm": 99}})").color.min_region_mm, 30.0);

  Settings low = parse_settings(R"({"paneling": {"grid_spacing_mm": 1, "margin_mm": -3}})");
  EXPECT_DOUBLE_EQ(low.paneling.grid_spacing_mm, 5.0);
  EXPECT_DOUBLE_EQ(low.paneling.margin_mm, 0.0);
  // The comparison above treats -0.0 and 0.0 as equal, so the sign bit is tested apart. A negative
  // zero would be written to a file as "-0.0".
  EXPECT_FALSE(std::signbit(low.paneling.margin_mm));
}

TEST(SettingsTest, LengthsAreTakenInTheUnitsShown) {
  // Values in file units (cm for the height, mm for the rest) and what each
  // reading keeps of them.
  struct Case {
    const char* key;
    double in_file;
    double metric, imperial, as_saved;
  };
  // An inch reading converts, rounds and converts back: 5 mm is 0.19685 in, rounded to 0.197 in,
  // which is 5.0038 mm. Heights and grid spacing keep two inch decimals, margins three. Limits
  // differ as well: a 99 mm overlap stops at 50 mm in metric but at 3 in, 76.2 mm, in imperial.
  const Case cases[] = {
      // 170 cm shows as 66.93 in, which is 170.0022 cm.
      {"height_cm", 170.0, 170.0, 66.93 * 2.54, 170.0},
      {"height_cm", 66.93 * 2.54, 170.0, 66.93 * 2.54, 66.93 * 2.54},
      {"height_cm", 609.6, 600.0, 609.6, 609.6},  // 240 in: past the cm control
      {"margin_mm", 76.2, 30.0, 76.2, 76.2},      // 3 in
      {"margin_mm", 5.0, 5.0, 0.197 * 25.4, 5.0},
      {"margin_mm", 50.0, 30.0, 1.969 * 25.4, 30.0},  // no inch value: as metric
      {"overlap_mm", 99.0, 50.0, 76.2, 50.0},
      {"grid_spacing_mm", 100.0, 100.0, 3.94 * 25.4, 100.0},
      {"grid_spacing_mm", 3.94 * 25.4, 100.0, 3.94 * 25.4, 3.94 * 25.4},
      {"grid_spacing_mm", 1016.0, 1000.0, 1016.0, 1016.0},  // 40 in
  };
  // The last branch takes whatever key is left, so a row for a further length needs a branch of
  // its own here, or it would be checked against the grid spacing.
  auto get = [](const Settings& s, const std::string& key) {
    const PanelingSettings& g = s.paneling;
    return key == "height_cm"    ? g.height_cm
           : key == "margin_mm"  ? g.margin_mm
           : key == "overlap_mm" ? g.overlap_mm
                                 : g.grid_spacing_mm;
  };
  for (const Case& c : cases) {
    // The JSON is built by the library and not typed by hand, so products such as 66.93 * 2.54 are
    // written with enough digits to read back as the same double.
    nlohmann::json j;
    j["paneling"][c.key] = c.in_file;
    const std::string text = j.dump();
    const double tol = 1e-9;
    // Called without a reading, parse_settings must give the metric column, which makes metric the
    // default.
    EXPECT_NEAR(get(parse_settings(text), c.key), c.metric, tol) << text;
    EXPECT_NEAR(get(parse_settings(text, {}, nullptr, LengthReading::imperial), c.key), c.imperial,
                tol)
        << text;
    // as_saved has to recognise the unit from the number itself: 100.076 mm is exactly 3.94 in and
    // stays, as does 100 mm, a metric value. A 99 mm overlap is neither and falls back to the
    // metric limit of 50.
    EXPECT_NEAR(get(parse_settings(text, {}, nullptr, LengthReading::as_saved), c.key), c.as_saved,
                tol)
        << text;
  }
}

TEST(SettingsTest, PinnedColoursRoundTripAndBadEntriesAreNamed) {
  Settings s;
  s.color.n_colors = 3;
  s.color.pinned = {{{200, 30, 40}}, {{250, 220, 10}}};
  EXPECT_EQ(parse_settings(format_settings(s)).color.pinned, s.color.pinned);

  struct Case {
    const char* json;
    std::vector<std::array<int, 3>> pinned;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {R"({"color": {"n_colors": 2, "pinned": [[1, 2, 3], [4, 5, 6], [7, 8, 9]]}})",
       {{{1, 2, 3}}, {{4, 5, 6}}},
       {"\"color.pinned[2]\": more pinned colours than the 2 tints; ignored"}},
      {R"({"color": {"pinned": [[1, 2], "red", [300, -4, 7.9]]}})",
       {{{255, 0, 7}}},
       {"\"color.pinned[0]\" is not three numbers; ignored",
        "\"color.pinned[1]\" is not three numbers; ignored",
        "\"color.pinned[2]\": 300 is outside 0-255; kept 255",
        "\"color.pinned[2]\": -4 is outside 0-255; kept 0"}},
      {R"({"color": {"pinned": {"r": 1}}})",
       {},
       {"\"color.pinned\" is not a list of [red, green, blue]; ignored"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> notes;
    const Settings t = parse_settings(c.json, Settings{}, &notes);
    EXPECT_EQ(t.color.pinned, c.pinned) << c.json;
    EXPECT_EQ(notes, c.notes) << c.json;
  }
}

TEST(SettingsTest, UnknownChoicesAndBadColourAreIgnoredWithANote) {
  std::vector<std::string> notes;
  Settings s = parse_settings(
      R"({"pipeline": {"mode": "sketch"}, "paneling": {"orientation": "Landscape",
          "grid_color_rgb": [1, 2]}, "color": {"palette": "No such palette"}})",
      Settings{}, &notes);
  EXPECT_EQ(s.pipeline.mode, "drawing");          // the initial mode stays
  EXPECT_EQ(s.paneling.orientation, "portrait");  // exact text only
  EXPECT_EQ(s.paneling.grid_color_rgb, (std::array<int, 3>{200, 60, 60}));
  EXPECT_EQ(s.color.palette, "No such palette");  // resolved by the caller
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_NE(notes[0].find("pipeline.mode"), std::string::npos) << notes[0];
  EXPECT_NE(notes[2].find("grid_color_rgb"), std::string::npos) << notes[2];

  Settings t = parse_settings(R"({"paneling": {"grid_color_rgb": ["a", 2, 3]}})");
  EXPECT_EQ(t.paneling.grid_color_rgb, (std::array<int, 3>{200, 60, 60}));
}

// The mixing model and the paint coverage: kept when valid, and a value that
// makes no sense (an unknown model, a negative amount) named in a note with
// the initial value used, whatever the base held.
TEST(SettingsTest, MixingAndCoverageFallBackToTheirInitialValues) {
  Settings base;
  base.color.mixing = "screen";
  base.color.paint_ml_per_10cm2 = 0.3;
  std::vector<std::string> notes;
  const Settings bad =
      parse_settings(R"({"color": {"mixing": "oil", "paint_ml_per_10cm2": -0.5}})", base, &notes);
  EXPECT_EQ(bad.color.mixing, "paint");
  EXPECT_DOUBLE_EQ(bad.color.paint_ml_per_10cm2, 0.1);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], "\"color.mixing\": unknown value \"oil\" ignored; using \"paint\"");
  EXPECT_EQ(notes[1], "\"color.paint_ml_per_10cm2\": -0.5 is negative; using the initial 0.1");

  notes.clear();
  const Settings good = parse_settings(
      R"({"color": {"mixing": "screen", "paint_ml_per_10cm2": 0.255}})", Settings{}, &notes);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(good.color.mixing, "screen");
  EXPECT_DOUBLE_EQ(good.color.paint_ml_per_10cm2, 0.26);  // two decimals, as the control
  EXPECT_EQ(color_run_params(good.color, 0.0).mixing, MixingModel::screen);
  EXPECT_EQ(color_run_params(Settings{}.color, 0.0).mixing, MixingModel::paint);
  const Settings back = parse_settings(format_settings(good));
  EXPECT_EQ(back.color.mixing, "screen");
  EXPECT_DOUBLE_EQ(back.color.paint_ml_per_10cm2, 0.26);
  EXPECT_DOUBLE_EQ(
      parse_settings(R"({"color": {"paint_ml_per_10cm2": 9}})").color.paint_ml_per_10cm2, 5.0);
}

TEST(SettingsTest, WrongKindsAreRefusedNamingTheKey) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({"color": {"n_colors": "eight"}})", "\"color.n_colors\" must be a number, not text"},
      {R"({"pipeline": {"alphamax": null}})", "\"pipeline.alphamax\" must be a number, not null"},
      {R"({"paneling": {"height_cm": true}})",
       "\"paneling.height_cm\" must be a number, not true/false"},
      {R"({"paneling": {"marks": "yes"}})", "\"paneling.marks\" must be true or false, not text"},
      {R"({"pipeline": {"mode": 2}})", "\"pipeline.mode\" must be text, not a number"},
      {R"({"color": {"palette": ["x"]}})", "\"color.palette\" must be text, not a list"},
      {R"({"paneling": [1, 2]})", "\"paneling\" must be an object, not a list"},
      {R"([1, 2])", "settings must be a JSON object, not a list"},
  };
  // ADD_FAILURE lets the loop go on, so one accepted text does not hide the rows after it. Only
  // InvalidArgument is caught; an exception of another type fails the test.
  for (const Case& c : cases) {
    try {
      parse_settings(c.json);
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const InvalidArgument& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.json;
    }
  }
  try {
    parse_settings("{\"color\": ");
    ADD_FAILURE() << "accepted broken JSON";
  } catch (const InvalidArgument& e) {
    // rfind with position 0 can match only at the very start, so this pins the prefix and leaves
    // the parser's own wording after it free.
    EXPECT_EQ(std::string(e.what()).rfind("invalid JSON: ", 0), 0u) << e.what();
  }
}

TEST(SettingsTest, HostileInputIsRefusedNotCrashed) {
  // 200,000 nested lists: code that called itself once per level could run out of stack here. The
  // nesting must end in an ordinary InvalidArgument.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_THROW(parse_settings(deep), InvalidArgument);
  // The byte 0xff never occurs in valid UTF-8, so the text is refused even though its JSON
  // structure is complete.
  EXPECT_THROW(parse_settings(std::string("{\"color\": {\"palette\": \"\xff\"}}")),
               InvalidArgument);
  EXPECT_THROW(parse_settings(""), InvalidArgument);
  // Converting a double this far outside the range of int is undefined in C++, so the limit has to
  // be applied before the conversion for n_colors to come out as 2.
  Settings huge =
      parse_settings(R"({"paneling": {"height_cm": 1e308}, "color": {"n_colors": -1e308}})");
  EXPECT_DOUBLE_EQ(huge.paneling.height_cm, 600.0);
  EXPECT_EQ(huge.color.n_colors, 2);
}

TEST(SettingsTest, FileRoundTripKeepsEveryValueAndText) {
  test::TempDir dir;
  Settings s;
  s.pipeline.mode = "edges";
  s.pipeline.threshold = 17;
  s.pipeline.alphamax = 0.35;
  s.pipeline.auto_threshold = true;
  s.solid_as_outline_mm = 0.0;
  s.autorun = false;
  // 66.93 x 2.54 is 170.0022, the figure looked for in the text below. The file keeps it
  // unrounded; only the metric reading further down brings it back to 170.0.
  s.paneling.height_cm = 66.93 * 2.54;  // as the window saves after showing inches
  s.paneling.orientation = "landscape";
  s.paneling.grid_enabled = true;
  s.paneling.grid_spacing_mm = 100.076;
  s.paneling.grid_color_rgb = {1, 2, 3};
  s.color.enable = true;
  s.color.palette = "\U0001F4C1 Café – ocre";
  fs::path path = dir.path() / "settings.json";
  write_settings_file(path, s);

  const std::string text = test::slurp(path);
  EXPECT_NE(text.find("\"palette\": \"\U0001F4C1 Café – ocre\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"height_cm\": 170.0022"), std::string::npos) << text;
  auto parsed = nlohmann::json::parse(text);
  // The number's type in the file is checked too: a double is written with a decimal point and a
  // count without one.
  EXPECT_TRUE(parsed["paneling"]["height_cm"].is_number_float());
  EXPECT_TRUE(parsed["color"]["n_colors"].is_number_integer());

  // Read back over a different base: every key comes from the file. Lengths
  // pass the controls' decimals again, as in the window.
  Settings other;
  // s leaves n_colors at its default of 8 while this base has 3. Getting 8 back shows that keys
  // are written even when they hold the default.
  other.color.n_colors = 3;
  Settings back = read_settings_file(path, other);
  EXPECT_EQ(back.pipeline.mode, "edges");
  EXPECT_EQ(back.pipeline.threshold, 17);
  EXPECT_DOUBLE_EQ(back.pipeline.alphamax, 0.35);
  EXPECT_TRUE(back.pipeline.auto_threshold);
  EXPECT_EQ(back.solid_as_outline_mm, 0.0);
  EXPECT_FALSE(back.autorun);
  EXPECT_DOUBLE_EQ(back.paneling.height_cm, 170.0);
  EXPECT_EQ(back.paneling.orientation, "landscape");
  EXPECT_TRUE(back.paneling.grid_enabled);
  EXPECT_DOUBLE_EQ(back.paneling.grid_spacing_mm, 100.0);
  EXPECT_EQ(back.paneling.grid_color_rgb, (std::array<int, 3>{1, 2, 3}));
  EXPECT_TRUE(back.color.enable);
  EXPECT_EQ(back.color.n_colors, 8);
  EXPECT_EQ(back.color.palette, s.color.palette);
}

TEST(SettingsTest, FileErrorsNameTheFileAndLeaveTheOldFile) {
  test::TempDir dir;
  fs::path path = dir.path() / "mine.json";
  EXPECT_THROW(read_settings_file(path), FileNotFound);
  // A directory is reported in the same way as a path where nothing exists.
  EXPECT_THROW(read_settings_file(dir.path()), FileNotFound);

  test::spit(path, R"({"color": {"min_area_px": "big"}})");
  try {
    read_settings_file(path);
    ADD_FAILURE() << "accepted";
  } catch (const InvalidArgument& e) {
    // The message starts with the bare file name, without its folder, followed by the parser's own
    // text.
    EXPECT_EQ(std::string(e.what()), "mine.json: \"color.min_area_px\" must be a number, not text");
  }

  // A directory standing where the file should go, or a missing folder, is
  // refused without leaving anything behind.
  fs::create_directory(dir.path() / "taken.json");
  EXPECT_THROW(write_settings_file(dir.path() / "taken.json", Settings{}), IoError);
  EXPECT_THROW(write_settings_file(dir.path() / "no" / "such.json", Settings{}), IoError);
  EXPECT_TRUE(fs::is_directory(dir.path() / "taken.json"));
  // The two entries are mine.json and the directory taken.json. A temporary file left by either
  // refused write would make a third.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

  // Writing over an existing file replaces it whole.
  write_settings_file(path, Settings{});
  // Until this write the file held the refused JSON from above; an exact match shows that none of
  // it remains.
  EXPECT_EQ(test::slurp(path), format_settings(Settings{}));
}

TEST(SettingsTest, PaperRoundTripAndAFileWithoutItKeepsThePaper) {
  test::TempDir dir;
  const fs::path path = dir.path() / "paper.json";
  for (const char* paper : {"a4", "letter", "a3"}) {
    Settings s;
    s.paneling.paper = paper;
    write_settings_file(path, s);
    const std::string text = test::slurp(path);
    // Right after the orientation, A4 included.
    EXPECT_NE(text.find("\"orientation\": \"portrait\",\n    \"paper\": \"" + std::string(paper) +
                        "\",\n    \"margin_mm\""),
              std::string::npos)
        << text;
    EXPECT_EQ(read_settings_file(path).paneling.paper, paper);
  }

  // A file that names only some keys changes only those: without "paper" the
  // base paper stays; read on its own (as tessaro-cli reads it) that is A4,
  // as every file written before papers could be chosen meant.
  Settings letter;
  letter.paneling.paper = "letter";
  EXPECT_EQ(parse_settings(R"({"paneling": {"height_cm": 60}})", letter).paneling.paper, "letter");
  EXPECT_EQ(parse_settings(R"({"paneling": {"height_cm": 60}})").paneling.paper, "a4");
  // The default paper still counts when it is named: "a4" in the file replaces the base's
  // "letter", where leaving the key out would not.
  EXPECT_EQ(parse_settings(R"({"paneling": {"paper": "a4"}})", letter).paneling.paper, "a4");

  // A paper that is not one of the three is refused, naming the key; nothing
  // else is applied.
  const struct {
    const char* json;
    const char* message;
  } bad[] = {
      {R"({"paneling": {"paper": "legal"}})",
       "\"paneling.paper\" must be \"a4\", \"letter\" or \"a3\", not \"legal\""},
      {R"({"paneling": {"paper": "A4"}})",
       "\"paneling.paper\" must be \"a4\", \"letter\" or \"a3\", not \"A4\""},
      {R"({"paneling": {"paper": 4}})", "\"paneling.paper\" must be text, not a number"},
  };
  // An unknown paper throws, whereas an unknown mode or orientation is only noted and ignored. The
  // match is exact, so "A4" is refused like "legal", and a number gets the usual wrong-kind
  // message.
  for (const auto& c : bad) {
    try {
      parse_settings(c.json);
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const InvalidArgument& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.json;
    }
  }
}

// A file that names its units is read in them: the lengths it gives as the
// inch controls take them, and the ones it leaves out rounded as those
// controls would show them, so what is written from it reads back the same.
TEST(SettingsTest, UnitsNamedInTheFileReadItsLengthsInThem) {
  const Settings s = parse_settings(
      R"({"paneling": {"units": "imperial", "grid_spacing_mm": 50.8, "margin_mm": 6.35}})");
  EXPECT_EQ(s.paneling.units, "imperial");
  EXPECT_EQ(s.paneling.grid_spacing_mm, 2.0 * 25.4);
  EXPECT_EQ(s.paneling.margin_mm, 0.25 * 25.4);
  EXPECT_EQ(s.paneling.height_cm, 66.93 * 2.54);  // left out: 170 cm as 66.93 in
  const std::string written = format_settings(s);
  EXPECT_EQ(format_settings(parse_settings(written)), written);
  // The same lengths read in centimetres and millimetres.
  const Settings m = parse_settings(R"({"paneling": {"units": "metric", "grid_spacing_mm": 50.8}})",
                                    Settings{}, nullptr, LengthReading::imperial);
  EXPECT_EQ(m.paneling.units, "metric");
  EXPECT_EQ(m.paneling.grid_spacing_mm, 51.0);  // the control shows whole tenths of a cm
}

}  // namespace
}  // namespace tessaro
