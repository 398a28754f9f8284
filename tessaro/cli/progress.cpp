// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/cli/progress.h"

#include <algorithm>

#include "tessaro/core/message_text.h"
#include "tessaro/core/platform/system.h"

namespace tessaro::cli {

namespace {

constexpr int BAR_CELLS = 30;
constexpr size_t MESSAGE_CHARS = 40;

// The message cut to a width a terminal line can hold, on a UTF-8 boundary.
std::string shorten(const std::string& s) {
  if (s.size() <= MESSAGE_CHARS) return s;
  size_t cut = MESSAGE_CHARS;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut) + "\u2026";
}

// Pages come one per sheet; a log gets a line for every whole percent.
bool is_page_message(const std::string& s) { return s.rfind("Page ", 0) == 0; }

}  // namespace

Progress::Mode Progress::mode_for(bool quiet, int fd) {
  if (quiet) return Mode::Quiet;
  return platform::is_terminal(fd) ? Mode::Bar : Mode::Lines;
}

void Progress::stage(double begin, double end, const std::string& message) {
  begin_ = begin;
  end_ = end;
  if (!message.empty()) show(begin, message);
}

void Progress::update(double fraction, const std::string& message) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  show(begin_ + (end_ - begin_) * fraction, message);
}

void Progress::line(const std::string& text) {
  if (mode_ == Mode::Quiet) return;
  finish_line();
  std::fprintf(out_, "%s\n", escape_for_terminal(text).c_str());
  std::fflush(out_);
}

void Progress::warning(const std::string& text) {
  finish_line();
  std::fprintf(out_, "%s\n", escape_for_terminal(text).c_str());
  std::fflush(out_);
}

void Progress::finish_line() {
  if (!bar_open_) return;
  std::fputc('\n', out_);
  std::fflush(out_);
  bar_open_ = false;
}

void Progress::show(double whole, const std::string& message) {
  if (mode_ == Mode::Quiet) return;
  const int percent = static_cast<int>(std::clamp(whole, 0.0, 1.0) * 100.0);
  if (percent == last_percent_ && message == last_message_) return;
  const bool same_kind = is_page_message(message) && is_page_message(last_message_);
  if (mode_ == Mode::Lines) {
    if (same_kind && percent == last_percent_) return;
    std::fprintf(out_, "%3d%%  %s\n", percent, escape_for_terminal(message).c_str());
  } else {
    const int filled = percent * BAR_CELLS / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(BAR_CELLS - filled), '-');
    // \r returns to the line's start, \033[K clears what a longer text left.
    std::fprintf(out_, "\r[%s] %3d%%  %s\033[K", bar.c_str(), percent,
                 escape_for_terminal(shorten(message)).c_str());
    bar_open_ = true;
  }
  std::fflush(out_);
  last_percent_ = percent;
  last_message_ = message;
}

}  // namespace tessaro::cli
