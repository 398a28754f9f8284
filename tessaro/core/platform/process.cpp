#include "tessaro/core/platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "tessaro/core/errors.h"

namespace tessaro::platform {
namespace {

// Fixed slots a signal handler can read without allocating: a slot's value is
// complete before it is marked ready.
constexpr int SLOTS = 16;
constexpr int FREE = 0, BUSY = 1, READY = 2;
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers read the slots");

struct ChildSlot {
  std::atomic<int> state{FREE};
  pid_t pid = 0;
};
struct FolderSlot {
  std::atomic<int> state{FREE};
  char path[PATH_MAX + 1];
};
ChildSlot g_children[SLOTS];
FolderSlot g_folders[SLOTS];

template <class Slot>
int claim(Slot (&slots)[SLOTS]) {
  for (int i = 0; i < SLOTS; ++i) {
    int expected = FREE;
    if (slots[i].state.compare_exchange_strong(expected, BUSY)) return i;
  }
  return -1;
}

template <class Slot>
void release(Slot (&slots)[SLOTS], int slot) {
  if (slot < 0 || slot >= SLOTS) return;
  slots[slot].state.store(BUSY);
  slots[slot].state.store(FREE);
}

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
  const int slot = claim(g_children);
  if (slot < 0) return -1;
  g_children[slot].pid = pid;
  g_children[slot].state.store(READY);
  return slot;
}

void forget_child(int slot) noexcept { release(g_children, slot); }

int remember_temp_folder(const std::string& path) noexcept {
  if (path.size() > PATH_MAX) return -1;
  const int slot = claim(g_folders);
  if (slot < 0) return -1;
  std::memcpy(g_folders[slot].path, path.c_str(), path.size() + 1);
  g_folders[slot].state.store(READY);
  return slot;
}

void forget_temp_folder(int slot) noexcept { release(g_folders, slot); }

void end_children_and_temp_folders_now() noexcept {
  const int saved_errno = errno;
  for (ChildSlot& c : g_children) {
    if (c.state.load() != READY) continue;
    ::kill(c.pid, SIGKILL);
    while (::waitpid(c.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // The children are gone, so nothing writes into the folders any more.
  for (FolderSlot& f : g_folders) {
    if (f.state.load() == READY) remove_folder_now(f.path);
  }
  errno = saved_errno;
}

namespace {

int g_signal_pipe = -1;
void (*g_at_second)() noexcept = nullptr;
volatile std::sig_atomic_t g_signalled = 0;

extern "C" void on_routed_signal(int sig) {
  if (g_signalled != 0) {
    if (g_at_second) g_at_second();
    end_children_and_temp_folders_now();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    return;
  }
  g_signalled = sig;
  const int saved_errno = errno;
  const char byte = char(sig);
  [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe, &byte, 1);
  errno = saved_errno;
}

}  // namespace

int route_signals_to_pipe(std::initializer_list<int> sigs, void (*at_second)() noexcept) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  g_signal_pipe = fds[1];
  g_at_second = at_second;
  struct sigaction sa {};
  sa.sa_handler = on_routed_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : sigs) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = SA_RESTART;
  for (int sig : sigs) {
    if (!signal_ignored(sig)) ::sigaction(sig, &sa, nullptr);
  }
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

}  // namespace tessaro::platform
