// SPDX-License-Identifier: GPL-3.0-or-later
// The process's footing on the system: its standard streams, the signals it
// ignores, and the child processes and temporary folders a signal handler must
// clean up before the program ends at once. The functions marked
// async-signal-safe may be called from a signal handler; the rest from any
// thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <csignal>
#include <initializer_list>
#include <string>
#include <vector>

// Windows knows no hang-up signal; its number here lets callers name it in the
// lists of signals to route, where it then never arrives.
#if defined(_WIN32) && !defined(SIGHUP)
#define SIGHUP 1
#endif

namespace tessaro::platform {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes the number of a standard stream
// (progress written to standard error would land in it). Call first in main.
void open_closed_standard_streams() noexcept;

// Ignores SIGPIPE and SIGXFSZ: a write to a pipe nobody reads then fails with
// EPIPE, and a write beyond the file size limit with EFBIG, which the writers
// report, instead of ending the program with its temporary files left behind.
void ignore_write_signals() noexcept;

// Whether sig is ignored now. A program started with a signal ignored (under
// nohup, or in the background of a script) keeps it ignored.
bool signal_ignored(int sig) noexcept;

// A child process that a signal handler ends and reaps before the program
// ends at once. Returns a slot for forget_child (-1 when none is free).
int remember_child(pid_t pid) noexcept;
void forget_child(int slot) noexcept;

// A temporary folder that a signal handler removes, with the files in it, before
// the program ends at once. Returns a slot for forget_temp_folder.
int remember_temp_folder(const std::string& path) noexcept;
void forget_temp_folder(int slot) noexcept;

// Kills (SIGKILL) and reaps every remembered child, then removes every
// remembered temporary folder and the files in it. Async-signal-safe.
void end_children_and_temp_folders_now() noexcept;

// Routes each of sigs that is not ignored now to a pipe, for a program with
// an event loop: the handler writes the signal's number as one byte, and the
// loop reads it and closes as the user would. Should a second signal come
// before the program has ended, the handler calls at_second (which must be
// async-signal-safe; may be null), ends the children and temporary folders
// (end_children_and_temp_folders_now) and ends the program by that signal.
// Returns the pipe's non-blocking read end, or -1 when it cannot be made.
// Call once, from the main thread.
int route_signals_to_pipe(std::initializer_list<int> sigs, void (*at_second)() noexcept);

// Routes each of sigs that is not ignored now to a flag, for a program
// without an event loop whose long steps poll it: the first signal stores
// true in *flag and its number in *signalled; a second one calls at_second
// (async-signal-safe; may be null), ends the children and temporary folders
// and ends the program by that signal. Call once, from the main thread.
void route_signals_to_flag(std::initializer_list<int> sigs, std::atomic<bool>* flag,
                           volatile std::sig_atomic_t* signalled, void (*at_second)() noexcept);

// Ends the program by sig, as if it had not been handled.
[[noreturn]] void end_by_signal(int sig) noexcept;

// Runs program with args (no shell, found on PATH when it has no slash), with
// standard input and output on the null device and standard error into the
// file err_path, and returns its exit status (128 + the signal's number when a
// signal ended it). The program gets back the signals this one ignores. With
// cancel given and set, the program is ended at once and Cancelled thrown.
// On Linux the program is ended (SIGKILL) when the thread that started it
// ends first, as when this program is killed outright. A signal handler that
// ends this program at once (end_children_and_temp_folders_now) ends and
// reaps it from the moment it starts until it is reaped here.
// Throws FileNotFound when it can't start, ToolFailed when it can't be waited
// for.
int run_program(const std::string& program, const std::vector<std::string>& args,
                const std::string& err_path, const std::atomic<bool>* cancel);

// A new folder under the system's temporary folder, named prefix + six
// random characters, remembered for the signal handlers until
// forget_temp_folder. Throws IoError with the system's reason.
std::string make_temp_folder(const std::string& prefix, int& slot);

// The system's temporary folder: TMPDIR when it is set and not empty, else
// /tmp. Throws IoError("the temporary folder {dir} does not exist" | "... is
// not a folder") when it is not a folder.
std::string temp_folder();

}  // namespace tessaro::platform
