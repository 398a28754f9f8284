// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/palette/palette.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstdio>

#include "tessaro/core/checked_file.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/message_text.h"
#include "tessaro/core/platform/files.h"

namespace tessaro {

namespace fs = std::filesystem;

Lab AcrylicPaint::lab() const { return rgb_to_lab(rgb); }

std::string AcrylicPaint::hex() const {
  char buf[8];
  // Seven characters and the terminator fill buf exactly. The masks hold each component to two
  // digits, so 256 would print as 00 rather than lengthen the text.
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", rgb[0] & 0xFF, rgb[1] & 0xFF, rgb[2] & 0xFF);
  return buf;
}

std::string AcrylicPaint::label() const {
  std::string head = brand;
  if (!code.empty()) head += (head.empty() ? "" : " ") + code;
  if (head.empty()) return name;
  return head + " \u00B7 " + name;
}

cv::Mat Palette::lab_matrix() const {
  const int n = static_cast<int>(paints.size());
  // Returned early because cvtColor refuses an empty image.
  if (n == 0) return cv::Mat(0, 3, CV_32F);
  cv::Mat rgb(n, 1, CV_8UC3);
  for (int k = 0; k < n; ++k) {
    const Rgb& c = paints[k].rgb;
    for (int v : c) {
      // Checked before the narrowing to bytes, where 256 would wrap to 0 and pass for a valid
      // colour.
      if (v < 0 || v > 255) throw InvalidArgument("rgb component out of range 0-255");
    }
    rgb.at<cv::Vec3b>(k) = cv::Vec3b(c[0], c[1], c[2]);
  }
  // Reinterprets the N x 1 image of three channels as N rows of three columns without copying; the
  // returned Mat keeps the pixel buffer alive.
  return rgb_to_lab(rgb).reshape(1, n);
}

nlohmann::ordered_json Palette::to_dict() const {
  // ordered_json keeps insertion order, so the order of the assignments below is the order in the
  // file; plain json would sort the keys.
  nlohmann::ordered_json out;
  out["name"] = name;
  out["paints"] = nlohmann::ordered_json::array();
  for (const AcrylicPaint& p : paints) {
    nlohmann::ordered_json o;
    o["name"] = p.name;
    o["brand"] = p.brand;
    o["code"] = p.code;
    o["rgb"] = {p.rgb[0], p.rgb[1], p.rgb[2]};
    out["paints"].push_back(std::move(o));
  }
  return out;
}

namespace {

// Builds the paint's label for error messages. It runs before the name is validated, hence the
// type test: a third paint whose name is a number is called just "paint 3".
std::string paint_ref(size_t index, const nlohmann::json& paint) {
  std::string ref = "paint " + std::to_string(index + 1);
  const auto it = paint.find("name");
  if (it != paint.end() && it->is_string()) {
    ref += " \"" + clip_for_message(it->get<std::string>()) + "\"";
  }
  return ref;
}

std::string text_member(const nlohmann::json& obj, const char* key, const std::string& where,
                        bool required, const std::string& fallback) {
  const auto it = obj.find(key);
  // The fallback covers absence only. A member that is present but null counts as a wrong type and
  // throws, even when it is optional.
  if (it == obj.end()) {
    if (required) throw InvalidArgument("palette file: " + where + " has no \"" + key + "\"");
    return fallback;
  }
  if (!it->is_string()) {
    throw InvalidArgument("palette file: " + where + " has a \"" + key + "\" that is not a text");
  }
  return it->get<std::string>();
}

bool whole_in_byte_range(const nlohmann::json& v, int& out) {
  if (v.is_number_integer()) {
    // Unsigned values also arrive here; one too large for int64_t turns negative (2^64 - 1 reads
    // as -1) and fails the range test.
    const auto i = v.get<int64_t>();
    if (i < 0 || i > 255) return false;
    out = static_cast<int>(i);
    return true;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Accepts 128.0 and refuses 128.5. The negated range test also refuses NaN, and it precedes
    // the cast so that the cast stays in range.
    if (!(d >= 0.0 && d <= 255.0) || std::trunc(d) != d) return false;
    out = static_cast<int>(d);
    return true;
  }
  return false;
}

}  // namespace

Palette Palette::from_dict(const nlohmann::json& value) {
  if (!value.is_object()) throw InvalidArgument("palette file: top level is not an object");
  Palette pal;
  pal.name = text_member(value, "name", "the palette", false, "Custom");
  const auto paints_it = value.find("paints");
  if (paints_it == value.end()) return pal;
  if (!paints_it->is_array()) throw InvalidArgument("palette file: \"paints\" is not a list");
  // Tested before the loop, so an oversized list is refused without building any paint.
  if (paints_it->size() > MAX_PALETTE_PAINTS) {
    throw InvalidArgument("palette file: " + std::to_string(paints_it->size()) +
                          " paints, more than the " + std::to_string(MAX_PALETTE_PAINTS) +
                          " a palette may have");
  }
  for (size_t k = 0; k < paints_it->size(); ++k) {
    const nlohmann::json& obj = (*paints_it)[k];
    if (!obj.is_object()) {
      throw InvalidArgument("palette file: paint " + std::to_string(k + 1) + " is not an object");
    }
    const std::string where = paint_ref(k, obj);
    AcrylicPaint p;
    p.name = text_member(obj, "name", where, true, "");
    p.brand = text_member(obj, "brand", where, false, "");
    p.code = text_member(obj, "code", where, false, "");
    const auto rgb_it = obj.find("rgb");
    if (rgb_it == obj.end()) throw InvalidArgument("palette file: " + where + " has no \"rgb\"");
    bool ok = rgb_it->is_array() && rgb_it->size() == 3;
    // Stops at the first bad component. p.rgb may then be partly overwritten, but the throw below
    // discards p.
    for (size_t c = 0; ok && c < 3; ++c) ok = whole_in_byte_range((*rgb_it)[c], p.rgb[c]);
    if (!ok) {
      throw InvalidArgument("palette file: " + where +
                            " has an invalid \"rgb\" (need three whole numbers 0-255)");
    }
    pal.paints.push_back(std::move(p));
  }
  return pal;
}

void Palette::save(const fs::path& path) const {
  std::string text;
  try {
    // The last argument keeps non-ASCII characters unescaped. dump throws on invalid UTF-8, and
    // since the text is completed before the write starts, such a failure leaves an existing file
    // untouched.
    text = to_dict().dump(2, ' ', false);
  } catch (const nlohmann::json::exception& e) {
    throw InvalidArgument("palette holds text that is not UTF-8");
  }
  write_file_whole(path.string(), text);
}

Palette Palette::load(const fs::path& path) {
  const platform::WholeFile file = platform::read_whole_file(path.string(), MAX_PALETTE_FILE_BYTES);
  // Tested ahead of problem so that an oversized file gets its own message. The shift turns bytes
  // into whole megabytes: 8 << 20 prints as 8.
  if (file.too_large) {
    throw InvalidArgument(path.filename().string() + ": a palette file of at most " +
                          std::to_string(MAX_PALETTE_FILE_BYTES >> 20) +
                          " MB is read; this one is " + std::to_string(file.size) + " bytes");
  }
  if (!file.problem.empty())
    throw FileNotFound("cannot read " + path.string() + ": " + file.problem);
  // Borrows the buffer of file without copying, so file must outlive bytes. The parser below gets
  // both ends of the range and needs no terminator.
  const QByteArray bytes = QByteArray::fromRawData(file.bytes.data(), qsizetype(file.bytes.size()));
  const std::string name = path.filename().string();
  // The JSON parser would skip this mark without complaint, so it has to be refused before
  // parsing.
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    throw InvalidArgument(name + ": not a palette file (starts with a byte-order mark)");
  }
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
  } catch (const nlohmann::json::exception& e) {
    throw InvalidArgument(name + ": not a valid JSON file (" + json_error_text(e.what()) + ")");
  }
  return from_dict(value);
}

double snap_fraction(double x, double step, double lo, double hi) {
  // With step 0.25, 0.375 is 1.5 steps and goes to 2, giving 0.5, while 0.125 is half a step and
  // goes to 0. Clipping comes afterwards, so a bound that is off the grid is returned as it
  // stands.
  double v = std::nearbyint(x / step) * step;
  if (!(v >= lo)) v = lo;  // NaN too
  if (v > hi) v = hi;
  return v;
}

}  // namespace tessaro
