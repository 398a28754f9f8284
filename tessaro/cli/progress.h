// SPDX-License-Identifier: GPL-3.0-or-later
// Progress of one tessaro-cli run on standard error: a bar redrawn in place on
// a terminal, plain lines in a log, only the warnings when quiet. The run is split into
// stages, each owning a share of the bar. Main thread only.
#pragma once

#include <cstdio>
#include <string>

namespace tessaro::cli {

class Progress {
 public:
  enum class Mode { Quiet, Lines, Bar };

  // Quiet when quiet is set, Bar when fd is a terminal, else Lines.
  static Mode mode_for(bool quiet, int fd);

  explicit Progress(Mode mode, std::FILE* out = stderr) : mode_(mode), out_(out) {}
  ~Progress() { finish_line(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Starts a stage covering [begin, end] of the whole run (fractions 0-1);
  // an empty message leaves the shown text to the stage's first update.
  void stage(double begin, double end, const std::string& message);
  // Progress inside the current stage: fraction 0-1 of the stage.
  void update(double fraction, const std::string& message);
  // A line of its own below the bar (a result); none when quiet.
  void line(const std::string& text);
  // A warning on a line of its own, also when quiet: it tells of a guide
  // made otherwise than asked (a damaged photo, another palette).
  void warning(const std::string& text);
  // Ends a bar's line so that what follows starts on a fresh line.
  void finish_line();

 private:
  void show(double whole, const std::string& message);

  Mode mode_;
  std::FILE* out_;
  double begin_ = 0.0, end_ = 1.0;
  int last_percent_ = -1;
  std::string last_message_;
  bool bar_open_ = false;
};

}  // namespace tessaro::cli
