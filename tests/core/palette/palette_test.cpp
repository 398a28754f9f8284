// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/palette/palette.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <fstream>
#include <sstream>

#include "core/test_util.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/palette/palette_library.h"
#include "tessaro/core/paths.h"

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, which the layout test needs because it compares line
// ends too.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The temporary stream is closed at the end of the statement, so the text is written out before
// the caller goes on to read the file.
void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

TEST(PaletteTest, LabelAndHex) {
  struct Case {
    const char* brand;
    const char* code;
    const char* name;
    const char* label;
  };
  // Brand and code are joined by a space, and the middle dot appears only if at least one of them
  // is set. With neither, the label is the bare name.
  const Case cases[] = {
      {"Maimeri Acrilico", "003", "Argento", "Maimeri Acrilico 003 \u00B7 Argento"},
      {"Maimeri Polycolor", "018", "Bianco di Titanio",
       "Maimeri Polycolor 018 \u00B7 Bianco di Titanio"},
      {"", "510", "Grigio Freddo", "510 \u00B7 Grigio Freddo"},
      {"Brand", "", "Rosso", "Brand \u00B7 Rosso"},
      {"", "", "Titanium White", "Titanium White"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((AcrylicPaint{c.name, c.brand, c.code, {1, 2, 3}}.label()), c.label);
  }
  // Two upper-case digits per channel, padded with zero: 0 gives 00 and 128 gives 80.
  EXPECT_EQ((AcrylicPaint{"x", "", "", {0, 128, 255}}.hex()), "#0080FF");
  EXPECT_EQ((AcrylicPaint{"x", "", "", {245, 245, 240}}.hex()), "#F5F5F0");
  EXPECT_EQ(AcrylicPaint{}.rgb, (Rgb{128, 128, 128}));
}

TEST(PaletteTest, LabMatrixShapes) {
  // No paints still means three columns, so the result fits calls that take N x 3 matrices, such
  // as delta_e76, without a special case.
  const cv::Mat empty = Palette{}.lab_matrix();
  EXPECT_EQ(empty.rows, 0);
  EXPECT_EQ(empty.cols, 3);
  const cv::Mat poly = builtin_maimeri_polycolor().lab_matrix();
  ASSERT_EQ(poly.rows, 25);
  ASSERT_EQ(poly.cols, 3);
  ASSERT_EQ(poly.type(), CV_32F);
  const Lab first = rgb_to_lab(Rgb{245, 245, 240});
  // Compared exactly, so the matrix must hold the very floats that rgb_to_lab gives for the single
  // colour.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(poly.at<float>(0, c), first[c]);
}

TEST(PaletteTest, BuiltinsAreFreshAndComplete) {
  struct Case {
    Palette (*make)();
    const char* name;
    size_t count;
    const char* first_label;
  };
  const Case cases[] = {
      {builtin_maimeri_polycolor, "Maimeri Polycolor (set of 25)", 25,
       "Maimeri Polycolor 018 \u00B7 Bianco di Titanio"},
      {builtin_maimeri_acrilico_200ml, "Maimeri Acrilico 200ml (full kit, 98)", 98,
       "Maimeri Acrilico 003 \u00B7 Argento"},
      {builtin_generic, "Generic multi-brand (30)", 30, "Titanium White"},
  };
  for (const Case& c : cases) {
    Palette p = c.make();
    EXPECT_EQ(p.name, c.name);
    ASSERT_EQ(p.paints.size(), c.count);
    EXPECT_EQ(p.paints[0].label(), c.first_label);
    // A change to one returned palette must not reach the next caller: after a paint is dropped
    // here, a second make() still has to return the full count.
    p.paints.erase(p.paints.begin());
    EXPECT_EQ(c.make().paints.size(), c.count) << c.name;
  }
  const Palette a = builtin_maimeri_acrilico_200ml();
  EXPECT_EQ(a.paints[97].label(), "Maimeri Acrilico 540 \u00B7 Nero Di Marte");
  EXPECT_EQ(a.paints[97].rgb, (Rgb{25, 20, 15}));
  EXPECT_EQ(a.paints[75].name, "Verde Smeraldo (Paolo Veronese)");
  EXPECT_EQ(builtin_generic().paints[29].rgb, (Rgb{26, 26, 26}));
  EXPECT_EQ(builtin_maimeri_polycolor().paints[24].code, "535");
  EXPECT_EQ(empty_custom(), Palette{});
  EXPECT_EQ(builtin_palette("generic"), builtin_generic());
  // An unknown key gives an empty result, unlike an unknown caption, for which
  // palette_by_display_name throws.
  EXPECT_FALSE(builtin_palette("nope"));
}

TEST(PaletteFileTest, RoundTripKeepsEverything) {
  test::TempDir tmp;
  Palette p;
  p.name = "Caf\u00E9 tubes";
  // The quotes in the second name need escaping in JSON, and codes such as "007" must stay text or
  // they would lose their leading zeros.
  p.paints = {{"Rosso", "", "", {200, 30, 30}},
              {"Blu \"scuro\"", "Brand", "007", {0, 0, 255}},
              {"Bianco", "", "018", {255, 255, 255}}};
  const fs::path file = tmp.path() / "p.json";
  p.save(file);
  EXPECT_EQ(Palette::load(file), p);
  for (Palette (*make)() : {builtin_maimeri_acrilico_200ml, builtin_generic}) {
    // Both sets go to the path already in use, so save() must replace the earlier palette
    // completely.
    make().save(file);
    EXPECT_EQ(Palette::load(file), make());
  }
}

TEST(PaletteFileTest, ExactLayout) {
  test::TempDir tmp;
  Palette p;
  p.name = "Caf\u00E9";
  p.paints = {{"Rosso", "", "07", {200, 30, 0}}};
  p.save(tmp.path() / "a.json");
  // The layout is fixed byte for byte: two-space indent, keys in the order name, brand, code, rgb,
  // accented text as plain UTF-8 rather than an escape, and no newline at the end. An empty brand
  // is written out too.
  EXPECT_EQ(read_file(tmp.path() / "a.json"),
            "{\n"
            "  \"name\": \"Caf\u00E9\",\n"
            "  \"paints\": [\n"
            "    {\n"
            "      \"name\": \"Rosso\",\n"
            "      \"brand\": \"\",\n"
            "      \"code\": \"07\",\n"
            "      \"rgb\": [\n"
            "        200,\n"
            "        30,\n"
            "        0\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}");
  // A default palette carries the name "Custom", and its empty paint list stays on one line.
  Palette{}.save(tmp.path() / "b.json");
  EXPECT_EQ(read_file(tmp.path() / "b.json"), "{\n  \"name\": \"Custom\",\n  \"paints\": []\n}");
}

TEST(PaletteFileTest, DefaultsAndIgnoredMembers) {
  test::TempDir tmp;
  // A missing name or paint list falls back to that of a default palette, so even an empty object
  // loads.
  write_file(tmp.path() / "a.json", R"({"paints": []})");
  EXPECT_EQ(Palette::load(tmp.path() / "a.json"), Palette{});
  write_file(tmp.path() / "b.json", "{}");
  EXPECT_EQ(Palette::load(tmp.path() / "b.json"), Palette{});
  write_file(
      tmp.path() / "c.json",
      R"({"name": "N", "notes": 1, "paints": [{"name": "A", "rgb": [1, 2, 3.0], "notes": "x"}]})");
  // 3.0 counts as a whole number, and the missing brand and code become empty. The unknown "notes"
  // members are dropped on loading, so saving again loses them.
  const Palette c = Palette::load(tmp.path() / "c.json");
  ASSERT_EQ(c.paints.size(), 1u);
  EXPECT_EQ(c.paints[0], (AcrylicPaint{"A", "", "", {1, 2, 3}}));
  c.save(tmp.path() / "c.json");
  EXPECT_EQ(read_file(tmp.path() / "c.json").find("notes"), std::string::npos);
}

TEST(PaletteFileTest, RefusesBadContentNamingTheProblem) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Paints are counted from 1 in the messages, and the paint's name is added when it is a usable
  // text. A channel of 3.5 is refused although 3.0 loads.
  const Case cases[] = {
      {R"([1, 2])", "palette file: top level is not an object"},
      {R"({"paints": [3]})", "palette file: paint 1 is not an object"},
      {R"({"paints": [{"name": "A", "rgb": [1, 2, 3]}, {"name": "Blu"}]})",
       "palette file: paint 2 \"Blu\" has no \"rgb\""},
      {R"({"paints": [{"rgb": [1, 2, 3]}]})", "palette file: paint 1 has no \"name\""},
      {R"({"paints": [{"name": "Blu", "rgb": [1, 2]}]})",
       "palette file: paint 1 \"Blu\" has an invalid \"rgb\" (need three whole numbers 0-255)"},
      {R"({"paints": [{"name": "Blu", "rgb": [1, 2, 256]}]})",
       "palette file: paint 1 \"Blu\" has an invalid \"rgb\" (need three whole numbers 0-255)"},
      {R"({"paints": [{"name": "Blu", "rgb": [1, 2, -1]}]})",
       "palette file: paint 1 \"Blu\" has an invalid \"rgb\" (need three whole numbers 0-255)"},
      {R"({"paints": [{"name": "Blu", "rgb": [1, 2, 3.5]}]})",
       "palette file: paint 1 \"Blu\" has an invalid \"rgb\" (need three whole numbers 0-255)"},
      {R"({"paints": [{"name": "Blu", "rgb": ["1", 2, 3]}]})",
       "palette file: paint 1 \"Blu\" has an invalid \"rgb\" (need three whole numbers 0-255)"},
      {R"({"paints": [{"name": "Blu", "rgb": "#FFFFFF"}]})",
       "palette file: paint 1 \"Blu\" has an invalid \"rgb\" (need three whole numbers 0-255)"},
      {R"({"paints": [{"name": 5, "rgb": [1, 2, 3]}]})",
       "palette file: paint 1 has a \"name\" that is not a text"},
      {R"({"name": null})", "palette file: the palette has a \"name\" that is not a text"},
      {R"({"paints": {}})", "palette file: \"paints\" is not a list"},
  };
  for (const Case& c : cases) {
    try {
      // from_dict gets parsed JSON and knows no file, so its messages start with "palette file";
      // the errors from load() checked further down start with the file's own name.
      Palette::from_dict(nlohmann::json::parse(c.text));
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const InvalidArgument& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
}

TEST(PaletteFileTest, UnreadableOrBrokenFilesFailClearly) {
  test::TempDir tmp;
  EXPECT_THROW(Palette::load(tmp.path() / "missing.json"), FileNotFound);
  // Cut-off JSON, a byte order mark before valid JSON, and a Latin-1 byte that is not UTF-8 all
  // count as bad content, so they raise InvalidArgument and not a file error.
  const std::pair<const char*, std::string> cases[] = {
      {"broken.json", "{\"name\": "},
      {"bom.json", "\xEF\xBB\xBF{}"},
      {"latin1.json", "{\"name\": \"Caf\xE9\"}"},
  };
  for (const auto& [name, text] : cases) {
    write_file(tmp.path() / name, text);
    try {
      Palette::load(tmp.path() / name);
      ADD_FAILURE() << name;
    } catch (const InvalidArgument& e) {
      // rfind with position 0 can match only at the start, so this asks whether the message begins
      // with the file name.
      EXPECT_EQ(std::string(e.what()).rfind(name, 0), 0u) << e.what();
    }
  }
}

TEST(PaletteFileTest, FailedSaveLeavesTheOldFile) {
  test::TempDir tmp;
  const fs::path file = tmp.path() / "p.json";
  builtin_generic().save(file);
  const std::string before = read_file(file);
  // save() does not create missing parent folders; it reports them as an I/O error.
  EXPECT_THROW(builtin_generic().save(tmp.path() / "no" / "such" / "dir.json"), IoError);
  Palette bad;
  bad.name = "\xFF";  // not UTF-8
  EXPECT_THROW(bad.save(file), InvalidArgument);
  EXPECT_EQ(read_file(file), before);
  // A single entry means that neither failed save left a partial or temporary file, or a new
  // folder, beside the old palette.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST(PaletteLibraryTest, Slugs) {
  // Outer spaces are trimmed first and leave no underscore, while each space or sign inside
  // becomes one of its own: " (" in the first case gives two. Letters outside ASCII are kept, and
  // a name with nothing left becomes "palette".
  const std::pair<const char*, const char*> cases[] = {
      {"Maimeri Polycolor (set of 25)", "Maimeri_Polycolor__set_of_25_"},
      {" Mia tavolozza ", "Mia_tavolozza"},
      {"Caf\u00E9 \u2013 ocre", "Caf\u00E9___ocre"},
      {"Tubi/Miei", "Tubi_Miei"},
      {"   ", "palette"},
      {"", "palette"},
      {"My tubes!", "My_tubes_"},
      {"\u6C34\u5F69 2", "\u6C34\u5F69_2"},
      // Device names Windows reserves, in any case, get a trailing "_".
      {"CON", "CON_"},
      {"nul", "nul_"},
      {" Aux ", "Aux_"},
      {"Prn", "Prn_"},
      {"com1", "com1_"},
      {"COM9", "COM9_"},
      {"Lpt5", "Lpt5_"},
      {"COM\u00B9", "COM\u00B9_"},
      {"NUL.json", "NUL_json"},  // the dot becomes "_": no longer a device name
      {"con.txt", "con_txt"},
      {"CONSOLE", "CONSOLE"},
      {"COM10", "COM10"},
      {"LPT", "LPT"},
      {"AUX 1", "AUX_1"},
  };
  for (const auto& [name, slug] : cases) EXPECT_EQ(palette_slug(name), slug) << name;
  EXPECT_EQ(palette_slug(std::string(70, 'a')), std::string(64, 'a'));
  // 64 characters, not 64 bytes.
  std::string accents;
  // Each of these letters takes two bytes in UTF-8, so the 64 that are kept make 128 bytes.
  for (int k = 0; k < 70; ++k) accents += "\u00E9";
  EXPECT_EQ(palette_slug(accents).size(), 128u);
}

TEST(PaletteLibraryTest, ChoicesAndLookupByCaption) {
  test::TempDir tmp;
  Palette zeta;
  zeta.name = "Zeta";
  zeta.paints = {{"Rosso", "", "", {200, 0, 0}}};
  Palette alpha;
  alpha.name = "Alpha";
  zeta.save(tmp.path() / "a.json");
  alpha.save(tmp.path() / "b.json");
  write_file(tmp.path() / "c.json", "not json");
  write_file(tmp.path() / "d.txt", "{}");
  const std::vector<PaletteChoice> choices = palette_choices(tmp.path());
  // Four fixed entries come first, then the two readable .json files. c.json is left out as broken
  // and d.txt for its extension, though its content alone would load.
  ASSERT_EQ(choices.size(), 6u);
  EXPECT_EQ(choices[0].display_name, "Maimeri Polycolor (set of 25)");
  EXPECT_EQ(choices[0].data, "maimeri_polycolor");
  // The caption is not the palette's own name, which ends in "(full kit, 98)", so code must not
  // compare one with the other.
  EXPECT_EQ(choices[1].display_name, "Maimeri Acrilico 200ml (kit 98)");
  EXPECT_EQ(choices[3].display_name, "Custom (empty)");
  // Stored files are ordered by file name and not by palette name: a.json holds Zeta and so comes
  // before Alpha.
  EXPECT_EQ(choices[4].display_name, "\U0001F4C1 Zeta");
  EXPECT_EQ(choices[4].data, (tmp.path() / "a.json").string());
  EXPECT_EQ(choices[5].display_name, "\U0001F4C1 Alpha");

  EXPECT_EQ(palette_by_display_name("Maimeri Acrilico 200ml (kit 98)", tmp.path()),
            builtin_maimeri_acrilico_200ml());
  EXPECT_EQ(palette_by_display_name("Custom (empty)", tmp.path()), Palette{});
  EXPECT_EQ(palette_by_display_name("\U0001F4C1 Zeta", tmp.path()), zeta);
  try {
    palette_by_display_name("\U0001F4C1 Beta", tmp.path());
    ADD_FAILURE();
  } catch (const InvalidArgument& e) {
    EXPECT_STREQ(e.what(), "unknown palette: \U0001F4C1 Beta");
  }
  // Only the full caption is accepted: neither the name without its folder sign nor the key kept
  // in data will do.
  EXPECT_THROW(palette_by_display_name("Zeta", tmp.path()), InvalidArgument);
  EXPECT_THROW(palette_by_display_name("maimeri_polycolor", tmp.path()), InvalidArgument);

  // Has to be set before palette_dir() is called, so that the lookups below without a folder
  // argument search inside the temporary folder.
  test::ScopedEnv xdg("XDG_CONFIG_HOME", (tmp.path() / "cfg").string());
  zeta.save(paths::palette_dir() / "z.json");
  EXPECT_EQ(palette_by_display_name("\U0001F4C1 Zeta"), zeta);
  EXPECT_EQ(palette_by_display_name("Generic multi-brand (30)"), builtin_generic());
}

}  // namespace
// A run with a stored palette reads that palette's own file only: a huge or
// broken file beside it costs nothing, and a second file holding the same
// name does not decide which palette is used.
TEST(PaletteLibraryTest, StoredPaletteIsReadFromItsOwnFile) {
  test::TempDir tmp;
  Palette reds;
  reds.name = "Studio reds";
  reds.paints = {{"Rosso", "", "", {200, 0, 0}}};
  reds.save(tmp.path() / "Studio_reds.json");
  // Same name but another colour, so comparing the result with reds shows which of the two files
  // was read.
  Palette impostor = reds;
  impostor.paints[0].rgb = {0, 0, 200};
  impostor.save(tmp.path() / "0-first.json");  // sorts before the palette's own file
  write_file(tmp.path() / "1-huge.json", "{}");
  // Grows the file to 64 MiB. The added bytes are zeros, so it is no longer valid JSON either.
  std::filesystem::resize_file(tmp.path() / "1-huge.json", 64u << 20);
  EXPECT_EQ(palette_by_display_name("\U0001F4C1 Studio reds", tmp.path()), reds);
  // Its own file refused: said, not replaced by another palette.
  write_file(tmp.path() / "Studio_reds.json", "not json");
  EXPECT_THROW(palette_by_display_name("\U0001F4C1 Studio reds", tmp.path()), InvalidArgument);

  // Imported beside a hand-placed file of the same name, a palette gets a
  // name of its own.
  EXPECT_EQ(unused_palette_name("Studio reds", tmp.path(), tmp.path() / "Studio_reds.json"),
            "Studio reds (2)");
  // Studio_reds.json is broken by now, so the plain name is held by 0-first.json. Once (2) is
  // stored as well, the count has to go on to 3.
  impostor.name = "Studio reds (2)";
  impostor.save(tmp.path() / "2-second.json");
  EXPECT_EQ(unused_palette_name("Studio reds", tmp.path(), tmp.path() / "Studio_reds.json"),
            "Studio reds (3)");
  // A name that no stored palette holds comes back unchanged, without a number.
  EXPECT_EQ(unused_palette_name("Blues", tmp.path(), tmp.path() / "Blues.json"), "Blues");
}

// Two files placed by hand with one name are listed apart, and each caption
// finds its own file again; a name a palette holds is never used for another.
TEST(PaletteLibraryTest, StoredPalettesOfOneNameAreToldApart) {
  test::TempDir tmp;
  Palette one;
  one.name = "One";
  one.paints = {{"Rosso", "", "", {200, 0, 0}}};
  one.save(tmp.path() / "a.json");
  Palette again = one;
  again.paints[0].rgb = {0, 0, 200};
  again.save(tmp.path() / "b.json");
  Palette real = one;
  real.name = "One (2)";
  real.paints[0].rgb = {0, 200, 0};
  real.save(tmp.path() / "c.json");
  std::vector<std::string> shown;
  for (const PaletteChoice& c : palette_choices(tmp.path())) shown.push_back(c.display_name);
  shown.erase(shown.begin(), shown.begin() + 4);  // the built-ins
  EXPECT_EQ(shown, (std::vector<std::string>{"\U0001F4C1 One", "\U0001F4C1 One (3)",
                                             "\U0001F4C1 One (2)"}));
  EXPECT_EQ(palette_by_display_name(shown[0], tmp.path()), one);
  EXPECT_EQ(palette_by_display_name(shown[1], tmp.path()), again);
  EXPECT_EQ(palette_by_display_name(shown[2], tmp.path()), real);
  // The file a name is stored in keeps that name.
  Palette own = one;
  own.paints[0].rgb = {9, 9, 9};
  own.save(tmp.path() / "One.json");
  EXPECT_EQ(palette_by_display_name("\U0001F4C1 One", tmp.path()), own);
  EXPECT_EQ(palette_by_display_name("\U0001F4C1 One (3)", tmp.path()), one);
  EXPECT_EQ(palette_by_display_name("\U0001F4C1 One (4)", tmp.path()), again);
}

// Keeping a palette file among the stored ones: one from elsewhere is copied
// under a name of its own, one already there stays; deleting takes only a
// stored file.
TEST(PaletteLibraryTest, ImportAndDelete) {
  test::TempDir tmp;
  const std::filesystem::path store = tmp.path() / "palettes";
  std::filesystem::create_directory(store);
  Palette reds;
  reds.name = "Studio reds";
  reds.paints = {{"Rosso", "", "", {200, 0, 0}}};
  reds.save(store / "hand-placed.json");
  reds.save(tmp.path() / "reds.json");

  // Planning settles the palette's name and target file. The plain name is already held by
  // hand-placed.json, so this one moves on to (2), and no stored file is replaced.
  PaletteImport copied = plan_palette_import(tmp.path() / "reds.json", store);
  EXPECT_TRUE(copied.copy);
  EXPECT_FALSE(copied.replaces);
  EXPECT_EQ(copied.palette.name, "Studio reds (2)");
  // The file name follows the new name, here Studio_reds__2_.json, so a later lookup by caption
  // can find it as the palette's own file.
  EXPECT_EQ(copied.stored, store / (palette_slug("Studio reds (2)") + ".json"));
  // Must come before the next plan, which reaches (3) only because (2) is now stored. The path in
  // that plan starts with the store but leads out of it through "..", so it still counts as a file
  // from elsewhere.
  finish_palette_import(copied);
  EXPECT_EQ(Palette::load(copied.stored), copied.palette);
  // The same file again: both names are taken now.
  EXPECT_EQ(plan_palette_import(store / ".." / "reds.json", store).palette.name, "Studio reds (3)");
  // A file already in the store keeps both its place and its name; its own entry must not make the
  // name count as taken.
  const PaletteImport kept = plan_palette_import(store / "hand-placed.json", store);
  EXPECT_FALSE(kept.copy);
  EXPECT_EQ(kept.stored, store / "hand-placed.json");
  EXPECT_EQ(kept.palette, reds);
  EXPECT_THROW(plan_palette_import(tmp.path() / "missing.json", store), std::exception);

  // Deleting is limited to files inside the store: a palette outside it and the store folder
  // itself are refused, and reds.json must still exist at the end.
  EXPECT_THROW(delete_user_palette(tmp.path() / "reds.json", store), InvalidArgument);
  EXPECT_THROW(delete_user_palette(store, store), InvalidArgument);
  delete_user_palette(store / "hand-placed.json", store);
  EXPECT_FALSE(std::filesystem::exists(store / "hand-placed.json"));
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "reds.json"));
}

}  // namespace tessaro
