// SPDX-License-Identifier: GPL-3.0-or-later
// The system around the program: its environment, the user's home folder, the
// program's own file, the cores it may use, and whether a stream is a
// terminal. Safe on any thread.
#pragma once

#include <string>

namespace tessaro::platform {

// The environment variable's value; empty when it is not set.
std::string environment_value(const char* name);

// The user's home folder: HOME when set, else the account's, else "/".
std::string home_folder();

// The path of the running program's file; empty when the system can't say.
std::string executable_path();

// Whether path names a regular file the user may run.
bool is_executable_file(const std::string& path);

// How many cores this process may run on: those its CPU affinity allows
// (taskset, a container's cpuset), else all the machine's; at least 1.
int usable_cores() noexcept;

// This process's number, for names that must differ between processes.
unsigned long process_id() noexcept;

// Whether the descriptor (2 for standard error) is a terminal.
bool is_terminal(int fd) noexcept;

}  // namespace tessaro::platform
