// SPDX-License-Identifier: GPL-3.0-or-later
// Files on Windows: paths in UTF-8 opened through the wide calls, the
// system's handles wrapped in C runtime descriptors (the interface's int),
// and a rename over a file with MoveFileExW.
#ifdef _WIN32

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "tessaro/core/platform/files.h"
#include "tessaro/core/platform/win32_util.h"

namespace tessaro::platform {
namespace {

using win32::errno_of;
using win32::wide_path;

// Opens path with the given access and disposition as a descriptor. Other
// programs may read, write, rename and delete the file meanwhile, as on
// POSIX systems, so the writer's rename over a file someone reads works.
int open_descriptor(const std::string& path, DWORD access, DWORD disposition, int crt_flags,
                    int& fd) {
  fd = -1;
  HANDLE h = ::CreateFileW(wide_path(path).c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return errno_of(::GetLastError());
  fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), crt_flags | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    ::CloseHandle(h);
    return EMFILE;
  }
  return 0;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// What a handle refers to: a file or folder on a disk, or a device, a pipe.
PathInfo info_of_handle(HANDLE h) {
  PathInfo out;
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    out.mode = 0666;  // a device or a pipe: neither folder nor regular file
    return out;
  }
  BY_HANDLE_FILE_INFORMATION fi{};
  if (!::GetFileInformationByHandle(h, &fi)) {
    out.error = errno_of(::GetLastError());
    return out;
  }
  out.folder = (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out.regular = !out.folder;
  out.size = (std::uint64_t(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow;
  const bool read_only = (fi.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  out.mode = out.folder ? 0777 : read_only ? 0444 : 0666;
  return out;
}

// Whether a reparse point is a link (a symbolic link or a junction) rather
// than, say, a file kept in the cloud.
bool is_link_reparse(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

}  // namespace

WholeFile read_whole_file(const std::string& path, std::uint64_t max_bytes) {
  WholeFile out;
  // A device or a pipe is refused before it is opened, so the call neither
  // blocks nor reads without end.
  const PathInfo look = path_info(path);
  if (look.error != 0 || look.folder || !look.regular) {
    out.problem = look.error != 0 ? std::strerror(look.error)
                  : look.folder   ? std::strerror(EISDIR)
                                  : "not a regular file";
    return out;
  }
  int fd = -1;
  if (const int err = open_descriptor(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY, fd)) {
    out.problem = std::strerror(err);
    return out;
  }
  const PathInfo st = descriptor_info(fd);
  if (st.error != 0) {
    out.problem = std::strerror(st.error);
  } else if (!st.regular) {
    out.problem = "not a regular file";
  } else {
    out.size = st.size;
    if (out.size > max_bytes) {
      out.too_large = true;
      out.problem = "too large (" + std::to_string(out.size) + " bytes)";
    }
  }
  if (out.problem.empty()) {
    out.bytes.reserve(std::size_t(out.size));
    char buf[1 << 16];
    for (;;) {
      std::size_t got = 0;
      if (const int err = read_some(fd, buf, sizeof buf, got)) {
        out.problem = std::strerror(err);
        break;
      }
      if (got == 0) break;
      out.bytes.append(buf, got);
      if (out.bytes.size() > max_bytes) {
        out.too_large = true;
        out.size = out.bytes.size();
        out.problem = "too large (more than " + std::to_string(max_bytes) + " bytes)";
        break;
      }
    }
  }
  if (!out.problem.empty()) out.bytes.clear();
  ::_close(fd);
  return out;
}

std::string error_text(int err) { return std::strerror(err); }

PathInfo path_info(const std::string& path) {
  // No access asked: only the attributes are read, of the link's target.
  HANDLE h = ::CreateFileW(wide_path(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    PathInfo out;
    out.error = errno_of(::GetLastError());
    return out;
  }
  const PathInfo out = info_of_handle(h);
  ::CloseHandle(h);
  return out;
}

PathInfo link_info(const std::string& path) {
  WIN32_FIND_DATAW fd{};
  const std::wstring w = wide_path(path);
  HANDLE found = w.find_first_of(L"*?") == std::wstring::npos ? ::FindFirstFileW(w.c_str(), &fd)
                                                              : INVALID_HANDLE_VALUE;
  if (found == INVALID_HANDLE_VALUE) {
    // A drive's root and names with wildcards are no links.
    PathInfo out = path_info(path);
    return out;
  }
  ::FindClose(found);
  if ((fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && is_link_reparse(fd.dwReserved0)) {
    PathInfo out;
    out.link = true;
    out.mode = 0777;
    return out;
  }
  return path_info(path);
}

PathInfo descriptor_info(int fd) {
  const HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) {
    PathInfo out;
    out.error = EBADF;
    return out;
  }
  return info_of_handle(h);
}

std::string real_path(const std::string& path) {
  HANDLE h = ::CreateFileW(wide_path(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(h, buf.data(), DWORD(buf.size()), FILE_NAME_NORMALIZED);
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = ::GetFinalPathNameByHandleW(h, buf.data(), DWORD(buf.size()), FILE_NAME_NORMALIZED);
  }
  ::CloseHandle(h);
  if (n == 0 || n >= buf.size()) return {};
  buf.resize(n);
  // "\\?\C:\..." -> "C:\...", "\\?\UNC\server\share" -> "\\server\share".
  if (buf.rfind(L"\\\\?\\UNC\\", 0) == 0)
    buf = L"\\\\" + buf.substr(8);
  else if (buf.rfind(L"\\\\?\\", 0) == 0)
    buf = buf.substr(4);
  return win32::utf8(buf);
}

long max_name_length(const std::string&) { return 255; }

int open_for_reading(const std::string& path, int& fd) {
  return open_descriptor(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY, fd);
}

int create_new_file(const std::string& path, int& fd) {
  return open_descriptor(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, _O_RDWR, fd);
}

int read_some(int fd, void* data, std::size_t n, std::size_t& got) {
  got = 0;
  DWORD done = 0;
  const DWORD ask = n > (std::size_t(1) << 30) ? DWORD(1) << 30 : DWORD(n);
  if (!::ReadFile(handle_of(fd), data, ask, &done, nullptr)) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) return 0;  // the end
    return errno_of(err);
  }
  got = done;
  return 0;
}

int write_some(int fd, const void* data, std::size_t n, std::size_t& put) {
  put = 0;
  DWORD done = 0;
  const DWORD ask = n > (std::size_t(1) << 30) ? DWORD(1) << 30 : DWORD(n);
  if (!::WriteFile(handle_of(fd), data, ask, &done, nullptr)) return errno_of(::GetLastError());
  put = done;
  return 0;
}

int seek_to(int fd, std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = LONGLONG(offset);
  return ::SetFilePointerEx(handle_of(fd), to, nullptr, FILE_BEGIN) ? 0
                                                                    : errno_of(::GetLastError());
}

int sync_descriptor(int fd) {
  return ::FlushFileBuffers(handle_of(fd)) ? 0 : errno_of(::GetLastError());
}

int close_descriptor(int fd) { return ::_close(fd) != 0 ? EIO : 0; }

void set_permissions(int fd, unsigned mode) noexcept {
  // Windows keeps one permission bit of its own: read-only.
  FILE_BASIC_INFO info{};
  const HANDLE h = handle_of(fd);
  if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) return;
  if (mode & 0222)
    info.FileAttributes &= ~DWORD(FILE_ATTRIBUTE_READONLY);
  else
    info.FileAttributes |= FILE_ATTRIBUTE_READONLY;
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  ::SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info);
}

int rename_over(const std::string& from, const std::string& to) {
  return ::MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : errno_of(::GetLastError());
}

void remove_file_now(const char* path) noexcept {
  // No allocation: a short path is converted on the stack.
  wchar_t w[MAX_PATH_BYTES + 1];
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, path, -1, w, int(MAX_PATH_BYTES + 1));
  if (n > 0) ::DeleteFileW(w);
}

// MoveFileExW with MOVEFILE_WRITE_THROUGH has made the rename durable.
// A folder holding an open file cannot be moved on Windows, so the caller's
// fallback, removing the file by its path, finds it where it was.
int open_folder(const std::string&, int& fd) {
  fd = -1;
  return ENOSYS;
}

void remove_in_folder_now(int, const char*) noexcept {}

void sync_folder(const std::string&) noexcept {}

StderrRedirect::StderrRedirect(std::FILE* file) {
  std::fflush(stderr);
  saved_ = ::_dup(2);
  if (saved_ < 0) return;
  if (file) {
    active_ = ::_dup2(::_fileno(file), 2) == 0;
    return;
  }
  const int null_fd = ::_open("NUL", _O_WRONLY | _O_NOINHERIT);
  if (null_fd < 0) return;
  active_ = ::_dup2(null_fd, 2) == 0;
  ::_close(null_fd);
}

StderrRedirect::~StderrRedirect() { restore(); }

void StderrRedirect::restore() {
  std::fflush(stderr);
  if (active_) ::_dup2(saved_, 2);
  active_ = false;
  if (saved_ >= 0) ::_close(saved_);
  saved_ = -1;
}

}  // namespace tessaro::platform

#endif  // _WIN32
