// SPDX-License-Identifier: GPL-3.0-or-later
// Files written whole: every byte goes to a temporary file beside the target,
// each write, sync and close is checked, and only a complete file is renamed
// over the target. A failed or abandoned write leaves the old file as it was
// and no temporary file behind. Every file the program saves goes through here.
// The temporary file is ".{name}.tessaro-{6 letters}.part" in the target's
// folder; only a program killed outright (kill -9, a power cut) leaves one.
// Paths are bytes as the system takes them (UTF-8 or not). One thread per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// Writes bytes as the whole new content of path. A new file gets the
// permissions the user's umask asks for; an existing one keeps its own. A
// symbolic link to a regular file keeps the link; the file it names is written.
// Throws IoError("cannot write {path}: {system's reason}").
void write_file_whole(const std::string& path, std::string_view bytes);

// A file written in pieces (a PDF of many pages). The temporary file is created
// at once, so a folder that can't be written or a name too long for the system
// fails before any long work. Writes are buffered; commit() flushes, syncs,
// closes and renames. Destroyed without a successful commit(), the temporary
// file is removed and the target is untouched.
class CheckedFile {
 public:
  // Throws IoError("cannot write {path}: {reason}").
  explicit CheckedFile(const std::string& path);
  ~CheckedFile();
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;

  // Throws IoError("cannot write {path}: {reason}"); after a failure the file
  // refuses further writes and commit().
  void write(const void* data, size_t n);
  void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
  // The file's length so far, in bytes.
  std::uint64_t size() const;
  // Where the next write goes, in bytes from the start.
  std::uint64_t position() const;
  // Moves to offset bytes from the start (not beyond size()), for writers that
  // go back to fill in a length. Throws IoError like write().
  void seek(std::uint64_t offset);
  // Reads back up to n bytes at position(); returns the count, 0 at the end.
  // Throws IoError("cannot write {path}: {reason}").
  size_t read(void* data, size_t n);
  // Flushes, syncs and closes the temporary file without renaming it, so that
  // commit() has only the rename left. Throws IoError like commit().
  void prepare();
  // Throws IoError("cannot write {path}: {reason}"), the temporary file removed.
  void commit();
  // Gives up: removes the temporary file. Safe to call more than once.
  void discard() noexcept;

  const std::string& path() const;
  // The temporary file's path, for tests and messages.
  const std::string& temp_path() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Commits two files as one: both are written whole and synced before either
// is renamed, and second is renamed only once first is in place. A failure
// before the first rename leaves both targets as they were and throws the
// failing file's IoError. When only second's rename fails, throws
// IoError("{first} was saved, but {second} was not: {reason}; {second} is as
// it was").
void commit_together(CheckedFile& first, CheckedFile& second);

// Refuses a target that exists and is not a regular file: a folder, a FIFO, a
// device such as /dev/null. A symbolic link to a regular file is accepted.
// Throws InvalidArgument("{path} is a folder" | "{path} is not a regular file").
void check_output_target(const std::string& path);

// Whether a and b name the same file: once both exist, the same file (a hard
// or symbolic link to it included); else the same path once each is made
// absolute and normal, with the links of its existing folders followed
// ("./guide.pdf", "guide.pdf" and "sub/../guide.pdf" alike).
bool same_file(const std::string& a, const std::string& b);

// A file a save must not replace, and how a message names it ("the photo").
struct KeptFile {
  std::string path;
  std::string role;
};

// The first of kept that path names (same_file), or null.
const KeptFile* overwritten_file(const std::string& path, const std::vector<KeptFile>& kept);

// The check of every save before it writes: check_output_target(path), then
// refuses path when it names one of kept: the photo being worked on, the
// settings file read, another file of the same action. Throws
// InvalidArgument("{path} is {role}; choose another file").
void check_save_target(const std::string& path, const std::vector<KeptFile>& kept);

// Removes the temporary files of every CheckedFile still open in the process.
// Async-signal-safe: for a signal handler about to end the program at once.
void remove_temp_files_now() noexcept;

// For tests: the nth call (counted from 1, from now) of the given step fails
// with the system error err as if the system had reported it. One fault at a
// time; clear_write_fault() removes it.
enum class WriteStep { Open, Write, Sync, Close, Rename };
void inject_write_fault(WriteStep step, int nth, int err);
void clear_write_fault();

}  // namespace tessaro
