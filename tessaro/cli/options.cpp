// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/cli/options.h"

#include <charconv>

#include "tessaro/core/paths.h"
#include "tessaro/core/settings.h"

namespace tessaro::cli {

namespace {

// Options that take a value, and where the value goes.
std::string* value_slot(Options& o, const std::string& name) {
  // The pointer leads into the caller's Options and is valid only as long as that object. Null
  // doesn't mean an error yet: tone options and --crop also end up there.
  if (name == "--pdf") return &o.pdf;
  if (name == "--svg") return &o.svg;
  if (name == "--settings") return &o.settings;
  return nullptr;
}

// Tones are stored as numbers, so value_slot has no string to offer for them. A name added here
// also needs its own branch in parse_arguments, or its value would land in the crop text.
bool is_tone_option(const std::string& name) {
  return name == "--outline-tone" || name == "--zone-tone";
}

}  // namespace

int parse_tone(const std::string& option, const std::string& text, const ControlSpec& spec) {
  int v = 0;
  auto [next, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it can't use, so the comparison with the end refuses
  // "40px" and "12.5"; a number too large for int comes back as an error code. With limits 0 and
  // 255, 255 passes and 256 throws.
  if (ec != std::errc() || next != text.data() + text.size() || v < spec.lo_int() ||
      v > spec.hi_int()) {
    throw UsageError(option + " needs a whole number from " + std::to_string(spec.lo_int()) +
                     " to " + std::to_string(spec.hi_int()) + ", got \"" + text + "\"");
  }
  return v;
}

CropRect parse_crop(const std::string& text) {
  // Built up front so that each error of form below throws the same text, quoting the whole input
  // and not just the part that failed.
  const UsageError bad("--crop needs X,Y,W,H in whole pixels, got \"" + text + "\"");
  long long v[4];
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      // A comma is due before each number but the first. "1,2" fails here at i = 2, because p has
      // already reached the end.
      if (p == end || *p != ',') throw bad;
      ++p;
    }
    auto [next, ec] = std::from_chars(p, end, v[i]);
    // Catches an empty field as in "1,,3,4", and a number too large for long long.
    if (ec != std::errc() || next == p) throw bad;
    p = next;
  }
  if (p != end) throw bad;
  // from_chars accepts a minus sign, so "-5,0,10,10" gets this far. check_crop builds on these two
  // checks for its arithmetic.
  if (v[0] < 0 || v[1] < 0) throw UsageError("--crop: X and Y must not be negative");
  if (v[2] <= 0 || v[3] <= 0) throw UsageError("--crop: width and height must be above 0");
  return {v[0], v[1], v[2], v[3]};
}

// Expects a crop that already meets parse_crop's rules. It compares the width with what remains to
// the right of x: in a photo 100 pixels wide, x = 90 leaves 10, so a width of 10 passes and 11
// throws. Height works the same way.
void check_crop(const CropRect& c, int width_px, int height_px) {
  // Written so that no sum can overflow: x, y ≥ 0 and width, height > 0.
  if (c.x >= width_px || c.width > width_px - c.x || c.y >= height_px ||
      c.height > height_px - c.y) {
    throw UsageError("crop " + std::to_string(c.x) + "," + std::to_string(c.y) + "," +
                     std::to_string(c.width) + "," + std::to_string(c.height) +
                     " lies outside the " + std::to_string(width_px) + "\u00d7" +
                     std::to_string(height_px) + " px photo");
  }
}

// PHOTO and the options may come in any order, since what is required is checked after the loop. A
// repeated option overwrites the earlier value. An error in an argument before --help is thrown
// before --help is seen.
Options parse_arguments(const std::vector<std::string>& args) {
  Options o;
  std::vector<std::string> positional;
  std::string crop_text;
  bool have_crop = false;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty string or a lone "-" is too short to be an option and counts as positional. After
    // "--" everything does, which allows a photo named "-x.jpg".
    if (options_done || a.size() < 2 || a[0] != '-') {
      positional.push_back(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }
    // Returns before the required arguments are checked, so photo and pdf may be empty; callers
    // must look at help and version before using them.
    if (a == "-h" || a == "--help") {
      o.help = true;
      return o;
    }
    if (a == "--version") {
      o.version = true;
      return o;
    }
    if (a == "-q" || a == "--quiet") {
      o.quiet = true;
      continue;
    }
    std::string name = a, value;
    bool inline_value = false;
    // Splits at the first '=', so "--pdf=a=b.pdf" keeps "a=b.pdf" as its value. Short options are
    // not split.
    if (auto eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inline_value = true;
    }
    std::string* slot = value_slot(o, name);
    // Checked before a value is fetched, so an unknown name at the end of the line is reported as
    // unknown, not as lacking a value. "--quiet=1" also ends here, because flags are matched whole
    // above.
    if (!slot && name != "--crop" && !is_tone_option(name))
      throw UsageError("unknown option " + name);
    if (!inline_value) {
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
      // Advancing i keeps the loop from reading the value as an argument of its own. It is taken
      // whatever it starts with, so a file name may begin with a dash.
      value = args[++i];
    }
    // An empty string in Options stands for "not given", so an empty value must not be stored as
    // if it were one.
    if (value.empty()) throw UsageError(name + " needs a value");
    if (slot) {
      *slot = value;
    } else if (name == "--outline-tone") {
      o.outline_tone = parse_tone(name, value, controls::OUTLINE_TONE);
    } else if (name == "--zone-tone") {
      o.zone_tone = parse_tone(name, value, controls::ZONE_TONE);
    } else {
      crop_text = value;
      have_crop = true;
    }
  }
  if (positional.empty()) throw UsageError("missing the PHOTO to read");
  if (positional.size() > 1) throw UsageError("one PHOTO only, got also \"" + positional[1] + "\"");
  o.photo = positional[0];
  if (o.pdf.empty()) throw UsageError("missing --pdf OUT.pdf");
  // Parsed this late, a malformed crop is reported only when PHOTO and --pdf are present.
  if (have_crop) o.crop = parse_crop(crop_text);
  return o;
}

namespace {

// The settings file's keys, one indented line each.
std::string settings_reference() {
  std::string text;
  for (const std::string& line : settings_reference_lines()) text += "  " + line + "\n";
  // The extra newline leaves a blank line between the keys and the paragraph that follows in the
  // help.
  return text + "\n";
}

}  // namespace

std::string help_text() {
  return std::string(
             "Usage: tessaro-cli PHOTO --pdf OUT.pdf [--svg OUT.svg] [--settings FILE.json]\n"
             "                   [--crop X,Y,W,H] [--outline-tone N] [--zone-tone N]\n"
             "                   [--quiet]\n"
             "\n"
             "Turns a photo into a painting guide, as ") +
         APP_NAME +
         " does: the outlines traced by\n"
         "potrace, the subject tiled at real size over A4 (or US Letter or A3) sheets\n"
         "in one 300-DPI PDF with registration marks and an optional reference grid,\n"
         "and, when the settings switch tints on, the colour-by-number layer: zone\n"
         "boundaries, numbered regions, a colour preview page and legend pages with\n"
         "paints and mixes.\n"
         "\n"
         "Options:\n"
         "  --pdf OUT.pdf         the PDF to write (required). An existing file is\n"
         "                        replaced only when the new one is complete.\n"
         "  --svg OUT.svg         also write the outlines as SVG, exactly as traced.\n"
         "                        Written only when the PDF succeeds too.\n"
         "  --settings FILE.json  where every parameter comes from: a settings file\n"
         "                        saved with \"Save settings\u2026\". Without it, the\n"
         "                        settings the window saved when it was last closed\n"
         "                        (settings.json in the per-user data folder), or the\n"
         "                        window's initial values when there are none.\n"
         "  --crop X,Y,W,H        use only this rectangle of the photo: left, top,\n"
         "                        width and height in pixels of the photo as shown\n"
         "                        upright. It must lie inside the photo.\n"
         "  --outline-tone N      grey of the outlines on the sheets, from 0 (black) to\n"
         "                        255 (white): lighter lines for dark photos or paint\n"
         "                        that should cover them. Default: \"outline_tone\" in\n"
         "                        the settings' \"look\" section, else 0.\n"
         "  --zone-tone N         grey of the zone boundaries when tints are on, from\n"
         "                        0 to 255. Default: \"zone_tone\" in the settings'\n"
         "                        \"look\" section, else 40.\n"
         "  -q, --quiet           print nothing but errors and warnings.\n"
         "  -h, --help            show this help.\n"
         "  --version             show the version.\n"
         "\n"
         "The settings file decides the line art (\"pipeline\"), the subject height,\n"
         "sheets, paper and grid (\"paneling\"), the tints (\"color\") and the greys of\n"
         "outlines and zone boundaries (\"look\"). A key left out keeps its default;\n"
         "a value out of range is brought into it, with a warning. Its keys:\n" +
         settings_reference() +
         "The subject width follows from the photo's (or the crop's) aspect ratio;\n"
         "sheets, colour preview and legend pages are printed on the paper (A4, US\n"
         "Letter 215.9 x 279.4 mm, or A3 297 x 420 mm). The palette is named by its\n"
         "text in the window's palette list: \"Maimeri Polycolor (set of 25)\",\n"
         "\"Maimeri Acrilico 200ml (kit 98)\", \"Generic multi-brand (30)\",\n"
         "\"Custom (empty)\", or \"\U0001F4C1 NAME\" for a palette stored in the user\n"
         "palette folder.\n"
         "\n"
         "PHOTO is a PNG, JPEG, BMP, TIFF, WebP, HEIC/HEIF or AVIF file; an\n"
         "embedded colour profile brings its colours to sRGB. Photos of up to 150\n"
         "megapixels are accepted (a run with 16 tints needs about 37 bytes of\n"
         "memory per pixel). A damaged photo that still decodes is worked on with a\n"
         "warning.\n"
         "\n"
         "Progress goes to standard error: a bar on a terminal, plain lines\n"
         "otherwise. Ctrl+C stops the work promptly and leaves no file behind.\n"
         "\n"
         "Exit status: 0 when the guide was written; 2 for bad arguments, a photo or\n"
         "settings file that cannot be read, an output that is not a regular file,\n"
         "a crop outside the photo or sheets that leave no room for the subject;\n"
         "1 when tracing, the tints or writing a file fail (the system's reason is\n"
         "given); 128+N when stopped by signal N before the files were in place.\n"
         "Nothing is written when anything fails.\n"
         "\n"
         "Example:\n"
         "  tessaro-cli photo.jpg --pdf guide.pdf --settings mine.json --crop 100,0,2000,3000\n";
}

}  // namespace tessaro::cli
