// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/outline_svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "tessaro/core/errors.h"

namespace tessaro {

// The map that applies m first and then this one. With this scaling by 2 and m moving by 10 in x,
// e becomes 2 × 10 = 20: the inner move is scaled too.
Affine Affine::after(const Affine& m) const {
  return {a * m.a + c * m.b, b * m.a + d * m.b,     a * m.c + c * m.d,
          b * m.c + d * m.d, a * m.e + c * m.f + e, b * m.e + d * m.f + f};
}

namespace {

// Coordinates beyond this are refused: no drawing of ours comes near it, and
// it keeps every later product finite.
constexpr double COORD_LIMIT = 1e9;

bool is_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// ASCII only, so a name ends at the first byte of any other character. The colon is part of the
// name: "svg:path" is read whole and does not match "path".
bool is_name_char(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
         ch == '-' || ch == '_' || ch == ':' || ch == '.';
}

// Builds the exception for a position in the text. The line is counted only when something fails,
// so successful reads need no line bookkeeping.
class Failure {
 public:
  explicit Failure(std::string_view text) : text_(text) {}
  // Being noreturn lets callers use a value straight after the check that guards it, and lets a
  // function returning a value end in this call.
  [[noreturn]] void at(size_t pos, const std::string& what) const {
    size_t line = 1;
    // Lines count from 1, and a pos at or past the end of the text gives the last line.
    for (size_t i = 0; i < pos && i < text_.size(); ++i) line += text_[i] == '\n';
    throw InvalidArgument("invalid SVG: line " + std::to_string(line) + ": " + what);
  }

 private:
  std::string_view text_;
};

// Numbers as SVG writes them: sign, digits, fraction, exponent; no "inf" or
// "nan". Advances pos past the number; nullopt when none starts at pos.
std::optional<double> scan_number(std::string_view s, size_t& pos) {
  size_t i = pos;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Digits are counted apart from the sign and the point, because "-", "." and "-." are no
  // numbers, while "5." and ".5" are.
  const size_t digits_begin = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  bool any = i > digits_begin;
  if (i < s.size() && s[i] == '.') {
    const size_t f = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    any = any || i > f;
  }
  if (!any) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // The exponent is taken only if it has digits. In "1em" the scan stops after the 1 and leaves
    // "em" to the caller as a unit.
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const size_t exp_begin = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j > exp_begin) i = j;
  }
  // from_chars takes no leading '+'.
  const size_t from = s[pos] == '+' ? pos + 1 : pos;
  double v = 0;
  // Parsing the exact span found above keeps from_chars from deciding where the number ends. It
  // also does not depend on the locale, so the decimal point stays a point.
  const auto [end, ec] = std::from_chars(s.data() + from, s.data() + i, v);
  if (ec == std::errc::result_out_of_range && end == s.data() + i) {
    v = HUGE_VAL;  // refused by the range checks of every caller
  } else if (ec != std::errc() || end != s.data() + i) {
    return std::nullopt;
  }
  // pos moves only on success; after nullopt it still stands at the start. Numbers need no
  // separator: "1-2" reads as 1 and then -2, and "1.5.5" as 1.5 and .5.
  pos = i;
  return v;
}

void skip_space(std::string_view s, size_t& pos) {
  while (pos < s.size() && is_space(s[pos])) ++pos;
}

// Whitespace with at most one comma between two numbers.
void skip_separator(std::string_view s, size_t& pos) {
  skip_space(s, pos);
  if (pos < s.size() && s[pos] == ',') {
    ++pos;
    skip_space(s, pos);
  }
}

// Both views point into the text being read, with quotes removed and entities left as written.
struct Attribute {
  std::string_view name, value;
  size_t pos;  // of the name, for messages
};

// A start or end tag as written; pos is that of its '<'. An end tag carries no attributes.
struct Tag {
  std::string_view name;
  std::vector<Attribute> attributes;
  bool closing = false;       // </name>
  bool self_closing = false;  // <name ... />
  size_t pos = 0;
};

// One Reader reads one text: pos_ only moves forward and read() moves the drawing out. Names and
// values are views, so the text must outlive the Reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text), fail_(text) {}

  OutlineDrawing read() {
    skip_prolog();
    if (pos_ >= s_.size() || s_[pos_] != '<') throw InvalidArgument("invalid SVG");
    // Positions matter from here on: read_tag leaves pos_ just behind the root's '>', which is
    // where read_children starts.
    const Tag root = read_tag();
    if (root.closing || root.name != "svg") throw InvalidArgument("invalid SVG");
    read_root_attributes(root);
    if (!root.self_closing) read_children(root, Affine{}, Style{});
    skip_misc();
    if (pos_ < s_.size()) fail_.at(pos_, "content after the end of the document");
    return std::move(out_);
  }

 private:
  // Passed down by copy, so what an element sets reaches its descendants but not its siblings. The
  // defaults apply where no enclosing element sets the attribute.
  struct Style {
    std::optional<std::array<uint8_t, 3>> fill = std::array<uint8_t, 3>{0, 0, 0};  // none: nullopt
    FillRule rule = FillRule::NonZero;
  };

  // XML declaration, processing instructions, doctype and comments before
  // the root element.
  void skip_prolog() {
    // A UTF-8 byte order mark is skipped only at the very start; left in place it would stand
    // before the '<' the root check asks for.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    for (;;) {
      skip_space(s_, pos_);
      if (starts("<?")) {
        skip_past("?>");
      } else if (starts("<!--")) {
        skip_past("-->");
      } else if (starts("<!DOCTYPE")) {
        skip_doctype();
      } else {
        return;
      }
    }
  }

  // Comments and whitespace after the root.
  void skip_misc() {
    for (;;) {
      skip_space(s_, pos_);
      if (starts("<!--")) {
        skip_past("-->");
      } else if (starts("<?")) {
        skip_past("?>");
      } else {
        return;
      }
    }
  }

  // Every step keeps pos_ at or below the text's size, which substr needs so as not to throw. Near
  // the end the piece is shorter than p and simply compares unequal.
  bool starts(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }

  void skip_past(std::string_view end) {
    const size_t e = s_.find(end, pos_);
    // Reported at the opening of the markup, since the end of the text would say little about
    // which comment or instruction was left open.
    if (e == std::string_view::npos) fail_.at(pos_, "unterminated markup");
    pos_ = e + end.size();
  }

  // The doctype's quoted identifiers may hold '>'; an internal subset would
  // declare entities, which are refused.
  void skip_doctype() {
    const size_t begin = pos_;
    // The length of "<!DOCTYPE", which the caller has already matched.
    pos_ += 9;
    while (pos_ < s_.size() && s_[pos_] != '>') {
      const char ch = s_[pos_];
      if (ch == '"' || ch == '\'') {
        const size_t e = s_.find(ch, pos_ + 1);
        if (e == std::string_view::npos) fail_.at(begin, "unterminated doctype");
        pos_ = e + 1;
      } else if (ch == '[') {
        fail_.at(pos_, "unsupported doctype with declarations");
      } else {
        ++pos_;
      }
    }
    if (pos_ >= s_.size()) fail_.at(begin, "unterminated doctype");
    ++pos_;
  }

  // Reads "<name attr="v" ...>" or "</name>" at pos_.
  Tag read_tag() {
    // Callers make sure that pos_ is at a '<'. On return it is just behind the '>'.
    Tag t;
    t.pos = pos_;
    ++pos_;  // '<'
    if (pos_ < s_.size() && s_[pos_] == '/') {
      t.closing = true;
      ++pos_;
    }
    t.name = read_name();
    if (t.name.empty()) fail_.at(t.pos, "malformed tag");
    for (;;) {
      // Remembered to see whether whitespace was skipped: each attribute needs some before it, so
      // two written without a gap, as in d="..."fill="...", are refused.
      const size_t before = pos_;
      skip_space(s_, pos_);
      if (pos_ >= s_.size()) fail_.at(t.pos, "unterminated tag <" + std::string(t.name) + ">");
      if (s_[pos_] == '>') {
        ++pos_;
        return t;
      }
      if (!t.closing && starts("/>")) {
        pos_ += 2;
        t.self_closing = true;
        return t;
      }
      // Reached when the tag has not ended. An end tag may hold trailing whitespace but nothing
      // else.
      if (t.closing || pos_ == before)
        fail_.at(pos_, "malformed tag <" + std::string(t.name) + ">");
      Attribute a;
      a.pos = pos_;
      a.name = read_name();
      if (a.name.empty()) fail_.at(pos_, "malformed tag <" + std::string(t.name) + ">");
      skip_space(s_, pos_);
      if (pos_ >= s_.size() || s_[pos_] != '=')
        fail_.at(a.pos, "malformed attribute " + std::string(a.name));
      ++pos_;
      skip_space(s_, pos_);
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) {
        fail_.at(a.pos, "malformed attribute " + std::string(a.name));
      }
      const char quote = s_[pos_];
      // The value runs to the next quote of the same kind, so the other kind may stand inside it.
      const size_t e = s_.find(quote, pos_ + 1);
      if (e == std::string_view::npos)
        fail_.at(a.pos, "unterminated attribute " + std::string(a.name));
      a.value = s_.substr(pos_ + 1, e - pos_ - 1);
      if (a.value.find('<') != std::string_view::npos)
        fail_.at(a.pos, "'<' in attribute " + std::string(a.name));
      pos_ = e + 1;
      // Repeats are refused here, so the code that interprets attributes need not decide which of
      // two values counts.
      for (const Attribute& other : t.attributes) {
        if (other.name == a.name) fail_.at(a.pos, "repeated attribute " + std::string(a.name));
      }
      t.attributes.push_back(a);
    }
  }

  std::string_view read_name() {
    const size_t b = pos_;
    while (pos_ < s_.size() && is_name_char(s_[pos_])) ++pos_;
    return s_.substr(b, pos_ - b);
  }

  // Values this reader interprets are plain text: an entity reference would
  // need a full XML reader.
  std::string_view plain(const Attribute& a) const {
    // Checked when a value is used and not in read_tag, so ignored attributes and those inside
    // metadata may hold entities.
    if (a.value.find('&') != std::string_view::npos) {
      fail_.at(a.pos, "unsupported entity in attribute " + std::string(a.name));
    }
    return a.value;
  }

  static bool is_namespace(std::string_view name) {
    return name == "xmlns" || name.substr(0, 6) == "xmlns:";
  }

  // Fills in the view box, from viewBox if present and otherwise from width and height. The
  // attributes can come in either order, so the fallback waits until all have been read.
  void read_root_attributes(const Tag& root) {
    std::optional<double> width, height;
    bool view_box = false;
    for (const Attribute& a : root.attributes) {
      if (a.name == "viewBox") {
        const std::string_view v = plain(a);
        size_t p = 0;
        double box[4];
        for (int i = 0; i < 4; ++i) {
          skip_separator(v, p);
          const auto n = scan_number(v, p);
          if (!n) fail_.at(a.pos, "malformed viewBox");
          box[i] = *n;
        }
        skip_space(v, p);
        if (p != v.size()) fail_.at(a.pos, "malformed viewBox");
        for (double x : box) {
          // Written as a negated "within range", so that NaN would be refused as well as infinity.
          if (!(std::fabs(x) <= COORD_LIMIT)) fail_.at(a.pos, "viewBox out of range");
        }
        if (!(box[2] > 1e-9 && box[3] > 1e-9)) fail_.at(a.pos, "viewBox of no area");
        out_.view_x = box[0];
        out_.view_y = box[1];
        out_.view_w = box[2];
        out_.view_h = box[3];
        view_box = true;
      } else if (a.name == "width" || a.name == "height") {
        // The size only matters without a view box: a render is stretched
        // over the view box whatever the document's own size.
        const std::string_view v = plain(a);
        size_t p = 0;
        skip_space(v, p);
        const auto n = scan_number(v, p);
        std::string_view unit = v.substr(p);
        while (!unit.empty() && is_space(unit.back())) unit.remove_suffix(1);
        // A size in another unit is passed over without an error: width="210mm" is fine beside a
        // viewBox, but without one it counts as no size.
        if (n && (unit.empty() || unit == "px")) (a.name == "width" ? width : height) = *n;
      } else if (!(a.name == "version" || a.name == "preserveAspectRatio" || a.name == "id" ||
                   a.name == "baseProfile" || is_namespace(a.name))) {
        fail_.at(a.pos, "unsupported attribute " + std::string(a.name) + " of <svg>");
      }
    }
    if (!view_box) {
      if (!width || !height) fail_.at(root.pos, "no viewBox and no size in pixels");
      if (!(*width > 1e-9 && *height > 1e-9 && *width <= COORD_LIMIT && *height <= COORD_LIMIT)) {
        fail_.at(root.pos, "size out of range");
      }
      out_.view_w = *width;
      out_.view_h = *height;
    }
  }

  // Children of an element up to its end tag. Elements are kept on an
  // explicit stack, so deep nesting cannot exhaust the call stack.
  void read_children(const Tag& parent, const Affine& ctm, const Style& style) {
    // An element whose end tag is still to come. Its transform and style already include those of
    // its ancestors, so a child needs only the top of the stack.
    struct Open {
      std::string_view name;
      Affine ctm;
      Style style;
    };
    std::vector<Open> open{{parent.name, ctm, style}};
    while (!open.empty()) {
      const size_t text_begin = pos_;
      const size_t lt = s_.find('<', pos_);
      // Checks the stretch before the next tag, or the rest of the text if there is none, so stray
      // text is reported ahead of a missing end tag.
      for (size_t i = text_begin; i < (lt == std::string_view::npos ? s_.size() : lt); ++i) {
        if (!is_space(s_[i]))
          fail_.at(i, "unexpected text in <" + std::string(open.back().name) + ">");
      }
      if (lt == std::string_view::npos) {
        fail_.at(s_.size(), "missing </" + std::string(open.back().name) + ">");
      }
      pos_ = lt;
      if (starts("<!--")) {
        skip_past("-->");
        continue;
      }
      // Must follow the comment test, as "<!--" also begins with "<!".
      if (starts("<!") || starts("<?")) fail_.at(pos_, "unsupported markup");
      const Tag t = read_tag();
      if (t.closing) {
        if (t.name != open.back().name) {
          fail_.at(t.pos,
                   "</" + std::string(t.name) + "> closes <" + std::string(open.back().name) + ">");
        }
        open.pop_back();
        continue;
      }
      // Valid only until the stack changes. A <g> is therefore built as a full copy before it is
      // pushed, since growing the vector may move its elements.
      const Open& top = open.back();
      if (t.name == "metadata" || t.name == "title" || t.name == "desc") {
        if (!t.self_closing) skip_element_content(t);
      } else if (t.name == "g") {
        Open g{t.name, top.ctm, top.style};
        for (const Attribute& a : t.attributes) {
          // read_presentation both applies the attribute and tells whether it knew it. The
          // attributes of a self-closing <g> are checked too, although it has no children to
          // inherit them.
          if (!read_presentation(a, g.style) && !(a.name == "transform" || a.name == "id")) {
            fail_.at(a.pos, "unsupported attribute " + std::string(a.name) + " of <g>");
          }
          // Starts from the parent's transform, as a tag can hold only one transform attribute.
          if (a.name == "transform") g.ctm = compose(top.ctm, read_transform(a), a);
        }
        if (!t.self_closing) open.push_back(g);
      } else if (t.name == "path") {
        read_path(t, top.ctm, top.style);
        if (!t.self_closing) {
          // Only whitespace and comments may stand between <path> and </path>.
          for (;;) {
            skip_space(s_, pos_);
            if (!starts("<!--")) break;
            skip_past("-->");
          }
          if (!starts("</")) fail_.at(pos_, "unexpected content in <path>");
          const Tag end = read_tag();
          if (end.name != "path")
            fail_.at(end.pos, "</" + std::string(end.name) + "> closes <path>");
        }
      } else {
        fail_.at(t.pos, "unsupported element <" + std::string(t.name) + ">");
      }
    }
  }

  // Skips everything up to the matching end tag: metadata may hold any XML.
  void skip_element_content(const Tag& t) {
    // Start tags still open, t included. For <metadata><a><b/></a></metadata> it goes 1, 2, 2, 1,
    // 0: self-closing tags leave it alone.
    size_t depth = 1;
    while (depth > 0) {
      const size_t lt = s_.find('<', pos_);
      if (lt == std::string_view::npos) fail_.at(t.pos, "missing </" + std::string(t.name) + ">");
      pos_ = lt;
      if (starts("<!--")) {
        skip_past("-->");
      } else if (starts("<![CDATA[")) {
        skip_past("]]>");
      } else if (starts("<?")) {
        skip_past("?>");
      } else if (starts("<!")) {
        fail_.at(pos_, "unsupported markup");
      } else {
        const Tag inner = read_tag();
        if (inner.closing) {
          --depth;
        } else if (!inner.self_closing) {
          ++depth;
        }
      }
    }
  }

  // fill, fill-rule and stroke; false for any other attribute.
  bool read_presentation(const Attribute& a, Style& style) const {
    if (a.name == "fill") {
      style.fill = read_colour(a);
    } else if (a.name == "fill-rule") {
      const std::string_view v = trimmed(plain(a));
      if (v == "nonzero") {
        style.rule = FillRule::NonZero;
      } else if (v == "evenodd") {
        style.rule = FillRule::EvenOdd;
      } else {
        fail_.at(a.pos, "unsupported fill-rule \"" + std::string(v) + "\"");
      }
    } else if (a.name == "stroke") {
      // "none" is accepted because it changes nothing for a filled shape; any other stroke would
      // add ink that the drawing cannot express.
      if (trimmed(plain(a)) != "none")
        fail_.at(a.pos, "unsupported stroke (outlines are filled, not stroked)");
    } else {
      return false;
    }
    return true;
  }

  static std::string_view trimmed(std::string_view v) {
    while (!v.empty() && is_space(v.front())) v.remove_prefix(1);
    while (!v.empty() && is_space(v.back())) v.remove_suffix(1);
    return v;
  }

  std::optional<std::array<uint8_t, 3>> read_colour(const Attribute& a) const {
    const std::string_view v = trimmed(plain(a));
    if (v == "none") return std::nullopt;
    if (v == "black") return std::array<uint8_t, 3>{0, 0, 0};
    if (v == "white") return std::array<uint8_t, 3>{255, 255, 255};
    // Returns -1 for a character that is no hex digit. The channel computed from it is
    // meaningless, but ok is then false and rgb is not returned.
    auto hex = [](char ch) -> int {
      if (ch >= '0' && ch <= '9') return ch - '0';
      if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
      if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
      return -1;
    };
    if (!v.empty() && v[0] == '#' && (v.size() == 4 || v.size() == 7)) {
      std::array<uint8_t, 3> rgb{};
      bool ok = true;
      for (int i = 0; i < 3; ++i) {
        if (v.size() == 4) {
          const int h = hex(v[1 + i]);
          ok = ok && h >= 0;
          // Times 17 doubles the digit, as the short form means: "#f80" gives 255, 136 and 0, the
          // same as "#ff8800".
          rgb[i] = static_cast<uint8_t>(h * 17);
        } else {
          const int h1 = hex(v[1 + 2 * i]), h2 = hex(v[2 + 2 * i]);
          ok = ok && h1 >= 0 && h2 >= 0;
          rgb[i] = static_cast<uint8_t>(h1 * 16 + h2);
        }
      }
      if (ok) return rgb;
    }
    fail_.at(a.pos, "unsupported fill \"" + std::string(v) + "\"");
  }

  // The outer map after the inner one, refused when a nesting of many
  // transforms grows it beyond any sensible range.
  Affine compose(const Affine& outer, const Affine& inner, const Attribute& a) const {
    // Each attribute's own transform is held to COORD_LIMIT, but nesting multiplies them, so the
    // product is checked again at every level against a wider limit.
    const Affine m = outer.after(inner);
    for (double x : {m.a, m.b, m.c, m.d, m.e, m.f}) {
      if (!(std::fabs(x) <= 1e12)) fail_.at(a.pos, "transform out of range");
    }
    return m;
  }

  // translate, scale and matrix, applied left to right.
  Affine read_transform(const Attribute& a) const {
    const std::string_view v = plain(a);
    // Starts as the map that changes nothing, so an empty attribute leaves the outer transform as
    // it is.
    Affine m;
    size_t p = 0;
    for (;;) {
      skip_separator(v, p);
      if (p >= v.size()) break;
      const size_t name_begin = p;
      while (p < v.size() && v[p] >= 'a' && v[p] <= 'z') ++p;
      const std::string_view name = v.substr(name_begin, p - name_begin);
      skip_space(v, p);
      if (p >= v.size() || v[p] != '(') fail_.at(a.pos, "malformed transform");
      ++p;
      std::vector<double> args;
      for (;;) {
        skip_separator(v, p);
        if (p < v.size() && v[p] == ')') break;
        const auto n = scan_number(v, p);
        // The size test comes before the push, so a seventh number is refused and a long list
        // cannot grow the vector.
        if (!n || !(std::fabs(*n) <= COORD_LIMIT) || args.size() == 6)
          fail_.at(a.pos, "malformed transform");
        args.push_back(*n);
      }
      ++p;
      Affine t;
      // A missing second argument means 0 for translate but the first value again for scale:
      // scale(2) is scale(2, 2).
      if (name == "translate" && (args.size() == 1 || args.size() == 2)) {
        t.e = args[0];
        t.f = args.size() == 2 ? args[1] : 0.0;
      } else if (name == "scale" && (args.size() == 1 || args.size() == 2)) {
        t.a = args[0];
        t.d = args.size() == 2 ? args[1] : args[0];
      } else if (name == "matrix" && args.size() == 6) {
        t = {args[0], args[1], args[2], args[3], args[4], args[5]};
      } else if (name == "translate" || name == "scale" || name == "matrix") {
        fail_.at(a.pos, "malformed transform");
      } else {
        fail_.at(a.pos, "unsupported transform \"" + std::string(name) + "\"");
      }
      // The transform written last acts on the points first: "translate(10) scale(2)" takes x = 3
      // to 2 × 3 + 10 = 16.
      m = m.after(t);
    }
    // Checking once after the list is enough: an entry that overflowed on the way stays infinite
    // or turns NaN, and both fail this test.
    for (double x : {m.a, m.b, m.c, m.d, m.e, m.f}) {
      if (!(std::fabs(x) <= COORD_LIMIT)) fail_.at(a.pos, "transform out of range");
    }
    return m;
  }

  // Appends one shape. style is a copy of the parent's, which the path's own attributes then
  // overwrite.
  void read_path(const Tag& t, const Affine& ctm, Style style) {
    std::optional<Attribute> d;
    Affine m = ctm;
    for (const Attribute& a : t.attributes) {
      if (a.name == "d") {
        d = a;
      } else if (a.name == "transform") {
        m = compose(ctm, read_transform(a), a);
      } else if (!read_presentation(a, style) && a.name != "id") {
        fail_.at(a.pos, "unsupported attribute " + std::string(a.name) + " of <path>");
      }
    }
    if (!d) return;  // a path without data draws nothing
    // The data is read only after all attributes, so transform and fill count wherever they stand
    // in the tag. The begin indexes have to be taken before anything is appended.
    OutlineShape shape;
    shape.verb_begin = out_.verbs.size();
    shape.point_begin = out_.points.size();
    shape.transform = m;
    shape.rule = style.rule;
    read_path_data(*d);
    shape.verb_end = out_.verbs.size();
    // Even an unfilled path is parsed, so its errors are reported. Its verbs and points are then
    // cut off again, to leave none that belong to no shape.
    if (!style.fill) {
      out_.verbs.resize(shape.verb_begin);
      out_.points.resize(shape.point_begin);
      return;
    }
    shape.fill_rgb = *style.fill;
    if (shape.verb_end == shape.verb_begin) return;
    // A first point exists: ensure_open refuses drawing before a moveto, so the first verb is a
    // Move, which pushes one.
    shape.bounds = {out_.points[shape.point_begin][0], out_.points[shape.point_begin][1],
                    out_.points[shape.point_begin][0], out_.points[shape.point_begin][1]};
    // Runs to the end of the list because this path's points are the last ones. The box is in the
    // path's own coordinates, before the transform, and includes control points, so it encloses
    // the curves but may be larger than them.
    for (size_t i = shape.point_begin; i < out_.points.size(); ++i) {
      shape.bounds[0] = std::min(shape.bounds[0], out_.points[i][0]);
      shape.bounds[1] = std::min(shape.bounds[1], out_.points[i][1]);
      shape.bounds[2] = std::max(shape.bounds[2], out_.points[i][0]);
      shape.bounds[3] = std::max(shape.bounds[3], out_.points[i][1]);
    }
    out_.shapes.push_back(shape);
  }

  // Each turn of the loop handles one command with one set of arguments; a further set without a
  // letter is another turn. Positions stay in double and are rounded to float only when stored, so
  // long relative paths do not add up rounding errors.
  void read_path_data(const Attribute& a) {
    const std::string_view v = plain(a);
    size_t p = 0;
    double cx = 0, cy = 0;                    // current point
    double sx = 0, sy = 0;                    // start of the subpath
    double last_ctrl_x = 0, last_ctrl_y = 0;  // for the smooth curves
    char prev = 0;                            // previous command, upper case
    bool open = false;                        // a subpath has been begun
    bool closed = false;  // ... and closed, so a drawing command reopens it at its start
    char cmd = 0;
    // Always throws, which is why number() may use *n after it. The line named is that of the d
    // attribute, not of the place within its value.
    auto fail = [&](const std::string& what) { fail_.at(a.pos, what + " in path data"); };
    auto number = [&]() {
      skip_separator(v, p);
      const auto n = scan_number(v, p);
      if (!n) fail("malformed number");
      return *n;
    };
    auto point = [&](bool relative) {
      double x = number();
      double y = number();
      // Relative to the point where the command began: cx and cy change only after all of a
      // curve's points are read.
      if (relative) {
        x += cx;
        y += cy;
      }
      if (!(std::fabs(x) <= COORD_LIMIT && std::fabs(y) <= COORD_LIMIT))
        fail("coordinate out of range");
      return std::pair{x, y};
    };
    auto push = [&](double x, double y) {
      out_.points.push_back({static_cast<float>(x), static_cast<float>(y)});
    };
    auto ensure_open = [&]() {
      if (!open) fail("drawing before the first moveto");
      // After Z the next drawing command starts a new subpath at the old start. "M0 0 L9 0 L9 9 Z
      // L5 5" gives Move, Line, Line, Close, Move, Line.
      if (closed) {
        out_.verbs.push_back(PathVerb::Move);
        push(sx, sy);
        closed = false;
      }
    };
    for (;;) {
      skip_space(v, p);
      if (p >= v.size()) break;
      const char ch = v[p];
      const bool is_command = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
      if (is_command) {
        cmd = ch;
        // Z takes no arguments, so repeating it for a number would consume nothing and the loop
        // would not advance.
        ++p;
      } else if (cmd == 0 || cmd == 'z' || cmd == 'Z') {
        fail("number without a command");
      } else if (cmd == 'M') {
        cmd = 'L';  // pairs after a moveto are linetos
      } else if (cmd == 'm') {
        cmd = 'l';
      }
      const bool rel = cmd >= 'a';
      // Upper and lower case letters lie 32 apart in ASCII.
      const char up = static_cast<char>(rel ? cmd - 32 : cmd);
      switch (up) {
        case 'M': {
          const auto [x, y] = point(rel && open);
          out_.verbs.push_back(PathVerb::Move);
          push(x, y);
          cx = sx = x;
          cy = sy = y;
          open = true;
          // A moveto starts a subpath itself, so ensure_open must not add another Move after an
          // earlier Z.
          closed = false;
          break;
        }
        case 'L':
        case 'H':
        case 'V': {
          ensure_open();
          double x = cx, y = cy;
          if (up == 'L') {
            std::tie(x, y) = point(rel);
          } else if (up == 'H') {
            x = number() + (rel ? cx : 0.0);
          } else {
            y = number() + (rel ? cy : 0.0);
          }
          if (!(std::fabs(x) <= COORD_LIMIT && std::fabs(y) <= COORD_LIMIT))
            fail("coordinate out of range");
          out_.verbs.push_back(PathVerb::Line);
          push(x, y);
          cx = x;
          cy = y;
          break;
        }
        case 'C':
        case 'S':
        case 'Q':
        case 'T': {
          ensure_open();
          double x1, y1, x2, y2;
          // Only a preceding curve of the same kind lends its control point; after anything else
          // the first control is the current point.
          const bool smooth_from = (up == 'S' && (prev == 'C' || prev == 'S')) ||
                                   (up == 'T' && (prev == 'Q' || prev == 'T'));
          // Mirrors the last control in the current point: at x = 10 with the last control at 8 it
          // is 12.
          const double rx = smooth_from ? 2 * cx - last_ctrl_x : cx;
          const double ry = smooth_from ? 2 * cy - last_ctrl_y : cy;
          if (up == 'C') {
            std::tie(x1, y1) = point(rel);
            std::tie(x2, y2) = point(rel);
          } else if (up == 'S') {
            x1 = rx;
            y1 = ry;
            std::tie(x2, y2) = point(rel);
          } else {
            double qx, qy;
            if (up == 'Q') {
              std::tie(qx, qy) = point(rel);
            } else {
              qx = rx;
              qy = ry;
            }
            // Keeps the quadratic's own control, not the cubic ones derived below, because a
            // following T must mirror this one.
            last_ctrl_x = qx;
            last_ctrl_y = qy;
            const auto [ex, ey] = point(rel);
            // A quadratic curve as the cubic with controls 2/3 of the way
            // to its one control point.
            x1 = cx + 2.0 / 3.0 * (qx - cx);
            y1 = cy + 2.0 / 3.0 * (qy - cy);
            // From (0, 0) by way of (3, 3) to (6, 0), the controls are (2, 2) and (4, 2).
            x2 = ex + 2.0 / 3.0 * (qx - ex);
            y2 = ey + 2.0 / 3.0 * (qy - ey);
            out_.verbs.push_back(PathVerb::Cubic);
            push(x1, y1);
            push(x2, y2);
            push(ex, ey);
            cx = ex;
            cy = ey;
            break;
          }
          const auto [ex, ey] = point(rel);
          out_.verbs.push_back(PathVerb::Cubic);
          push(x1, y1);
          push(x2, y2);
          push(ex, ey);
          last_ctrl_x = x2;
          last_ctrl_y = y2;
          cx = ex;
          cy = ey;
          break;
        }
        case 'Z':
          // A second Z in a row adds no verb.
          if (open && !closed) {
            out_.verbs.push_back(PathVerb::Close);
            closed = true;
          }
          cx = sx;
          cy = sy;
          break;
        default:
          // Arcs ("A") end here too, as the verbs cover only moves, lines, cubics and closes.
          fail(std::string("unsupported path command '") + cmd + "'");
      }
      // Kept for every command, so a line between two curves stops the second from mirroring the
      // first.
      prev = up;
      // A comma may follow a command's arguments only when more follow.
      skip_space(v, p);
      if (p < v.size() && v[p] == ',') {
        if (up == 'Z') fail("malformed separator");
        ++p;
        skip_space(v, p);
        // A number must follow the comma, so "L5 5,Z", a doubled comma and one at the end of the
        // data are refused.
        if (p >= v.size() ||
            !(v[p] == '+' || v[p] == '-' || v[p] == '.' || (v[p] >= '0' && v[p] <= '9'))) {
          fail("malformed separator");
        }
      }
    }
  }

  std::string_view s_;
  Failure fail_;
  size_t pos_ = 0;
  OutlineDrawing out_;
};

}  // namespace

// The Reader lives only for this call, so svg_text need not outlast it on the Reader's account.
OutlineDrawing parse_outline_svg(std::string_view svg_text) { return Reader(svg_text).read(); }

}  // namespace tessaro
