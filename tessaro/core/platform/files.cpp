#include "tessaro/core/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  if (!acceptable(st, max_bytes, out)) return out;
  // Non-blocking, should the name be swapped for a FIFO after the look.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    out.problem = std::strerror(errno);
    return out;
  }
  if (::fstat(fd, &st) != 0 || !acceptable(st, max_bytes, out)) {
    if (out.problem.empty()) out.problem = std::strerror(errno);
    ::close(fd);
    return out;
  }
  // Up to one byte beyond the limit, for a file that grew since the look.
  out.bytes.reserve(size_t(out.size));
  char buf[1 << 16];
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
  if (!out.problem.empty()) out.bytes.clear();
  ::close(fd);
  return out;
}

}  // namespace tessaro::platform
