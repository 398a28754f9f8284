// SPDX-License-Identifier: GPL-3.0-or-later
// What the Windows side of the platform layer shares: the conversions between
// the program's UTF-8 paths and the system's UTF-16 ones, and the system's
// error codes as the error numbers the layer's interface speaks of.
#pragma once

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace tessaro::platform::win32 {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring wide(const std::string& utf8);
std::string utf8(const wchar_t* text, std::size_t length);
inline std::string utf8(const std::wstring& text) { return utf8(text.data(), text.size()); }

// A path for the system's wide calls: forward slashes become backslashes, and
// an absolute path beyond the classic 260-character limit gets the "\\?\"
// prefix that lifts it.
std::wstring wide_path(const std::string& path);

// The error number (errno) for a system error code (GetLastError()).
int errno_of(DWORD error) noexcept;

}  // namespace tessaro::platform::win32

#endif  // _WIN32
