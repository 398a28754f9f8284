// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX systems (Linux, macOS); Windows: files_win32.cpp.
#ifndef _WIN32

#include "tessaro/core/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tessaro::platform {
namespace {

// Refuses what is not a regular file of at most max_bytes; false then.
bool acceptable(const struct stat& st, std::uint64_t max_bytes, WholeFile& out) {
  if (S_ISDIR(st.st_mode)) {
    out.problem = std::strerror(EISDIR);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    out.problem = "not a regular file";
    return false;
  }
  // Stored before the limit is tested, so a refused file still reports its size. A file of exactly
  // max_bytes passes.
  out.size = std::uint64_t(st.st_size);
  if (out.size > max_bytes) {
    out.too_large = true;
    out.problem = "too large (" + std::to_string(out.size) + " bytes)";
    return false;
  }
  return true;
}

}  // namespace

WholeFile read_whole_file(const std::string& path, std::uint64_t max_bytes) {
  WholeFile out;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    out.problem = std::strerror(errno);
    return out;
  }
  // Checked by name before opening, because merely opening a device or FIFO can have effects of
  // its own.
  if (!acceptable(st, max_bytes, out)) return out;
  // Non-blocking, should the name be swapped for a FIFO after the look.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    out.problem = std::strerror(errno);
    return out;
  }
  // Checked again on the descriptor, since the name may have come to mean another file in between;
  // this answer holds for the file actually read.
  if (::fstat(fd, &st) != 0 || !acceptable(st, max_bytes, out)) {
    // The text is still empty only if fstat itself failed. errno has to be read before close,
    // which may change it.
    if (out.problem.empty()) out.problem = std::strerror(errno);
    ::close(fd);
    return out;
  }
  // Up to one byte beyond the limit, for a file that grew since the look.
  out.bytes.reserve(size_t(out.size));
  char buf[1 << 16];
  // Stops at the end of the file, on an error or once the limit is passed. With max_bytes 100000
  // and full reads, the second 65536 bytes bring the total to 131072 and end the loop.
  while (out.problem.empty()) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) out.problem = std::strerror(errno);
    if (n <= 0) break;
    out.bytes.append(buf, size_t(n));
    if (out.bytes.size() > max_bytes) {
      out.too_large = true;
      out.size = out.bytes.size();
      out.problem = "too large (more than " + std::to_string(max_bytes) + " bytes)";
    }
  }
  // The caller gets the whole contents or none, never a part.
  if (!out.problem.empty()) out.bytes.clear();
  ::close(fd);
  return out;
}

std::string error_text(int err) { return std::strerror(err); }

namespace {

// Reads errno for a failed rc, so nothing may run between the stat call and this one.
PathInfo info_of(int rc, const struct stat& st) {
  PathInfo out;
  if (rc != 0) {
    out.error = errno;
    return out;
  }
  out.folder = S_ISDIR(st.st_mode);
  out.regular = S_ISREG(st.st_mode);
  out.link = S_ISLNK(st.st_mode);
  out.size = std::uint64_t(st.st_size);
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100644 becomes
  // 0644.
  out.mode = unsigned(st.st_mode & 07777);
  return out;
}

}  // namespace

// stat follows links, so link stays false here; link_info looks at the link itself.
PathInfo path_info(const std::string& path) {
  struct stat st {};
  const int rc = ::stat(path.c_str(), &st);
  return info_of(rc, st);
}

PathInfo link_info(const std::string& path) {
  struct stat st {};
  const int rc = ::lstat(path.c_str(), &st);
  return info_of(rc, st);
}

PathInfo descriptor_info(int fd) {
  struct stat st {};
  const int rc = ::fstat(fd, &st);
  return info_of(rc, st);
}

std::string real_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string out(real);
  // Given a null buffer, realpath allocates the result with malloc, and the caller has to free it.
  std::free(real);
  return out;
}

long max_name_length(const std::string& folder) {
  const long n = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf returns -1 both on failure and when there is no fixed limit; NAME_MAX stands in for
  // either.
  return n > 0 ? n : NAME_MAX;
}

int open_for_reading(const std::string& path, int& fd) {
  for (;;) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// O_EXCL makes this fail with EEXIST when the name is taken, even by a dangling link, so an
// existing file is never overwritten.
int create_new_file(const std::string& path, int& fd) {
  // 0666: the kernel applies the user's umask, as for any new file.
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  return fd >= 0 ? 0 : errno;
}

// got may be less than n, and 0 means the end of the file; on an error it is left untouched.
int read_some(int fd, void* data, std::size_t n, std::size_t& got) {
  for (;;) {
    const ssize_t r = ::read(fd, data, n);
    if (r >= 0) {
      got = std::size_t(r);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

// put may be less than n, so the caller has to go on with the rest.
int write_some(int fd, const void* data, std::size_t n, std::size_t& put) {
  for (;;) {
    const ssize_t w = ::write(fd, data, n);
    if (w >= 0) {
      put = std::size_t(w);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int seek_to(int fd, std::uint64_t offset) {
  return ::lseek(fd, off_t(offset), SEEK_SET) < 0 ? errno : 0;
}

int sync_descriptor(int fd) { return ::fsync(fd) != 0 ? errno : 0; }

// EINTR counts as closed: on Linux the descriptor is already released, and a retry could close one
// that another thread has just opened.
int close_descriptor(int fd) { return ::close(fd) != 0 && errno != EINTR ? errno : 0; }

void set_permissions(int fd, unsigned mode) noexcept { ::fchmod(fd, mode_t(mode & 07777)); }

int rename_over(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) != 0 ? errno : 0;
}

void remove_file_now(const char* path) noexcept { ::unlink(path); }

int open_folder(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? errno : 0;
}

void remove_in_folder_now(int folder_fd, const char* name) noexcept {
  ::unlinkat(folder_fd, name, 0);
}

// Syncing the folder makes a rename or a new name in it last through a power cut, which syncing
// the file alone does not ensure.
void sync_folder(const std::string& folder) noexcept {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

StderrRedirect::StderrRedirect(std::FILE* file) {
  // Text already buffered must go to the old target before descriptor 2 changes.
  std::fflush(stderr);
  saved_ = ::dup(STDERR_FILENO);
  if (saved_ < 0) return;
  if (file) {
    active_ = ::dup2(::fileno(file), STDERR_FILENO) >= 0;
    return;
  }
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  active_ = ::dup2(null_fd, STDERR_FILENO) >= 0;
  ::close(null_fd);
}

StderrRedirect::~StderrRedirect() { restore(); }

// Flushes first, so that text buffered during the redirect still goes to its target. Resetting
// both fields lets the destructor run after an explicit call without closing a descriptor twice.
void StderrRedirect::restore() {
  std::fflush(stderr);
  if (active_) ::dup2(saved_, STDERR_FILENO);
  active_ = false;
  if (saved_ >= 0) ::close(saved_);
  saved_ = -1;
}

}  // namespace tessaro::platform

#endif  // !_WIN32
