// SPDX-License-Identifier: GPL-3.0-or-later
// Pieces of outside text quoted in messages users read: file content, names
// from palette files, the JSON parser's account of an error. Plain functions;
// safe on any thread.
#pragma once

#include <cstddef>
#include <string>

namespace tessaro {

// text cut to at most max_bytes bytes, on a UTF-8 character boundary, with
// "…" appended when it was cut: names and file content a message quotes stay
// short however long they are.
std::string clip_for_message(const std::string& text, size_t max_bytes = 80);

// The JSON parser's message for users: without its "[json.exception...] "
// prefix, and the input it quotes ("last read: '...'") clipped.
std::string json_error_text(const std::string& parser_message);

// text as a terminal may show it: every byte that is not part of a valid UTF-8
// character, and every control character but the tab, written as "\xNN", so a
// file name can neither garble the terminal nor send it commands.
std::string escape_for_terminal(const std::string& text);

}  // namespace tessaro
