// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX systems (Linux, macOS); Windows: process_win32.cpp.
#ifndef _WIN32

#include "tessaro/core/platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tessaro/core/errors.h"
#include "tessaro/core/platform/cleanup_slots.h"

extern char** environ;

namespace tessaro::platform {
namespace {

// The slots a signal handler reads (cleanup_slots.h).
slots::ChildSlot<pid_t> g_children[slots::SLOTS];
slots::FolderSlot<char, PATH_MAX + 1> g_folders[slots::SLOTS];
// A child slot whose process is being started: its number is not known yet.
constexpr int SPAWNING = 3;

#ifdef __linux__
// The entries of a folder as the kernel lists them (getdents64), since the
// library's directory calls may allocate.
struct DirEntry64 {
  ino64_t ino;
  off64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

void remove_folder_now(const char* path) noexcept {
  const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (dir >= 0) {
    alignas(8) char buf[4096];
    for (;;) {
      const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* e = reinterpret_cast<const DirEntry64*>(buf + at);
        at += e->reclen;
        if (std::strcmp(e->name, ".") == 0 || std::strcmp(e->name, "..") == 0) continue;
        ::unlinkat(dir, e->name, 0);
      }
    }
    ::close(dir);
  }
  ::rmdir(path);
}
#else
// Elsewhere (macOS) no system call lists a folder without the library's
// allocations: a child made by fork, which a signal handler may call, runs
// rm on it, and the handler waits for it.
void remove_folder_now(const char* path) noexcept {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const char* argv[] = {"rm", "-rf", "--", path, nullptr};
    ::execve("/bin/rm", const_cast<char* const*>(argv), environ);
    ::_exit(127);
  }
  if (pid > 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}
#endif

}  // namespace

void open_closed_standard_streams() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() returns the lowest free number: fd itself.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void ignore_write_signals() noexcept {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

bool signal_ignored(int sig) noexcept {
  struct sigaction now {};
  return ::sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
         now.sa_handler == SIG_IGN;
}

int remember_child(pid_t pid) noexcept {
  return slots::publish(g_children, [pid](auto& s) { s.pid = pid; });
}

void forget_child(int slot) noexcept { slots::release(g_children, slot); }

int remember_temp_folder(const std::string& path) noexcept {
  if (path.size() > PATH_MAX) return -1;
  return slots::publish(g_folders,
                        [&](auto& s) { std::memcpy(s.path, path.c_str(), path.size() + 1); });
}

void forget_temp_folder(int slot) noexcept { slots::release(g_folders, slot); }

void end_children_and_temp_folders_now() noexcept {
  const int saved_errno = errno;
  for (auto& c : g_children) {
    // A child being started is waited for (its starter blocks these signals,
    // so it runs on), then ended like the others.
    for (int waited_ms = 0; c.state.load() == SPAWNING && waited_ms < 10000; ++waited_ms) {
      const timespec ms{0, 1000000};
      ::nanosleep(&ms, nullptr);
    }
    if (c.state.load() != slots::READY) continue;
    ::kill(c.pid, SIGKILL);
    while (::waitpid(c.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // The children are gone, so nothing writes into the folders any more.
  for (auto& f : g_folders) {
    if (f.state.load() == slots::READY) remove_folder_now(f.path);
  }
  errno = saved_errno;
}

namespace {

// Sends each of sigs that is not ignored now to handler. One handler runs at
// a time: a second signal waits until the first has been noted. A signal
// ignored at start (under nohup, or in the background of a script) stays
// ignored.
void handle_signals(std::initializer_list<int> sigs, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  for (int sig : sigs) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = SA_RESTART;
  for (int sig : sigs) {
    if (!signal_ignored(sig)) ::sigaction(sig, &sa, nullptr);
  }
}

int g_signal_pipe = -1;
void (*g_at_second)() noexcept = nullptr;
volatile std::sig_atomic_t g_signalled = 0;

extern "C" void on_routed_signal(int sig) {
  // A non-zero value means that one signal was already passed on and the program still runs, so
  // this one ends it: SIGINT and then SIGTERM, both routed, end it by SIGTERM.
  if (g_signalled != 0) {
    if (g_at_second) g_at_second();
    end_children_and_temp_folders_now();
    end_by_signal(sig);
  }
  g_signalled = sig;
  // The interrupted code may be about to read errno, which write can change.
  const int saved_errno = errno;
  const char byte = char(sig);
  [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe, &byte, 1);
  errno = saved_errno;
}

}  // namespace

int route_signals_to_pipe(std::initializer_list<int> sigs, void (*at_second)() noexcept) {
  int fds[2];
#ifdef __linux__
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
#else
  // No pipe2 on macOS: the flags are set right after, before any child is
  // started from this thread.
  if (::pipe(fds) != 0) return -1;
  for (int fd : fds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
#endif
  g_signal_pipe = fds[1];
  g_at_second = at_second;
  handle_signals(sigs, on_routed_signal);
  return fds[0];
}

std::string temp_folder() {
  const char* env = std::getenv("TMPDIR");
  const std::string dir = env && *env ? env : "/tmp";
  struct stat st {};
  const std::string named = "the temporary folder " + dir + (env && *env ? " (TMPDIR)" : "");
  if (::stat(dir.c_str(), &st) != 0) {
    const int err = errno;
    throw IoError(named +
                  (err == ENOENT ? " does not exist" : ": " + std::string(std::strerror(err))));
  }
  if (!S_ISDIR(st.st_mode)) throw IoError(named + " is not a folder");
  return dir;
}

namespace {

std::atomic<bool>* g_stop_flag = nullptr;
volatile std::sig_atomic_t* g_stop_signalled = nullptr;
void (*g_stop_at_second)() noexcept = nullptr;

extern "C" void on_stop_signal(int sig) {
  if (*g_stop_signalled != 0) {
    if (g_stop_at_second) g_stop_at_second();
    end_children_and_temp_folders_now();
    end_by_signal(sig);
  }
  *g_stop_signalled = sig;
  // Stored after the number, so that code which sees the flag set finds the signal's number too.
  g_stop_flag->store(true);
}

}  // namespace

void route_signals_to_flag(std::initializer_list<int> sigs, std::atomic<bool>* flag,
                           volatile std::sig_atomic_t* signalled, void (*at_second)() noexcept) {
  g_stop_flag = flag;
  g_stop_signalled = signalled;
  g_stop_at_second = at_second;
  handle_signals(sigs, on_stop_signal);
}

void end_by_signal(int sig) noexcept {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t just;
  sigemptyset(&just);
  // A signal is normally blocked while its own handler runs, so raise would leave it pending.
  // Unblocked and back at its default action, it ends the program here; should it not, _exit does,
  // for SIGTERM (15) with status 143.
  sigaddset(&just, sig);
  ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

namespace {

// What the child of run_program does between its start and exec, prepared
// beforehand: the child shares this process's memory until it execs, so it
// only makes system calls.
struct SpawnPlan {
  const char* path = nullptr;
  char* const* argv = nullptr;
  const char* err_path = nullptr;
  sigset_t mask{};  // the starting thread's, for the program
  pid_t parent = 0;
  volatile int exec_errno = 0;  // set by a child whose exec failed
};

// The full path of program as execvp would find it on PATH, or "" with err.
std::string find_program(const std::string& program, int& err) {
  err = 0;
  if (program.find('/') != std::string::npos) return program;
  const char* env = std::getenv("PATH");
  const std::string search = env ? env : "/bin:/usr/bin";
  err = ENOENT;
  for (size_t start = 0; start <= search.size();) {
    size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    const std::string dir = end > start ? search.substr(start, end - start) : ".";
    const std::string path = dir + "/" + program;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (::access(path.c_str(), X_OK) == 0) return path;
      err = EACCES;
    }
    start = end + 1;
  }
  return "";
}

void put_on(int target, int fd) noexcept {
  if (fd < 0 || fd == target) return;
  ::dup2(fd, target);
  ::close(fd);
}

[[noreturn]] void exec_child(SpawnPlan* plan) noexcept {
#if defined(__linux__)
  // Ended with this process, even by kill -9: no potrace runs on as an orphan.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != plan->parent) ::_exit(127);
#endif
  // Handlers go (they are this process's); signals ignored stay ignored, but
  // for the two ignored for this program's own writes.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction sa {};
    if (sig == SIGKILL || sig == SIGSTOP || ::sigaction(sig, nullptr, &sa) != 0) continue;
    if (sa.sa_handler == SIG_IGN && sig != SIGPIPE && sig != SIGXFSZ) continue;
    if (sa.sa_handler == SIG_DFL) continue;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
  }
  put_on(STDIN_FILENO, ::open("/dev/null", O_RDONLY));
  put_on(STDOUT_FILENO, ::open("/dev/null", O_WRONLY));
  const int err = ::open(plan->err_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (err < 0) {
    plan->exec_errno = errno;
    ::_exit(127);
  }
  put_on(STDERR_FILENO, err);
  ::sigprocmask(SIG_SETMASK, &plan->mask, nullptr);
  ::execve(plan->path, plan->argv, environ);
  plan->exec_errno = errno;
  ::_exit(127);
}

// The parent waits, as vfork has it, until the child has exec'd or ended.
pid_t start_child(SpawnPlan& plan) noexcept {
  const pid_t pid = ::vfork();
  if (pid == 0) exec_child(&plan);
  return pid;
}

}  // namespace

int run_program(const std::string& program, const std::vector<std::string>& args,
                const std::string& err_path, const std::atomic<bool>* cancel) {
  int find_err = 0;
  const std::string path = find_program(program, find_err);
  if (path.empty()) throw FileNotFound("cannot start " + program + ": " + std::strerror(find_err));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  SpawnPlan plan;
  plan.path = path.c_str();
  plan.argv = argv.data();
  plan.err_path = err_path.c_str();
  plan.parent = ::getpid();
  // From the start of the child until its number is remembered, a signal
  // handler that ends this program at once waits for it rather than missing
  // it; this thread takes no signal meanwhile, so the handler never waits
  // for itself.
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &plan.mask);
  const int slot = slots::claim(g_children);
  if (slot >= 0) g_children[slot].state.store(SPAWNING);
  pid_t pid = start_child(plan);
  int rc = pid < 0 ? errno : plan.exec_errno;
  if (pid > 0 && rc != 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
  }
  if (slot >= 0) {
    if (pid > 0) {
      g_children[slot].pid = pid;
      g_children[slot].state.store(slots::READY);
    } else {
      g_children[slot].state.store(slots::FREE);
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &plan.mask, nullptr);
  if (pid < 0) {
    throw FileNotFound("cannot start " + program + ": " + std::strerror(rc));
  }
  // Until it is reaped, a signal handler that ends this program at once ends
  // the child too. It is forgotten once it has ended and before it is reaped,
  // so the handler never misses a child still running nor kills a process
  // that has taken over its number.
  const auto reap = [pid, slot](int* status) {
    siginfo_t ended{};
    while (::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    forget_child(slot);
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
  };
  int status = 0;
  for (int idle_ms = 1;;) {
    siginfo_t info{};
    const int got = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT | (cancel ? WNOHANG : 0));
    if (got == 0 && info.si_pid == pid) {
      reap(&status);
      break;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::kill(pid, SIGKILL);
      reap(&status);
      throw ToolFailed("cannot wait for " + program + ": " + std::strerror(err));
    }
    if (cancel->load()) {
      ::kill(pid, SIGKILL);
      reap(&status);
      throw Cancelled("cancelled");
    }
    // Short waits at first, so a quick trace returns at once; never above 20 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
    idle_ms = std::min(20, idle_ms * 2);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string make_temp_folder(const std::string& prefix, int& slot) {
  std::string tmpl = temp_folder() + "/" + prefix + "XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) {
    throw IoError(std::string("cannot create a temporary directory: ") + std::strerror(errno));
  }
  // When no slot is free this is -1: the folder is still returned, but no handler will remove it.
  // forget_temp_folder accepts -1 and does nothing.
  slot = remember_temp_folder(tmpl);
  return tmpl;
}

}  // namespace tessaro::platform

#endif  // !_WIN32
