// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/settings.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <utility>

#include "tessaro/core/checked_file.h"
#include "tessaro/core/controls.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/message_text.h"
#include "tessaro/core/platform/files.h"

namespace tessaro {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

const char* kind_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "true/false";
    case json::value_t::string:
      return "text";
    case json::value_t::array:
      return "a list";
    case json::value_t::object:
      return "an object";
    default:
      return "a number";
  }
}

// Up to three decimals, without trailing zeros, whatever the locale.
std::string number_text(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  std::string s(buf, res.ptr);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::vector<std::string> choices_of(const ChoiceSpec& c) {
  return std::vector<std::string>(c.choices, c.choices + c.n);
}

// Reads the keys of one section; every failure names "section.key".
class SectionReader {
 public:
  SectionReader(const json& root, const char* section, std::vector<std::string>* notes)
      : section_(section), notes_(notes) {
    auto it = root.find(section);
    if (it == root.end()) return;
    if (!it->is_object()) {
      throw InvalidArgument("\"" + section_ + "\" must be an object, not " + kind_name(*it));
    }
    obj_ = &*it;
  }

  // Integer key: truncated toward zero, then clamped to the control's range.
  void integer(const ControlSpec& c, int& out) const {
    const json* v = find(c.key);
    if (!v) return;
    const double x = number_of(*v, c.key);
    const double d = std::trunc(x);
    out = static_cast<int>(std::clamp(d, c.lo, c.hi));
    if (d < c.lo || d > c.hi)
      note_clamped(c.key, d, c.lo, c.hi, out);
    else if (d != x)
      note("\"" + name(c.key) + "\": " + number_text(x) + " is not a whole number; kept " +
           std::to_string(out));
  }

  // Float key shown by a control in units of per_unit file units: clamped to
  // the control's range, rounded to its decimals, and converted back.
  void decimal(const ControlSpec& c, double& out, double per_unit = 1.0) const {
    const json* v = find(c.key);
    if (!v) return;
    const double x = number_of(*v, c.key);
    const double shown = std::clamp(x / per_unit, c.lo, c.hi);
    out = round_to_decimals(shown, c.decimals) * per_unit;
    if (outside(x / per_unit, c)) note_clamped(c.key, x, c.lo * per_unit, c.hi * per_unit, out);
  }

  void decimal(const LengthControlSpec& c, double& out, LengthReading lengths) const {
    const json* v = find(c.metric.key);
    if (!v) {
      // A length the file leaves out is kept as an inch control keeps it
      // when the lengths are read in inches, so the file written from the
      // result reads back the same.
      if (lengths == LengthReading::imperial) out = as_shown(c, LengthUnits::imperial, out);
      return;
    }
    const double x = number_of(*v, c.metric.key);
    if (lengths == LengthReading::as_saved) {
      const double in_inches = as_shown(c, LengthUnits::imperial, x);
      if (std::fabs(in_inches - x) <= 1e-9 * std::max(1.0, std::fabs(x))) {
        out = x;
        return;
      }
    }
    const LengthUnits u =
        lengths == LengthReading::imperial ? LengthUnits::imperial : LengthUnits::metric;
    out = as_shown(c, u, x);
    const ControlSpec& shown = c.shown(u);
    const double per = c.file_per_shown(u);
    if (outside(x / per, shown)) note_clamped(c.metric.key, x, shown.lo * per, shown.hi * per, out);
  }

  void boolean(const char* key, bool& out) const {
    const json* v = find(key);
    if (!v) return;
    if (v->is_boolean())
      out = v->get<bool>();
    else if (v->is_number()) {
      out = v->get<double>() != 0.0;
      note("\"" + name(key) + "\": " + number_text(v->get<double>()) +
           " is not true or false; taken as " + (out ? "true" : "false"));
    } else
      throw InvalidArgument("\"" + name(key) + "\" must be true or false, not " + kind_name(*v));
  }

  // Float key that has no meaning below 0: a negative value takes the
  // control's initial value, as a slip of the sign is no amount to clamp to.
  void non_negative_decimal(const ControlSpec& c, double& out) const {
    const json* v = find(c.key);
    if (!v) return;
    if (number_of(*v, c.key) < 0.0) {
      out = c.initial;
      note("\"" + name(c.key) + "\": " + number_text(v->get<double>()) +
           " is negative; using the initial " + number_text(c.initial));
      return;
    }
    decimal(c, out);
  }

  // Text key: the value must be text; a text outside choices keeps out, or
  // takes fallback when one is given.
  void text(const char* key, std::string& out, const std::vector<std::string>& choices,
            const char* fallback = nullptr) const {
    const json* v = find(key);
    if (!v) return;
    if (!v->is_string()) {
      throw InvalidArgument("\"" + name(key) + "\" must be text, not " + kind_name(*v));
    }
    std::string s = v->get<std::string>();
    if (choices.empty() || std::find(choices.begin(), choices.end(), s) != choices.end()) {
      out = s;
    } else {
      if (fallback) {
        out = fallback;
        note("\"" + name(key) + "\": unknown value \"" + s + "\" ignored; using \"" + out + "\"");
      } else {
        note("\"" + name(key) + "\": unknown value \"" + s + "\" ignored; keeping \"" + out + "\"");
      }
    }
  }

  // Text key that must be one of choices: anything else is refused.
  void strict_text(const char* key, std::string& out,
                   const std::vector<std::string>& choices) const {
    const json* v = find(key);
    if (!v) return;
    if (!v->is_string()) {
      throw InvalidArgument("\"" + name(key) + "\" must be text, not " + kind_name(*v));
    }
    const std::string s = v->get<std::string>();
    if (std::find(choices.begin(), choices.end(), s) != choices.end()) {
      out = s;
      return;
    }
    std::string list;
    for (size_t i = 0; i < choices.size(); ++i) {
      list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + ("\"" + choices[i] + "\"");
    }
    throw InvalidArgument("\"" + name(key) + "\" must be " + list + ", not \"" + s + "\"");
  }

  // Three numbers, each truncated and clamped to 0-255; anything else is ignored.
  void rgb(const char* key, std::array<int, 3>& out) const {
    const json* v = find(key);
    if (!v) return;
    bool ok = v->is_array() && v->size() == 3 &&
              std::all_of(v->begin(), v->end(), [](const json& c) { return c.is_number(); });
    if (!ok) {
      note("\"" + name(key) + "\" is not three numbers; ignored");
      return;
    }
    for (int i = 0; i < 3; ++i) {
      const double c = std::trunc((*v)[i].get<double>());
      out[i] = static_cast<int>(std::clamp(c, 0.0, 255.0));
      if (c < 0.0 || c > 255.0) note_clamped(key, c, 0.0, 255.0, out[i]);
    }
  }

  // A list of [r, g, b]: entries that are not three numbers are named and
  // left out, components clamped to 0-255, and entries beyond max_n named
  // and ignored.
  void rgb_list(const char* key, std::vector<std::array<int, 3>>& out, int max_n) const {
    const json* v = find(key);
    if (!v) return;
    if (!v->is_array()) {
      note("\"" + name(key) + "\" is not a list of [red, green, blue]; ignored");
      return;
    }
    std::vector<std::array<int, 3>> list;
    for (size_t i = 0; i < v->size(); ++i) {
      const json& e = (*v)[i];
      const bool ok = e.is_array() && e.size() == 3 &&
                      std::all_of(e.begin(), e.end(), [](const json& c) { return c.is_number(); });
      const std::string entry = name(key) + "[" + std::to_string(i) + "]";
      if (!ok) {
        note("\"" + entry + "\" is not three numbers; ignored");
        continue;
      }
      if (static_cast<int>(list.size()) >= max_n) {
        note("\"" + entry + "\": more pinned colours than the " + std::to_string(max_n) +
             " tints; ignored");
        continue;
      }
      std::array<int, 3> rgb{};
      for (int c = 0; c < 3; ++c) {
        const double x = std::trunc(e[static_cast<size_t>(c)].get<double>());
        rgb[static_cast<size_t>(c)] = static_cast<int>(std::clamp(x, 0.0, 255.0));
        if (x < 0.0 || x > 255.0) {
          note("\"" + entry + "\": " + number_text(x) + " is outside 0-255; kept " +
               std::to_string(rgb[static_cast<size_t>(c)]));
        }
      }
      list.push_back(rgb);
    }
    out = list;
  }

  const std::string& section() const { return section_; }

  // Notes every key of the section that no reader asked for: a misspelt key
  // would otherwise change nothing without a word.
  void note_unknown_keys() const {
    if (!obj_) return;
    for (auto it = obj_->begin(); it != obj_->end(); ++it) {
      if (known_.count(it.key()) == 0)
        note("\"" + name(it.key().c_str()) + "\": unknown key, ignored");
    }
  }

 private:
  const json* find(const char* key) const {
    if (!obj_) return nullptr;
    known_.insert(key);
    auto it = obj_->find(key);
    return it == obj_->end() ? nullptr : &*it;
  }

  std::string name(const char* key) const { return section_ + "." + key; }

  double number_of(const json& v, const char* key) const {
    if (!v.is_number()) {
      throw InvalidArgument("\"" + name(key) + "\" must be a number, not " + kind_name(v));
    }
    return v.get<double>();
  }

  void note(const std::string& text) const {
    if (notes_) notes_->push_back(text);
  }

  // What a length control showing units u keeps of x (file units), in file units.
  static double as_shown(const LengthControlSpec& c, LengthUnits u, double x) {
    const ControlSpec& shown = c.shown(u);
    const double per = c.file_per_shown(u);
    return round_to_decimals(std::clamp(x / per, shown.lo, shown.hi), shown.decimals) * per;
  }

  // What a decimal spin box keeps of a value: the decimal text of the exact
  // binary value at that precision, read back.
  static double round_to_decimals(double v, int decimals) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    double out = v;
    std::from_chars(buf, res.ptr, out);
    return out == 0.0 ? 0.0 : out;  // no "-0.0" in files
  }

  // Notes that x (file units) was outside lo-hi (file units) and what was kept.
  void note_clamped(const char* key, double x, double lo, double hi, double kept) const {
    note("\"" + name(key) + "\": " + number_text(x) + " is outside " + number_text(lo) + "-" +
         number_text(hi) + "; kept " + number_text(kept));
  }

  // Whether a value shown by control c lies outside its range by more than
  // the control's own rounding: 3 in saved as 76.2 mm reads back as
  // 3.0000000000000004 in, which the control shows as 3.000.
  static bool outside(double shown, const ControlSpec& c) {
    const double r = round_to_decimals(shown, c.decimals);
    return r < c.lo || r > c.hi;
  }

  std::string section_;
  std::vector<std::string>* notes_;
  const json* obj_ = nullptr;
  mutable std::set<std::string> known_;
};

// Every stored setting of s, in the file's order (the order of SETTINGS in
// controls.h): f(section, spec, field), where spec is the field's
// ControlSpec, LengthControlSpec, SwitchSpec or ChoiceSpec, or its key for
// the palette's name and the grid colour.
template <class S, class F>
void each_setting(S& s, F&& f) {
  auto& p = s.pipeline;
  f("pipeline", controls::MODE, p.mode);
  f("pipeline", controls::THRESHOLD, p.threshold);
  f("pipeline", controls::AUTO_THRESHOLD, p.auto_threshold);
  f("pipeline", controls::BLUR, p.blur);
  f("pipeline", controls::CANNY_LOW, p.canny_low);
  f("pipeline", controls::CANNY_HIGH, p.canny_high);
  f("pipeline", controls::INVERT, p.invert);
  f("pipeline", controls::TURDSIZE, p.turdsize);
  f("pipeline", controls::ALPHAMAX, p.alphamax);
  f("pipeline", controls::OPTTOLERANCE, p.opttolerance);
  f("pipeline", controls::SOLID_AS_OUTLINE, s.solid_as_outline_mm);
  f("pipeline", controls::AUTORUN, s.autorun);
  f("pipeline", controls::AUTO_CANNY, p.auto_canny);
  f("pipeline", controls::DETAIL, p.detail);
  f("pipeline", controls::SMALLEST_MARK, p.smallest_mark_mm);
  auto& g = s.paneling;
  f("paneling", controls::HEIGHT, g.height_cm);
  f("paneling", controls::ORIENTATION, g.orientation);
  f("paneling", controls::PAPER, g.paper);
  f("paneling", controls::MARGIN, g.margin_mm);
  f("paneling", controls::OVERLAP, g.overlap_mm);
  f("paneling", controls::MARKS, g.marks);
  f("paneling", controls::GRID_ENABLED, g.grid_enabled);
  f("paneling", controls::GRID_SPACING, g.grid_spacing_mm);  // the control shows cm
  f("paneling", "grid_color_rgb", g.grid_color_rgb);
  f("paneling", controls::UNITS, g.units);
  f("paneling", controls::MAP_PAGE, g.map_page);
  auto& c = s.color;
  f("color", controls::COLOR_ENABLE, c.enable);
  f("color", controls::N_COLORS, c.n_colors);
  f("color", controls::MIN_AREA_PX, c.min_area_px);
  f("color", controls::MIN_REGION_MM, c.min_region_mm);
  f("color", "palette", c.palette);
  f("color", controls::ALLOW_MIX, c.allow_mix);
  f("color", controls::ALLOW_MODULATOR, c.allow_modulator);
  f("color", controls::PDF_NUMBERS, c.pdf_numbers);
  f("color", controls::PDF_LEGEND, c.pdf_legend);
  f("color", controls::PDF_PREVIEW, c.pdf_preview);
  f("color", controls::MIXING, c.mixing);
  f("color", controls::PAINT_COVERAGE, c.paint_ml_per_10cm2);
  f("color", controls::ZONE_OUTLINES, c.zone_outlines);
  f("color", "pinned", c.pinned);
  f("look", controls::OUTLINE_TONE, s.look.outline_tone);
  f("look", controls::ZONE_TONE, s.look.zone_tone);
  f("window", controls::REOPEN_LAST_PHOTO, s.window.reopen_last_photo);
}

const char* key_of(const char* key) { return key; }
const char* key_of(const ControlSpec& c) { return c.key; }
const char* key_of(const LengthControlSpec& c) { return c.metric.key; }
const char* key_of(const SwitchSpec& c) { return c.key; }
const char* key_of(const ChoiceSpec& c) { return c.key; }

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

std::string strip_json_prefix(const std::string& what) { return json_error_text(what); }

// Parses text as JSON as json::parse does (a key given twice keeps its last
// value), noting every key given twice in an object: "\"color\": given twice;
// the last is used".
json parse_noting_repeats(const std::string& text, std::vector<std::string>& notes) {
  struct Object {
    std::string name;  // "" at the top, else "section" or "section.key"
    std::set<std::string> keys;
  };
  std::vector<Object> open;
  std::string last_key;
  const json::parser_callback_t note_repeats = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: {
        std::string name;
        if (!open.empty())
          name = open.back().name.empty() ? last_key : open.back().name + "." + last_key;
        open.push_back({name, {}});
        break;
      }
      case json::parse_event_t::object_end:
        if (!open.empty()) open.pop_back();
        break;
      case json::parse_event_t::key: {
        last_key = parsed.get<std::string>();
        if (!open.empty() && !open.back().keys.insert(last_key).second) {
          const std::string& in = open.back().name;
          notes.push_back("\"" + (in.empty() ? last_key : in + "." + last_key) +
                          "\": given twice; the last is used");
        }
        break;
      }
      default:
        break;
    }
    return true;
  };
  return json::parse(text, note_repeats);
}

}  // namespace

Settings parse_settings(const std::string& json_text, const Settings& base,
                        std::vector<std::string>* notes, LengthReading lengths) {
  json root;
  std::vector<std::string> local_notes;
  try {
    root = parse_noting_repeats(json_text, local_notes);
  } catch (const json::exception& e) {
    throw InvalidArgument("invalid JSON: " + strip_json_prefix(e.what()));
  }
  if (!root.is_object()) {
    throw InvalidArgument(std::string("settings must be a JSON object, not ") + kind_name(root));
  }

  // The units a file names are the units its lengths will be shown in, so
  // they are read as those controls take them: 2.00 in saved as 50.8 mm
  // comes back as 2.00 in, not as 5.1 cm.
  if (auto g = root.find("paneling"); g != root.end() && g->is_object()) {
    if (auto u = g->find(controls::UNITS.key); u != g->end() && u->is_string()) {
      if (*u == controls::UNITS_CHOICES[1]) lengths = LengthReading::imperial;
      if (*u == controls::UNITS_CHOICES[0]) lengths = LengthReading::metric;
    }
  }

  Settings s = base;
  // One reader per section, made when its first key is read, so the first
  // fault in the file's order is the one reported.
  std::deque<SectionReader> readers;
  auto reader = [&](const char* section) -> const SectionReader& {
    if (readers.empty() || readers.back().section() != section) {
      readers.emplace_back(root, section, &local_notes);
    }
    return readers.back();
  };
  each_setting(
      s,
      Overloaded{
          [&](const char* section, const ControlSpec& c, int& v) { reader(section).integer(c, v); },
          [&](const char* section, const ControlSpec& c, double& v) {
            if (&c == &controls::PAINT_COVERAGE) {
              reader(section).non_negative_decimal(c, v);
            } else {
              reader(section).decimal(c, v);
            }
          },
          [&](const char* section, const LengthControlSpec& c, double& v) {
            reader(section).decimal(c, v, lengths);
          },
          [&](const char* section, const SwitchSpec& c, bool& v) {
            reader(section).boolean(c.key, v);
          },
          [&](const char* section, const ChoiceSpec& c, std::string& v) {
            // An unknown paper is refused rather than printed on the
            // wrong sheets; other unknown choices keep the value.
            if (&c == &controls::PAPER) {
              reader(section).strict_text(c.key, v, choices_of(c));
            } else if (&c == &controls::MIXING) {
              reader(section).text(c.key, v, choices_of(c), c.initial_text());
            } else {
              reader(section).text(c.key, v, choices_of(c));
            }
          },
          [&](const char* section, const char* key, std::string& v) {
            reader(section).text(key, v, {});
          },
          [&](const char* section, const char* key, std::array<int, 3>& v) {
            reader(section).rgb(key, v);
          },
          [&](const char* section, const char* key, std::vector<std::array<int, 3>>& v) {
            reader(section).rgb_list(key, v, s.color.n_colors);
          },
      });

  for (const SectionReader& r : readers) r.note_unknown_keys();
  for (auto it = root.begin(); it != root.end(); ++it) {
    static const std::set<std::string> SECTIONS{"version", "pipeline", "paneling",
                                                "color",   "look",     "window"};
    if (SECTIONS.count(it.key()) == 0) {
      local_notes.push_back("\"" + it.key() + "\": unknown section, ignored");
    }
  }

  if (notes) notes->insert(notes->end(), local_notes.begin(), local_notes.end());
  return s;
}

Settings read_settings_file(const fs::path& path, const Settings& base,
                            std::vector<std::string>* notes, LengthReading lengths) {
  const platform::WholeFile file =
      platform::read_whole_file(path.string(), MAX_SETTINGS_FILE_BYTES);
  if (file.too_large) throw InvalidArgument(path.string() + " is " + file.problem);
  if (!file.problem.empty())
    throw FileNotFound("cannot read settings file " + path.string() + ": " + file.problem);
  try {
    return parse_settings(file.bytes, base, notes, lengths);
  } catch (const InvalidArgument& e) {
    throw InvalidArgument(path.filename().string() + ": " + e.what());
  }
}

std::string format_settings(const Settings& s) {
  ordered_json d;
  d["version"] = SETTINGS_VERSION;
  each_setting(s, [&](const char* section, const auto& spec, const auto& value) {
    d[section][key_of(spec)] = value;
  });
  // Text that is not valid UTF-8 (a hand-made palette name) is written with
  // replacement characters rather than failing the whole file.
  return d.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

namespace {

// What a key takes and its initial value, in the file's units.
std::pair<std::string, std::string> reference_values(const SettingEntry& e) {
  auto range = [](double lo, double hi, const char* unit) {
    std::string u = unit;
    while (!u.empty() && u.front() == ' ') u.erase(u.begin());
    return number_text(lo) + " to " + number_text(hi) + (u.empty() ? "" : " " + u);
  };
  if (e.number) {
    return {range(e.number->lo, e.number->hi, e.number->suffix), number_text(e.number->initial)};
  }
  if (e.length) {
    // The metric control's range in the file's unit, which the key names.
    const ControlSpec& m = e.length->metric;
    const double f = e.length->file_per_metric;
    const std::string key = m.key;
    const char* unit = key.size() > 3 && key.compare(key.size() - 3, 3, "_cm") == 0 ? "cm" : "mm";
    return {range(m.lo * f, m.hi * f, unit), number_text(m.initial * f)};
  }
  if (e.on_off) return {"true or false", e.on_off->initial ? "true" : "false"};
  if (e.choice) {
    std::string values;
    for (int i = 0; i < e.choice->n; ++i) {
      if (i > 0) values += i + 1 == e.choice->n ? " or " : ", ";
      values += "\"" + std::string(e.choice->choices[i]) + "\"";
    }
    return {values, "\"" + std::string(e.choice->initial_text()) + "\""};
  }
  if (std::string(e.name) == "grid_color_rgb") {
    return {"[red, green, blue], each 0 to 255", e.initial_text};
  }
  if (std::string(e.name) == "pinned") {
    return {"a list of [red, green, blue], each 0 to 255; at most the number of tints",
            e.initial_text};
  }
  return {"a name in the palette list", "\"" + std::string(e.initial_text) + "\""};
}

std::string html_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> settings_reference_lines() {
  std::vector<std::string> lines;
  for (const SettingEntry& e : SETTINGS) {
    std::string key = std::string(e.section) + "." + e.key();
    key.resize(std::max<size_t>(key.size() + 2, 30), ' ');
    const auto [values, initial] = reference_values(e);
    lines.push_back(key + values + "; default " + initial);
  }
  return lines;
}

std::string settings_reference_html() {
  std::string html = "<ul>";
  for (const SettingEntry& e : SETTINGS) {
    const auto [values, initial] = reference_values(e);
    html += "<li><code>" + std::string(e.section) + "." + e.key() +
            "</code>: " + html_escaped(values) + "; default " + html_escaped(initial) +
            " (<a href=\"topic:" + e.topic + "\">" + html_escaped(e.label) + "</a>)</li>";
  }
  return html + "</ul>";
}

void write_settings_file(const fs::path& path, const Settings& s) {
  write_file_whole(path.string(), format_settings(s));
}

}  // namespace tessaro
