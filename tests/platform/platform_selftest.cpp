// SPDX-License-Identifier: GPL-3.0-or-later
// The platform layer's own test, in one program that builds on every system
// without a test framework: on Linux with CTest, and for Windows with
// mingw-w64, run under wine (scripts/windows-check). It writes files whole
// and over old ones (also open for reading, with non-ASCII names), makes and
// removes temporary folders, and starts children of itself: their exit
// status, their arguments passed without a shell, and one killed when its run
// is cancelled. The program is its own child with "--child MODE ...".
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tessaro/core/checked_file.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/platform/files.h"
#include "tessaro/core/platform/process.h"
#include "tessaro/core/platform/system.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;
using namespace tessaro;

namespace {

int g_failures = 0;

void check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++g_failures;
  }
}

// A path from UTF-8 and back, whatever the system's own encoding.
fs::path path_of(const std::string& utf8) { return fs::u8path(utf8); }
std::string text_of(const fs::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

std::string read_all(const std::string& path) {
  const platform::WholeFile f = platform::read_whole_file(path, 1 << 20);
  return f.problem.empty() ? f.bytes : "<" + f.problem + ">";
}

// The files of a folder other than the ones named.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_of(folder)))
    names.push_back(text_of(e.path().filename()));
  return names;
}

// The arguments as the program got them, in UTF-8.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int n = 0;
  wchar_t** w = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(text_of(fs::path(w[i])));
  ::LocalFree(w);
  return out;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

// The child's side: "exit N", "echo ARGS..." (each argument on a line of
// standard error), "sleep MARKER" (writes MARKER, then waits a minute).
int child(const std::vector<std::string>& args) {
  const std::string mode = args.size() > 2 ? args[2] : "";
  if (mode == "exit" && args.size() > 3) return std::atoi(args[3].c_str());
  if (mode == "echo") {
    for (std::size_t i = 3; i < args.size(); ++i) std::fprintf(stderr, "%s\n", args[i].c_str());
    return 0;
  }
  if (mode == "sleep" && args.size() > 3) {
    write_file_whole(args[3], "started");
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  return 99;
}

void test_write_whole_and_replace(const std::string& dir) {
  // A name beyond ASCII: the system's wide calls must get it right.
  const std::string target = dir + "/Gem\xc3\xa4lde \xe2\x98\x80.pdf";
  write_file_whole(target, "first version");
  check(read_all(target) == "first version", "a new file holds what was written");
  write_file_whole(target, "second, longer version");
  check(read_all(target) == "second, longer version", "a file written over is replaced whole");

  // Written while another reader holds it open (a PDF viewer, say): POSIX
  // systems replace it; Windows may refuse to rename over an open file, and
  // then the failure is reported and the old file stays whole.
  int fd = -1;
  check(platform::open_for_reading(target, fd) == 0, "the file opens for reading");
  std::string refusal;
  try {
    write_file_whole(target, "third");
  } catch (const IoError& e) {
    refusal = e.what();
  }
  if (fd >= 0) platform::close_descriptor(fd);
#ifdef _WIN32
  check(
      refusal.empty() ? read_all(target) == "third" : read_all(target) == "second, longer version",
      "a file open for reading is replaced, or kept whole: " + refusal);
  if (!refusal.empty()) write_file_whole(target, "third");
#else
  check(refusal.empty() && read_all(target) == "third",
        "a file open for reading is replaced: " + refusal);
#endif
  check(entries(dir).size() == 1, "no temporary file is left beside the target");

  // A write that fails leaves the old file as it was.
  inject_write_fault(WriteStep::Write, 1, ENOSPC);
  bool failed = false;
  try {
    write_file_whole(target, "never");
  } catch (const IoError&) {
    failed = true;
  }
  clear_write_fault();
  check(failed, "a failed write is reported");
  check(read_all(target) == "third", "a failed write leaves the old file");
  check(entries(dir).size() == 1, "a failed write leaves no temporary file");

  // A folder is no file to write over.
  bool refused = false;
  try {
    write_file_whole(dir, "x");
  } catch (const IoError&) {
    refused = true;
  }
  check(refused, "writing over a folder is refused");

  const platform::PathInfo info = platform::path_info(target);
  check(info.error == 0 && info.regular && !info.folder && info.size == 5,
        "the file's size and kind are as written");
  check(platform::path_info(dir + "/missing").error != 0, "a missing file is reported");
}

void test_temp_folders(const std::string& dir) {
  int slot = -1;
  const std::string folder = platform::make_temp_folder("tessaro-test-", slot);
  check(platform::path_info(folder).folder, "a temporary folder is made");
  check(text_of(path_of(folder).filename()).rfind("tessaro-test-", 0) == 0 &&
            text_of(path_of(folder).filename()).size() == 19,
        "its name is the prefix and six characters");
  write_file_whole(folder + "/input.pbm", "P4");
  write_file_whole(folder + "/output.svg", "<svg/>");
  // What a second Ctrl+C does: the remembered folder goes, files and all.
  platform::end_children_and_temp_folders_now();
  check(platform::path_info(folder).error != 0, "the remembered folder is removed with its files");
  platform::forget_temp_folder(slot);

  int slot2 = -1, slot3 = -1;
  const std::string a = platform::make_temp_folder("tessaro-test-", slot2);
  const std::string b = platform::make_temp_folder("tessaro-test-", slot3);
  check(a != b, "two temporary folders differ");
  platform::forget_temp_folder(slot2);
  platform::forget_temp_folder(slot3);
  fs::remove_all(path_of(a));
  fs::remove_all(path_of(b));

  // TMPDIR chooses the place; a missing one is named.
#ifdef _WIN32
  const auto set_tmpdir = [](const std::string& v) {
    ::SetEnvironmentVariableW(L"TMPDIR", fs::u8path(v).wstring().c_str());
  };
#else
  const auto set_tmpdir = [](const std::string& v) { ::setenv("TMPDIR", v.c_str(), 1); };
#endif
  const std::string before = platform::environment_value("TMPDIR");
  set_tmpdir(dir);
  check(path_of(platform::temp_folder()) == path_of(dir), "TMPDIR is the temporary folder");
  int slot4 = -1;
  const std::string inside = platform::make_temp_folder("tessaro-test-", slot4);
  check(path_of(inside).parent_path() == path_of(dir), "a temporary folder is made in TMPDIR");
  platform::forget_temp_folder(slot4);
  fs::remove_all(path_of(inside));
  set_tmpdir(dir + "/missing");
  std::string message;
  try {
    platform::temp_folder();
  } catch (const IoError& e) {
    message = e.what();
  }
  check(message.find("does not exist") != std::string::npos,
        "a missing TMPDIR is named: " + message);
  set_tmpdir(before);
  if (before.empty()) {
#ifdef _WIN32
    ::SetEnvironmentVariableW(L"TMPDIR", nullptr);
#else
    ::unsetenv("TMPDIR");
#endif
  }
}

void test_children(const std::string& dir) {
  const std::string self = platform::executable_path();
  check(platform::path_info(self).regular, "the program's own path names its file: " + self);
  const std::string err = dir + "/child-stderr.txt";

  check(platform::run_program(self, {"--child", "exit", "7"}, err, nullptr) == 7,
        "a child's exit status is returned");
  check(platform::run_program(self, {"--child", "exit", "0"}, err, nullptr) == 0,
        "a child's success is returned");

  // Arguments reach the child as they are: no shell reads them.
  const std::vector<std::string> tricky = {
      "two words", "quote \" inside",    "trailing\\",    "back\\\\slashes\\\" quote",
      "",          "$HOME %PATH% & | ;", "Gem\xc3\xa4lde"};
  std::vector<std::string> args = {"--child", "echo"};
  args.insert(args.end(), tricky.begin(), tricky.end());
  check(platform::run_program(self, args, err, nullptr) == 0, "the echoing child succeeds");
  std::string expected;
  for (const std::string& a : tricky) expected += a + "\n";
  std::string got = read_all(err);
  got.erase(std::remove(got.begin(), got.end(), '\r'), got.end());
  check(got == expected, "the child gets every argument unchanged; got:\n" + got);

  // Cancelled: the child is ended at once, long before its minute is up.
  const std::string marker = dir + "/started.txt";
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    while (platform::path_info(marker).error != 0) std::this_thread::yield();
    cancel.store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  bool cancelled = false;
  try {
    platform::run_program(self, {"--child", "sleep", marker}, err, &cancel);
  } catch (const Cancelled&) {
    cancelled = true;
  }
  canceller.join();
  const auto took = std::chrono::steady_clock::now() - start;
  check(cancelled, "a cancelled run throws Cancelled");
  check(took < std::chrono::seconds(50), "the cancelled child is killed, not waited for");

  bool not_found = false;
  try {
    platform::run_program(dir + "/no-such-program", {}, err, nullptr);
  } catch (const FileNotFound&) {
    not_found = true;
  }
  check(not_found, "a missing program is reported as not found");
}

void test_system() {
  check(!platform::home_folder().empty(), "the home folder is known");
  check(platform::environment_value("TESSARO_NO_SUCH_VARIABLE").empty(),
        "an unset variable is empty");
  check(platform::usable_cores() >= 1, "at least one core");
  check(platform::process_id() != 0, "the process has a number");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = arguments(argc, argv);
  if (args.size() > 1 && args[1] == "--child") return child(args);
  platform::open_closed_standard_streams();
  platform::ignore_write_signals();

  int slot = -1;
  const std::string dir = platform::make_temp_folder("tessaro-platform-", slot);
  platform::forget_temp_folder(slot);
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> tests = {
      {"write whole and replace", test_write_whole_and_replace},
      {"temporary folders", test_temp_folders},
      {"children", test_children},
      {"system", [](const std::string&) { test_system(); }},
  };
  for (const auto& [name, run] : tests) {
    const std::string sub = dir + "/" + name;
    fs::create_directory(path_of(sub));
    const int before = g_failures;
    try {
      run(sub);
    } catch (const std::exception& e) {
      check(false, std::string("unexpected exception: ") + e.what());
    }
    std::printf("%s %s\n", g_failures == before ? "ok    " : "FAILED", name);
  }
  std::error_code ec;
  fs::remove_all(path_of(dir), ec);
  std::printf("%s\n", g_failures == 0 ? "all platform tests passed" : "platform tests failed");
  return g_failures == 0 ? 0 : 1;
}
