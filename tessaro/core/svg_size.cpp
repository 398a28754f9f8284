// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/svg_size.h"

#include <QString>
#include <cctype>

namespace tessaro {

namespace {

std::string mm_text(double mm) { return QString::number(mm, 'f', 3).toStdString() + "mm"; }

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Sets attribute name of the tag [begin, end) of text to value; returns the
// tag's new end.
size_t set_attribute(std::string& text, size_t begin, size_t end, const std::string& name,
                     const std::string& value) {
  for (size_t pos = begin; pos < end;) {
    pos = text.find(name, pos);
    if (pos == std::string::npos || pos >= end) break;
    size_t eq = pos + name.size();
    while (eq < end && is_space(text[eq])) ++eq;
    const bool whole_name = pos > begin && is_space(text[pos - 1]);
    if (!whole_name || eq >= end || text[eq] != '=') {
      pos += name.size();
      continue;
    }
    size_t open = eq + 1;
    while (open < end && is_space(text[open])) ++open;
    if (open >= end || (text[open] != '"' && text[open] != '\'')) break;
    const size_t close = text.find(text[open], open + 1);
    if (close == std::string::npos || close >= end) break;
    text.replace(open + 1, close - open - 1, value);
    return end - (close - open - 1) + value.size();
  }
  const std::string added = " " + name + "=\"" + value + "\"";
  text.insert(begin + 4, added);  // after "<svg"
  return end + added.size();
}

}  // namespace

std::string svg_with_size_mm(const std::string& svg_text, double w_mm, double h_mm) {
  std::string out = svg_text;
  size_t begin = 0;
  for (;; begin += 4) {
    begin = out.find("<svg", begin);
    if (begin == std::string::npos) return out;
    if (begin + 4 < out.size() && (is_space(out[begin + 4]) || out[begin + 4] == '>')) break;
  }
  size_t end = out.find('>', begin);
  if (end == std::string::npos) return out;
  end = set_attribute(out, begin, end, "width", mm_text(w_mm));
  set_attribute(out, begin, end, "height", mm_text(h_mm));
  return out;
}

}  // namespace tessaro
