// SPDX-License-Identifier: GPL-3.0-or-later
#ifdef _WIN32

#include "tessaro/core/platform/win32_util.h"

#include <cerrno>

namespace tessaro::platform::win32 {

std::wstring wide(const std::string& utf8_text) {
  if (utf8_text.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8_text.data(), int(utf8_text.size()), nullptr, 0);
  std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
  if (n > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, utf8_text.data(), int(utf8_text.size()), out.data(), n);
  return out;
}

std::string utf8(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide_path(const std::string& path) {
  std::wstring w = wide(path);
  for (wchar_t& c : w) {
    if (c == L'/') c = L'\\';
  }
  constexpr std::size_t CLASSIC_LIMIT = 259;
  const bool drive_absolute = w.size() > 2 && w[1] == L':' && w[2] == L'\\';
  const bool unc = w.size() > 2 && w[0] == L'\\' && w[1] == L'\\' && w[2] != L'?';
  if (w.size() > CLASSIC_LIMIT && drive_absolute) return L"\\\\?\\" + w;
  if (w.size() > CLASSIC_LIMIT && unc) return L"\\\\?\\UNC\\" + w.substr(2);
  return w;
}

int errno_of(DWORD error) noexcept {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    default:
      return EIO;
  }
}

}  // namespace tessaro::platform::win32

#endif  // _WIN32
