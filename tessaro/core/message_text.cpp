#include "tessaro/core/message_text.h"

namespace tessaro {

std::string clip_for_message(const std::string& text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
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
  const size_t end = s.rfind('\'');
  if (at != std::string::npos && end != std::string::npos && end >= at + marker.size()) {
    const size_t start = at + marker.size();
    s = s.substr(0, start) + clip_for_message(s.substr(start, end - start), 40) + s.substr(end);
  }
  return clip_for_message(s, 400);
}

}  // namespace tessaro
