// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "test_util.h"

namespace tessaro::paths {
namespace {

// On win32 and linux the variable replaces the base folder under the home folder, while darwin
// ignores it. A platform without a rule of its own, such as freebsd, gets the linux layout.
TEST(PathsTest, UserDataDirFollowsThePlatformRules) {
  struct Case {
    const char* platform;
    const char* env;
    const char* expected;
  };
  const Case cases[] = {
      {"win32", "", "/h/AppData/Roaming/Tessaro Studio"},
      {"win32", "/appdata", "/appdata/Tessaro Studio"},
      {"darwin", "/ignored", "/h/Library/Application Support/Tessaro Studio"},
      {"linux", "", "/h/.config/TessaroStudio"},
      {"linux", "/xdg", "/xdg/TessaroStudio"},
      {"freebsd", "", "/h/.config/TessaroStudio"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_data_dir_for(c.platform, "/h", c.env), fs::path(c.expected)) << c.platform;
  }
}

TEST(PathsTest, UserDataDirIsCreatedAndStable) {
  test::TempDir tmp;
  // Neither a nor b exists yet, so the missing parents have to be created as well.
  test::ScopedEnv xdg("XDG_CONFIG_HOME", (tmp.path() / "a" / "b").string());
  const fs::path first = user_data_dir();
  EXPECT_EQ(first, tmp.path() / "a" / "b" / "TessaroStudio");
  EXPECT_TRUE(fs::is_directory(first));
  // The second call meets a folder that already exists, which must not count as an error or change
  // the answer.
  EXPECT_EQ(user_data_dir(), first);
  EXPECT_EQ(settings_path(), first / "settings.json");
  // Only folders are made on request; asking for the settings path leaves the file itself
  // uncreated.
  EXPECT_FALSE(fs::exists(settings_path()));
  EXPECT_TRUE(fs::is_directory(palette_dir()));
}

TEST(PathsTest, DataDirThatCannotBeCreatedThrows) {
  // A regular file where a parent directory should be: fails even for root.
  test::TempDir tmp;
  std::ofstream(tmp.path() / "file") << "x";
  test::ScopedEnv xdg("XDG_CONFIG_HOME", (tmp.path() / "file" / "config").string());
  EXPECT_THROW(user_data_dir(), fs::filesystem_error);
  EXPECT_THROW(palette_dir(), fs::filesystem_error);
}

// The argument stands for the home folder. Its Documents folder is used only if it is already
// there; otherwise the save folder sits directly under home.
TEST(PathsTest, DefaultSaveDirPrefersDocuments) {
  test::TempDir tmp;
  EXPECT_EQ(default_save_dir_for(tmp.path()), tmp.path() / "Tessaro Studio");
  fs::create_directory(tmp.path() / "Documents");
  EXPECT_EQ(default_save_dir_for(tmp.path()), tmp.path() / "Documents" / "Tessaro Studio");
}

TEST(PathsTest, PotraceIsTheFirstExecutableFileShippedOrOnThePath) {
  test::TempDir tmp;
  const fs::path root = tmp.path() / "root";
  const fs::path plain = tmp.path() / "plain", runnable = tmp.path() / "runnable";
  // The last entry is a directory named potrace. Directories normally carry execute permission
  // too, so a check of that bit alone would take it for the program.
  for (const fs::path& d : {root / "bin", plain, runnable, tmp.path() / "folder" / "potrace"}) {
    fs::create_directories(d);
  }
  // The text is written before the permissions are set, because a file left with owner_read alone
  // could not then be opened for writing by an ordinary user.
  auto make = [](const fs::path& p, bool executable) {
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, executable ? fs::perms::owner_all : fs::perms::owner_read);
  };
  make(root / "potrace", false);
  make(root / "bin" / "potrace", true);
  make(plain / "potrace", false);
  make(runnable / "potrace", true);
  // The runnable file comes before /usr/bin, so a potrace installed on the test machine can't be
  // found first.
  const std::string path = (tmp.path() / "folder").string() + "::" + plain.string() + ":" +
                           runnable.string() + ":/usr/bin";
  // Shipped beside the installed program: before the search path.
  EXPECT_EQ(potrace_binary_for(true, root, tmp.path(), path), (root / "bin" / "potrace").string());
  // Not installed: a folder named potrace, a file that can't run and an empty
  // entry are passed over.
  EXPECT_EQ(potrace_binary_for(false, root, tmp.path(), path), (runnable / "potrace").string());
  // Nothing on the path: the system folders, else the bare name.
  const std::string system = potrace_binary_for(false, root, tmp.path(), plain.string());
  // The result depends on whether the test machine has potrace in a system folder, so each
  // possible answer is accepted.
  EXPECT_TRUE(system == "potrace" || system == "/usr/bin/potrace" ||
              system == "/usr/local/bin/potrace" || system == "/opt/homebrew/bin/potrace")
      << system;
}

// Needs the resources folder, with its icon, to be in place beside the test program.
TEST(PathsTest, BuildTreeIsNotFrozenAndFindsTheDataBesideTheProgram) {
  EXPECT_FALSE(is_frozen());
  EXPECT_EQ(resources_dir().filename(), "resources");
  EXPECT_EQ(help_dir().filename(), "help");
  EXPECT_TRUE(fs::exists(resources_dir() / "icon.png"));
}

TEST(PathsTest, InstalledLayoutIsFrozen) {
  test::TempDir prefix;
  const fs::path bin = prefix.path() / "bin";
  const fs::path data = prefix.path() / "share" / "tessaro-studio";
  fs::create_directories(bin);
  fs::create_directories(data);
  // What marks an installation is the data folder at ../share/tessaro-studio, seen from the
  // program's folder; bin itself is empty here.
  EXPECT_TRUE(is_frozen_at(bin));
  EXPECT_EQ(data_root_at(bin), data);
  // Always the installed folders, even before they exist: never a build path.
  EXPECT_EQ(resources_dir_at(bin), data / "tessaro" / "resources");
  fs::create_directories(data / "tessaro" / "resources");
  fs::create_directories(data / "tessaro" / "help");
  EXPECT_EQ(resources_dir_at(bin), data / "tessaro" / "resources");
  EXPECT_EQ(help_dir_at(bin), data / "tessaro" / "help");
  // A build tree has no share/tessaro-studio beside it: its data is beside the program.
  EXPECT_FALSE(is_frozen_at(prefix.path()));
  // The share folder lies inside this path rather than next to it, so the same tree counts as a
  // build tree when the program is taken to be in the prefix itself.
  EXPECT_EQ(data_root_at(prefix.path()), prefix.path());
  EXPECT_EQ(help_dir_at(prefix.path()), prefix.path() / "tessaro" / "help");
}

}  // namespace
}  // namespace tessaro::paths
