// SPDX-License-Identifier: GPL-3.0-or-later
// The process's footing on Windows: child processes started with
// CreateProcessW and no shell, their standard handles given explicitly,
// temporary folders under the user's temporary folder, and Ctrl+C and the
// console's close in place of the POSIX signals.
#ifdef _WIN32

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>

#include "tessaro/core/errors.h"
#include "tessaro/core/platform/cleanup_slots.h"
#include "tessaro/core/platform/files.h"
#include "tessaro/core/platform/process.h"
#include "tessaro/core/platform/system.h"
#include "tessaro/core/platform/win32_util.h"

namespace tessaro::platform {
namespace {

using win32::errno_of;
using win32::wide;
using win32::wide_path;

// The slots a signal handler reads (cleanup_slots.h).
slots::ChildSlot<pid_t> g_children[slots::SLOTS];
slots::FolderSlot<wchar_t, MAX_PATH_BYTES + 1> g_folders[slots::SLOTS];

// Removes the files of a folder, then the folder (a trace's folder holds
// files only).
void remove_folder_now(const wchar_t* path) noexcept {
  wchar_t pattern[MAX_PATH_BYTES + 3];
  const std::size_t n = std::wcslen(path);
  if (n + 3 > sizeof pattern / sizeof pattern[0]) return;
  std::wmemcpy(pattern, path, n);
  std::wmemcpy(pattern + n, L"\\*", 3);
  WIN32_FIND_DATAW entry{};
  HANDLE found = ::FindFirstFileW(pattern, &entry);
  if (found != INVALID_HANDLE_VALUE) {
    do {
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      wchar_t file[MAX_PATH_BYTES + MAX_PATH + 2];
      const std::size_t m = std::wcslen(entry.cFileName);
      if (n + 1 + m + 1 > sizeof file / sizeof file[0]) continue;
      std::wmemcpy(file, path, n);
      file[n] = L'\\';
      std::wmemcpy(file + n + 1, entry.cFileName, m + 1);
      ::DeleteFileW(file);
    } while (::FindNextFileW(found, &entry));
    ::FindClose(found);
  }
  ::RemoveDirectoryW(path);
}

}  // namespace

void open_closed_standard_streams() noexcept {
  // A program started from the desktop has no console: its standard streams
  // are not open.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::_get_osfhandle(fd) >= 0) continue;
    const int opened = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::_dup2(opened, fd);
      ::_close(opened);
    }
  }
}

// A write to a closed pipe fails with EPIPE here without any signal, and
// there is no file size limit to exceed.
void ignore_write_signals() noexcept {}

bool signal_ignored(int sig) noexcept {
  const auto previous = std::signal(sig, SIG_IGN);
  if (previous == SIG_ERR) return false;
  std::signal(sig, previous);
  return previous == SIG_IGN;
}

int remember_child(pid_t pid) noexcept {
  return slots::publish(g_children, [pid](auto& s) { s.pid = pid; });
}

void forget_child(int slot) noexcept { slots::release(g_children, slot); }

int remember_temp_folder(const std::string& path) noexcept {
  const std::wstring w = [&]() noexcept {
    try {
      return wide_path(path);
    } catch (...) {
      return std::wstring();
    }
  }();
  if (w.empty() || w.size() > MAX_PATH_BYTES) return -1;
  return slots::publish(g_folders, [&](auto& s) { std::wmemcpy(s.path, w.c_str(), w.size() + 1); });
}

void forget_temp_folder(int slot) noexcept { slots::release(g_folders, slot); }

void end_children_and_temp_folders_now() noexcept {
  for (auto& c : g_children) {
    if (c.state.load() != slots::READY) continue;
    // The child's handle stays open in run_program while it is remembered,
    // so its number names no other process.
    HANDLE h = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(c.pid));
    if (!h) continue;
    ::TerminateProcess(h, 1);
    ::WaitForSingleObject(h, 5000);
    ::CloseHandle(h);
  }
  for (auto& f : g_folders) {
    if (f.state.load() == slots::READY) remove_folder_now(f.path);
  }
}

// A program with a window has no console to route: it ends by its window's
// close, which Windows sends as a message.
int route_signals_to_pipe(std::initializer_list<int>, void (*)() noexcept) { return -1; }

namespace {

std::atomic<bool>* g_stop_flag = nullptr;
volatile std::sig_atomic_t* g_stop_signalled = nullptr;
void (*g_stop_at_second)() noexcept = nullptr;
int g_routed[8] = {};
int g_n_routed = 0;

// The console's events as the signals the rest of the program knows: Ctrl+C
// and Ctrl+Break as SIGINT, the console's close, the user's logging off and
// the system's shutdown as SIGTERM.
BOOL WINAPI on_console_event(DWORD event) {
  const int sig = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
  if (std::find(g_routed, g_routed + g_n_routed, sig) == g_routed + g_n_routed) return FALSE;
  if (*g_stop_signalled != 0) {
    if (g_stop_at_second) g_stop_at_second();
    end_children_and_temp_folders_now();
    end_by_signal(sig);
  }
  *g_stop_signalled = sig;
  g_stop_flag->store(true);
  // Windows ends the process when the handler of a close returns: wait here
  // for the program to stop its work and end by itself.
  if (sig == SIGTERM) ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void route_signals_to_flag(std::initializer_list<int> sigs, std::atomic<bool>* flag,
                           volatile std::sig_atomic_t* signalled, void (*at_second)() noexcept) {
  g_stop_flag = flag;
  g_stop_signalled = signalled;
  g_stop_at_second = at_second;
  for (int sig : sigs) {
    if (g_n_routed < 8 && !signal_ignored(sig)) g_routed[g_n_routed++] = sig;
  }
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

// Windows has no ending by a signal: the exit status says which it was.
void end_by_signal(int sig) noexcept { ::_exit(128 + sig); }

namespace {

// One argument of a command line as the C runtime splits it again
// (CommandLineToArgvW's rules): quoted when it holds a space, a tab or a
// quote, with the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(arg[i]);
  }
  out.push_back(L'"');
  return out;
}

bool ends_with_nocase(const std::wstring& s, const wchar_t* tail) {
  const std::size_t n = std::wcslen(tail);
  return s.size() >= n && ::_wcsicmp(s.c_str() + s.size() - n, tail) == 0;
}

bool is_file(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The program's file: a name with a folder as it is, a bare name looked up
// in the folders of PATH (with ".exe" added when it has no extension), never
// in the current folder. Empty when there is none.
std::wstring program_file(const std::string& program) {
  const std::wstring name = wide_path(program);
  if (name.find_first_of(L"\\:") != std::wstring::npos) return is_file(name) ? name : L"";
  const bool has_extension = name.find(L'.') != std::wstring::npos;
  const std::wstring path = wide(environment_value("PATH"));
  for (std::size_t from = 0; from <= path.size();) {
    std::size_t to = path.find(L';', from);
    if (to == std::wstring::npos) to = path.size();
    std::wstring dir = path.substr(from, to - from);
    from = to + 1;
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"')
      dir = dir.substr(1, dir.size() - 2);
    if (dir.empty()) continue;
    if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
    if (is_file(dir + name)) return dir + name;
    if (!has_extension && is_file(dir + name + L".exe")) return dir + name + L".exe";
  }
  return L"";
}

// A handle the child inherits, for one of its standard streams.
HANDLE inheritable_file(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int run_program(const std::string& program, const std::vector<std::string>& args,
                const std::string& err_path, const std::atomic<bool>* cancel) {
  const std::wstring file = program_file(program);
  if (file.empty()) throw FileNotFound("cannot start " + program + ": " + std::strerror(ENOENT));
  // A batch file would run through the command interpreter, which reads its
  // arguments as commands: only programs are started.
  if (ends_with_nocase(file, L".bat") || ends_with_nocase(file, L".cmd"))
    throw FileNotFound("cannot start " + program + ": not a program");

  std::wstring command_line = quoted(wide(program));
  for (const std::string& a : args) command_line += L" " + quoted(wide(a));

  HANDLE in = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE out = inheritable_file(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
  HANDLE err = inheritable_file(wide_path(err_path), GENERIC_WRITE, CREATE_ALWAYS);
  const auto close_streams = [&] {
    for (HANDLE h : {in, out, err}) {
      if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
  };
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    const int e = errno_of(::GetLastError());
    close_streams();
    throw FileNotFound("cannot start " + program + ": " + std::strerror(e));
  }

  // The child inherits these three handles and no other.
  HANDLE inherited[3] = {in, out, err};
  SIZE_T list_bytes = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_bytes);
  std::vector<unsigned char> list_buffer(list_bytes);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_buffer.data());
  bool list_ready = ::InitializeProcThreadAttributeList(list, 1, 0, &list_bytes) &&
                    ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                inherited, sizeof inherited, nullptr, nullptr);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in;
  si.StartupInfo.hStdOutput = out;
  si.StartupInfo.hStdError = err;
  si.lpAttributeList = list_ready ? list : nullptr;
  PROCESS_INFORMATION pi{};
  const BOOL started =
      list_ready &&
      ::CreateProcessW(file.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                       nullptr, nullptr, &si.StartupInfo, &pi);
  const DWORD start_error = ::GetLastError();
  if (list_ready) ::DeleteProcThreadAttributeList(list);
  close_streams();
  if (!started) {
    throw FileNotFound("cannot start " + program + ": " + std::strerror(errno_of(start_error)));
  }
  ::CloseHandle(pi.hThread);

  // Until it has ended, the console's handler that ends this program at once
  // ends the child too.
  const int slot = remember_child(pid_t(pi.dwProcessId));
  const auto end_child = [&] {
    ::TerminateProcess(pi.hProcess, 1);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    forget_child(slot);
    ::CloseHandle(pi.hProcess);
  };
  for (DWORD idle_ms = 1;;) {
    const DWORD got = ::WaitForSingleObject(pi.hProcess, cancel ? idle_ms : INFINITE);
    if (got == WAIT_OBJECT_0) break;
    if (got == WAIT_FAILED) {
      const int e = errno_of(::GetLastError());
      end_child();
      throw ToolFailed("cannot wait for " + program + ": " + std::strerror(e));
    }
    if (cancel && cancel->load()) {
      end_child();
      throw Cancelled("cancelled");
    }
    // Short waits at first, so a quick trace returns at once; never above 20 ms.
    idle_ms = std::min<DWORD>(20, idle_ms * 2);
  }
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  forget_child(slot);
  ::CloseHandle(pi.hProcess);
  // A crash ends a program with an NTSTATUS code (0xC0000005, say).
  return code <= 255 ? int(code) : 255;
}

std::string temp_folder() {
  std::string dir = environment_value("TMPDIR");
  const bool from_tmpdir = !dir.empty();
  if (dir.empty()) {
    wchar_t buf[MAX_PATH + 2];
    const DWORD n = ::GetTempPathW(MAX_PATH + 2, buf);
    if (n == 0 || n > MAX_PATH + 1) throw IoError("the temporary folder cannot be found");
    dir = win32::utf8(buf, n);
    if (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  }
  const std::string named = "the temporary folder " + dir + (from_tmpdir ? " (TMPDIR)" : "");
  const PathInfo st = path_info(dir);
  if (st.error != 0) {
    throw IoError(named + (st.error == ENOENT ? " does not exist"
                                              : ": " + std::string(std::strerror(st.error))));
  }
  if (!st.folder) throw IoError(named + " is not a folder");
  return dir;
}

std::string make_temp_folder(const std::string& prefix, int& slot) {
  const std::string base = temp_folder() + "\\" + prefix;
  static std::atomic<unsigned> counter{0};
  static const char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    unsigned long long seed = (unsigned long long)now.QuadPart ^
                              ((unsigned long long)::GetCurrentProcessId() << 32) ^
                              (counter.fetch_add(1) * 2654435761ull);
    std::string path = base;
    for (int i = 0; i < 6; ++i) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      path += ALPHABET[(seed >> 33) % 36];
    }
    if (::CreateDirectoryW(wide_path(path).c_str(), nullptr)) {
      slot = remember_temp_folder(path);
      return path;
    }
    const DWORD e = ::GetLastError();
    if (e != ERROR_ALREADY_EXISTS) {
      throw IoError(std::string("cannot create a temporary directory: ") +
                    std::strerror(errno_of(e)));
    }
  }
  throw IoError(std::string("cannot create a temporary directory: ") + std::strerror(EEXIST));
}

}  // namespace tessaro::platform

#endif  // _WIN32
