// SPDX-License-Identifier: GPL-3.0-or-later
// Writes tessaro-cli's manual page from its template, with one entry per key
// of the settings table and the version filled in (run by the build):
//   make_man_page TEMPLATE.1.in OUT.1 VERSION DATE
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tessaro/core/checked_file.h"
#include "tessaro/core/settings.h"

namespace {

// Text as roff shows it literally: backslashes and hyphens escaped, and a
// line that would start with a control character guarded.
std::string roff_text(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

// ".TP" entries: the key in bold, then what it takes and its default.
std::string settings_keys() {
  std::string text;
  for (const std::string& line : tessaro::settings_reference_lines()) {
    const size_t gap = line.find("  ");
    const size_t rest = line.find_first_not_of(' ', gap);
    text +=
        ".TP\n.B " + roff_text(line.substr(0, gap)) + "\n" + roff_text(line.substr(rest)) + "\n";
  }
  return text;
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: make_man_page TEMPLATE.1.in OUT.1 VERSION DATE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream page;
  page << in.rdbuf();
  if (!in) {
    std::cerr << "make_man_page: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string text = page.str();
  std::string keys = settings_keys();
  keys.pop_back();  // the template's line ends the last entry
  replace_all(text, "@SETTINGS_KEYS@", keys);
  replace_all(text, "@VERSION@", argv[3]);
  replace_all(text, "@RELEASE_DATE@", argv[4]);
  try {
    tessaro::write_file_whole(argv[2], text);
  } catch (const std::exception& e) {
    std::cerr << "make_man_page: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
