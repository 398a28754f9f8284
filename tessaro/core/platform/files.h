// SPDX-License-Identifier: GPL-3.0-or-later
// Files on disk, as the system gives them: whole small files read at once
// (settings, palettes), and the descriptor calls the checked writer and the
// photo reader are made of. Every call gives the system's reason on failure
// and retries what a signal interrupted. Safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// The longest path a temporary-file slot holds.
constexpr std::size_t MAX_PATH_BYTES = 4096;

// The system's reason for an error number, in its words ("No space left on
// device").
std::string error_text(int err);

// What the file system says of a path. error is 0 when it could look, else
// the error number (ENOENT for a name not taken).
struct PathInfo {
  int error = 0;
  bool folder = false;
  bool regular = false;
  bool link = false;
  std::uint64_t size = 0;
  unsigned mode = 0;  // permission bits
};
PathInfo path_info(const std::string& path);  // follows symbolic links
PathInfo link_info(const std::string& path);  // the link itself
PathInfo descriptor_info(int fd);

// The path with every symbolic link resolved; empty when it can't be.
std::string real_path(const std::string& path);

// The longest file name the folder's file system takes.
long max_name_length(const std::string& folder);

// Descriptor calls: each returns 0 or the error number.
// Opens for reading without blocking on a FIFO and without taking a terminal.
int open_for_reading(const std::string& path, int& fd);
// Creates a file that must not exist yet, for reading and writing; the
// user's umask applies to its permissions.
int create_new_file(const std::string& path, int& fd);
int read_some(int fd, void* data, std::size_t n, std::size_t& got);
int write_some(int fd, const void* data, std::size_t n, std::size_t& put);
int seek_to(int fd, std::uint64_t offset);
int sync_descriptor(int fd);
// Closes fd whatever it returns; an interrupted close counts as done.
int close_descriptor(int fd);
void set_permissions(int fd, unsigned mode) noexcept;

// Renames from over to in one step (both in one folder).
int rename_over(const std::string& from, const std::string& to);
// Removes a file; async-signal-safe.
void remove_file_now(const char* path) noexcept;
// Opens a folder to remove files in it later by name, wherever it is moved
// meanwhile. Returns 0 or the error number.
int open_folder(const std::string& path, int& fd);
// Removes the file name in the folder open as folder_fd. Async-signal-safe.
void remove_in_folder_now(int folder_fd, const char* name) noexcept;
// Makes the folder's entries durable (after a rename); failures are ignored.
void sync_folder(const std::string& folder) noexcept;

// Sends standard error to a file or to nowhere until the object goes away,
// for decoders that speak only there. Not thread-safe: one at a time.
class StderrRedirect {
 public:
  // Into file when given (it stays the caller's), else into the null device.
  explicit StderrRedirect(std::FILE* file = nullptr);
  ~StderrRedirect();
  StderrRedirect(const StderrRedirect&) = delete;
  StderrRedirect& operator=(const StderrRedirect&) = delete;
  bool active() const { return active_; }
  // Ends the redirection early.
  void restore();

 private:
  int saved_ = -1;
  bool active_ = false;
};

}  // namespace tessaro::platform
