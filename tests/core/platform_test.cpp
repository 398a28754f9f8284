// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "core/test_util.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/export/task_pool.h"
#include "tessaro/core/platform/process.h"
#include "tessaro/core/platform/system.h"

namespace tessaro {
namespace {

namespace fs = std::filesystem;

// Runs body in a forked child and returns its exit status (-1 when it did not
// exit normally): for tests that change the process's descriptors or signals.
template <class Body>
int in_child(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// With standard error closed, the next file opened would take number 2 and
// receive every message meant for the terminal.
// A process held to fewer cores (taskset, a container's cpuset) starts no
// more threads than it may run at once.
TEST(Platform, ThreadsFollowTheCoresTheProcessMayUse) {
  EXPECT_EQ(in_child([] {
              cpu_set_t all, one;
              if (::sched_getaffinity(0, sizeof all, &all) != 0) return 10;
              int first = 0;
              while (!CPU_ISSET(first, &all)) ++first;
              CPU_ZERO(&one);
              CPU_SET(first, &one);
              if (::sched_setaffinity(0, sizeof one, &one) != 0) return 10;
              if (platform::usable_cores() != 1) return 11;
              return TaskPool::default_threads() == 1 ? 0 : 12;
            }),
            0);
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(platform::usable_cores(), CPU_COUNT(&all));
  EXPECT_GE(TaskPool::default_threads(), 1);
  EXPECT_LE(TaskPool::default_threads(), 8);
}

TEST(Platform, ClosedStandardStreamsAreOpenedOnNullDevice) {
  EXPECT_EQ(in_child([] {
              ::close(0);
              ::close(2);
              platform::open_closed_standard_streams();
              for (int fd : {0, 1, 2}) {
                if (::fcntl(fd, F_GETFD) < 0) return 1;
              }
              const int next = ::open("/dev/null", O_RDONLY);
              return next > 2 ? 0 : 2;
            }),
            0);
}

TEST(Platform, WriteSignalsAreIgnoredAndIgnoredSignalsAreSeen) {
  EXPECT_EQ(in_child([] {
              if (platform::signal_ignored(SIGPIPE)) return 1;
              platform::ignore_write_signals();
              if (!platform::signal_ignored(SIGPIPE) || !platform::signal_ignored(SIGXFSZ))
                return 2;
              // A write to a pipe nobody reads fails instead of ending the process.
              int fds[2];
              if (::pipe(fds) != 0) return 3;
              ::close(fds[0]);
              return ::write(fds[1], "x", 1) < 0 && errno == EPIPE ? 0 : 4;
            }),
            0);
}

// What a signal handler does before the program ends at once: the child is
// killed and reaped, the folder and its files are gone.
TEST(Platform, ChildrenAndTempFoldersEndNow) {
  test::TempDir tmp;
  const fs::path folder = tmp.path() / "trace";
  fs::create_directory(folder);
  test::spit(folder / "in.pbm", "P4\n1 1\n");
  test::spit(folder / "out.svg", "<svg/>");
  const pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  const int child_slot = platform::remember_child(child);
  const int folder_slot = platform::remember_temp_folder(folder.string());
  ASSERT_GE(child_slot, 0);
  ASSERT_GE(folder_slot, 0);
  platform::end_children_and_temp_folders_now();
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1);  // already reaped
  EXPECT_EQ(errno, ECHILD);
  EXPECT_FALSE(fs::exists(folder));
  platform::forget_child(child_slot);
  platform::forget_temp_folder(folder_slot);
}

TEST(Platform, MissingTemporaryFolderIsNamed) {
  test::TempDir tmp;
  const std::string missing = (tmp.path() / "gone").string();
  {
    test::ScopedEnv env("TMPDIR", missing);
    try {
      platform::temp_folder();
      ADD_FAILURE() << "accepted";
    } catch (const IoError& e) {
      EXPECT_EQ(std::string(e.what()),
                "the temporary folder " + missing + " (TMPDIR) does not exist");
    }
  }
  test::ScopedEnv env("TMPDIR", tmp.path().string());
  EXPECT_EQ(platform::temp_folder(), tmp.path().string());
}

}  // namespace
}  // namespace tessaro
