// SPDX-License-Identifier: GPL-3.0-or-later
// Reading written PDFs back with poppler's command-line tools, for the export
// tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::test {

// Standard output of a shell command.
inline std::string command_output(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Text of one page (1-based), laid out as on the page.
inline std::string page_text(const std::string& pdf, int page) {
  return command_output("pdftotext -enc UTF-8 -layout -f " + std::to_string(page) + " -l " +
                        std::to_string(page) + " " + quoted(pdf) + " -");
}

// text with every run of blanks made one blank: extraction spaces words by
// their distance, not by the blanks drawn.
inline std::string squeezed(const std::string& text) {
  return std::regex_replace(text, std::regex(" +"), " ");
}

inline int page_count(const std::string& pdf) {
  const std::string info = command_output("pdfinfo " + quoted(pdf));
  std::smatch m;
  return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : -1;
}

// Size of one page in points.
inline std::pair<double, double> page_size_pt(const std::string& pdf, int page) {
  const std::string info = command_output("pdfinfo -f " + std::to_string(page) + " -l " +
                                          std::to_string(page) + " " + quoted(pdf));
  std::smatch m;
  if (!std::regex_search(info, m, std::regex(R"(size:\s+([\d.]+) x ([\d.]+) pts)"))) return {0, 0};
  return {std::stod(m[1]), std::stod(m[2])};
}

// Words of one page with their boxes in points from the top-left corner.
struct Word {
  std::string text;
  double x_min, y_min, x_max, y_max;
};
inline std::vector<Word> page_words(const std::string& pdf, int page) {
  const std::string html = command_output("pdftotext -enc UTF-8 -bbox -f " + std::to_string(page) +
                                          " -l " + std::to_string(page) + " " + quoted(pdf) + " -");
  std::vector<Word> words;
  const std::regex re(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (std::sregex_iterator it(html.begin(), html.end(), re), end; it != end; ++it) {
    words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                     std::stod((*it)[4])});
  }
  return words;
}

}  // namespace tessaro::test

#include <zlib.h>

namespace tessaro::test {

// Inflates the zlib stream at the start of n bytes onto out. True when it
// ends properly, its checksum right, with at most an end of line after it
// (the one before "endstream").
inline bool inflate_onto(const char* data, size_t n, std::string& out) {
  z_stream zs{};
  inflateInit(&zs);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  zs.avail_in = static_cast<uInt>(n);
  std::string chunk(1 << 16, '\0');
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
    zs.avail_out = static_cast<uInt>(chunk.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.append(chunk.data(), chunk.size() - zs.avail_out);
  } while (rc != Z_STREAM_END && zs.avail_in > 0);
  const bool whole = rc == Z_STREAM_END && zs.avail_in <= 2;
  inflateEnd(&zs);
  return whole;
}

// Every Flate stream of the file inflated and joined: the page contents with
// their text operators, as written.
inline std::string inflated_streams(const std::string& pdf) {
  std::ifstream in(pdf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out;
  for (size_t pos = 0; (pos = bytes.find("stream", pos)) != std::string::npos;) {
    size_t start = pos + 6;
    if (bytes.compare(start, 2, "\r\n") == 0)
      start += 2;
    else if (start < bytes.size() && bytes[start] == '\n')
      start += 1;
    else {
      pos = start;
      continue;
    }
    const size_t end = bytes.find("endstream", start);
    if (end == std::string::npos) break;
    inflate_onto(bytes.data() + start, end - start, out);
    out += '\n';
    pos = end + 9;
  }
  return out;
}

// Rows written with a PNG predictor back to pixels, as a PDF reader undoes
// /Predictor 10-15: every row begins with its filter byte (0-4). False when a
// row is cut short or names no filter.
inline bool unpredict_png_rows(std::string& data, size_t row_bytes, size_t pixel_bytes) {
  const size_t line = row_bytes + 1;
  if (data.size() % line != 0) return false;
  std::string out(data.size() / line * row_bytes, '\0');
  auto px = [](const std::string& s, size_t i) {
    return static_cast<int>(static_cast<uint8_t>(s[i]));
  };
  for (size_t r = 0; r < data.size() / line; ++r) {
    const int type = px(data, r * line);
    const size_t at = r * row_bytes;
    for (size_t x = 0; x < row_bytes; ++x) {
      const int a = x >= pixel_bytes ? px(out, at + x - pixel_bytes) : 0;
      const int b = r > 0 ? px(out, at - row_bytes + x) : 0;
      const int c = r > 0 && x >= pixel_bytes ? px(out, at - row_bytes + x - pixel_bytes) : 0;
      int pred = 0;
      switch (type) {
        case 0:
          break;
        case 1:
          pred = a;
          break;
        case 2:
          pred = b;
          break;
        case 3:
          pred = (a + b) / 2;
          break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default:
          return false;
      }
      out[at + x] = static_cast<char>(px(data, r * line + 1 + x) + pred);
    }
  }
  data = std::move(out);
  return true;
}

// An image of a written PDF with its data as zlib reads it strictly: whole
// is false unless the stream ends properly with the right checksum. Rows
// written with a PNG predictor are given as pixels.
struct ImageStream {
  int width = 0, height = 0;
  bool grey = false;
  std::string data;
  bool whole = false;
};

// The images of the file in the order written.
inline std::vector<ImageStream> image_streams(const std::string& pdf) {
  std::ifstream in(pdf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<ImageStream> out;
  for (size_t at = 0; (at = bytes.find("/Subtype/Image", at)) != std::string::npos; ++at) {
    const size_t open = bytes.rfind(" obj", at), start_kw = bytes.find("stream", at);
    if (open == std::string::npos || start_kw == std::string::npos) break;
    const std::string d = bytes.substr(open, start_kw - open);
    ImageStream img;
    std::smatch m;
    if (std::regex_search(d, m, std::regex(R"(/Width\s+(\d+))"))) img.width = std::stoi(m[1]);
    if (std::regex_search(d, m, std::regex(R"(/Height\s+(\d+))"))) img.height = std::stoi(m[1]);
    img.grey = d.find("/DeviceGray") != std::string::npos;
    size_t start = start_kw + 6;
    start += bytes.compare(start, 2, "\r\n") == 0 ? 2 : 1;
    const size_t end = bytes.find("endstream", start);
    img.whole = inflate_onto(bytes.data() + start, end - start, img.data);
    if (std::regex_search(d, m, std::regex(R"(/Predictor\s+(\d+))")) && std::stoi(m[1]) >= 10) {
      const size_t px = img.grey ? 1 : 3;
      img.whole =
          unpredict_png_rows(img.data, px * static_cast<size_t>(img.width), px) && img.whole;
    }
    out.push_back(std::move(img));
  }
  return out;
}

// How the written text operators show a string of one-byte codes: as a hex
// string, e.g. "<4142>" for "AB".
inline std::string pdf_hex(const std::string& codes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s = "<";
  for (unsigned char c : codes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s + ">";
}

}  // namespace tessaro::test
