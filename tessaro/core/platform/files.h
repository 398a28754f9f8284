// Whole small files read from disk (settings, palettes): only a regular file
// is opened, never more than a given number of bytes is read, and a failure
// comes with the system's reason. Safe on any thread.
#pragma once

#include <cstdint>
#include <string>

namespace tessaro::platform {

struct WholeFile {
  std::string bytes;
  // Empty when the file was read; else why not, in the user's words: the
  // system's reason ("Permission denied"), "not a regular file", or
  // "too large ({size} bytes)".
  std::string problem;
  bool too_large = false;
  std::uint64_t size = 0;  // bytes, as the file system says
};

// Reads the file at path whole, when it is a regular file of at most
// max_bytes. A FIFO or a device is refused before it is opened, so the call
// neither blocks nor reads without end.
WholeFile read_whole_file(const std::string& path, std::uint64_t max_bytes);

}  // namespace tessaro::platform
