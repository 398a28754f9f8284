// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/message_text.h"

namespace tessaro {

std::string clip_for_message(const std::string& text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte dropped, and exists because the text is longer than max_bytes.
  // With bytes 61 C3 A9 62 and a limit of 2, end steps from A9 back to C3 and only "a" is kept.
  size_t end = max_bytes;
  // Step back over UTF-8 continuation bytes so no character is cut in two.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "\u2026";
}

std::string json_error_text(const std::string& parser_message) {
  std::string s = parser_message;
  const size_t prefix = s.find("] ");
  if (s.rfind("[json.exception.", 0) == 0 && prefix != std::string::npos) s = s.substr(prefix + 2);
  const std::string marker = "last read: '";
  const size_t at = s.find(marker);
  // Taken from the back, as the quoted input may hold apostrophes itself. If the marker's own
  // quote is the last one, end falls before the input and nothing is clipped here.
  const size_t end = s.rfind('\'');
  if (at != std::string::npos && end != std::string::npos && end >= at + marker.size()) {
    const size_t start = at + marker.size();
    s = s.substr(0, start) + clip_for_message(s.substr(start, end - start), 40) + s.substr(end);
  }
  return clip_for_message(s, 400);
}

std::string escape_for_terminal(const std::string& text) {
  static const char HEX[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](unsigned char b) {
    out += "\\x";
    out += HEX[b >> 4];
    out += HEX[b & 15];
  };
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if ((b < 0x20 && b != '\t') || b == 0x7F)
        escape(b);
      else
        out += char(b);
      ++i;
      continue;
    }
    // The length a lead byte announces, and the smallest code point it may
    // carry (so overlong forms are refused).
    size_t len = 0;
    char32_t cp = 0, least = 0;
    if (b >= 0xC2 && b <= 0xDF) len = 2, cp = b & 0x1F, least = 0x80;
    if (b >= 0xE0 && b <= 0xEF) len = 3, cp = b & 0x0F, least = 0x800;
    if (b >= 0xF0 && b <= 0xF4) len = 4, cp = b & 0x07, least = 0x10000;
    bool valid = len > 0 && i + len <= n;
    for (size_t k = 1; valid && k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      valid = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms and surrogates: E0 80 80 decodes to 0, below the 0x800 a three-byte
    // form must reach.
    valid = valid && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (valid && cp >= 0x80 && cp <= 0x9F) {
      // C1 controls act as escape sequences on some terminals.
      for (size_t k = 0; k < len; ++k) escape(static_cast<unsigned char>(text[i + k]));
      i += len;
    } else if (valid) {
      out.append(text, i, len);
      i += len;
    } else {
      // Only this byte is given up, so decoding resumes at the next: C3 41 becomes "\xc3A".
      escape(b);
      ++i;
    }
  }
  return out;
}

}  // namespace tessaro
