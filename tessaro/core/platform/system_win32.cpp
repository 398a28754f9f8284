// SPDX-License-Identifier: GPL-3.0-or-later
// The system around the program on Windows: the environment in UTF-16, the
// user's profile folder, the program's own file and the cores it may use.
#ifdef _WIN32

#include <io.h>
#include <shlobj.h>

#include <algorithm>
#include <thread>

#include "tessaro/core/platform/files.h"
#include "tessaro/core/platform/system.h"
#include "tessaro/core/platform/win32_util.h"

namespace tessaro::platform {

std::string environment_value(const char* name) {
  const std::wstring w = win32::wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(w.c_str(), value.data(), DWORD(value.size()));
    if (n == 0) return {};  // not set, or set to nothing
    if (n < value.size()) return win32::utf8(value.data(), n);
    value.resize(n);
  }
}

// The user's profile folder (C:\Users\name): USERPROFILE when set, else the
// account's, else the profile's drive and path.
std::string home_folder() {
  std::string home = environment_value("USERPROFILE");
  if (!home.empty()) return home;
  PWSTR profile = nullptr;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &profile)) && profile) {
    home = win32::utf8(profile, std::wcslen(profile));
  }
  ::CoTaskMemFree(profile);
  if (!home.empty()) return home;
  home = environment_value("HOMEDRIVE") + environment_value("HOMEPATH");
  return home.empty() ? "C:\\" : home;
}

std::string executable_path() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return win32::utf8(buf.data(), n);
    if (buf.size() >= 32768) return {};
    buf.resize(buf.size() * 2);
  }
}

// Windows runs any regular file that holds a program; no permission bit says
// so.
bool is_executable_file(const std::string& path) { return path_info(path).regular; }

int usable_cores() noexcept {
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    int n = 0;
    for (; process_mask; process_mask &= process_mask - 1) ++n;
    return n;
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

unsigned long process_id() noexcept { return static_cast<unsigned long>(::GetCurrentProcessId()); }

bool is_terminal(int fd) noexcept { return ::_isatty(fd) != 0; }

}  // namespace tessaro::platform

#endif  // _WIN32
