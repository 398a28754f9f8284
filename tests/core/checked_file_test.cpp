// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/checked_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <set>

#include "core/test_util.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/export/pdf_canvas.h"
#include "tessaro/core/palette/palette.h"
#include "tessaro/core/settings.h"

namespace tessaro {
namespace {

using test::slurp;
using test::spit;
using test::TempDir;
namespace fs = std::filesystem;

// The iterator skips only "." and "..", so a leftover temporary file shows up here even though its
// name starts with a dot. Returning a set makes comparisons independent of directory order.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Clears the fault on scope exit, including when an assertion returns early or an exception
// escapes, so a fault that was armed but never reached cannot fire in a later case.
struct FaultGuard {
  ~FaultGuard() { clear_write_fault(); }
};

TEST(CheckedFile, WritesWholeFileWithUmaskPermissions) {
  TempDir dir;
  const fs::path target = dir.path() / "out.txt";
  // With mask 027 a new file requested as 0666 ends up as 0640, the owner read and write plus
  // group read expected below. The mask belongs to the whole process, so it is put back before
  // anything else is created.
  const mode_t old_mask = ::umask(027);
  write_file_whole(target.string(), "first");
  ::umask(old_mask);
  EXPECT_EQ(slurp(target), "first");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // 0600 differs from the 0640 the first write produced, so the second check shows that replacing
  // a file keeps the permissions it already had instead of deriving them from the umask again.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  write_file_whole(target.string(), "second, longer");
  EXPECT_EQ(slurp(target), "second, longer");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out.txt"});
}

// Every step that can fail leaves the old file and no temporary file, and the
// message names the file and the system's reason.
TEST(CheckedFile, InjectedFailureKeepsOldFileAndLeavesNoTemp) {
  struct Case {
    WriteStep step;
    int nth, err;
  };
  const Case cases[] = {
      {WriteStep::Open, 1, EACCES}, {WriteStep::Write, 1, ENOSPC}, {WriteStep::Write, 3, EDQUOT},
      {WriteStep::Sync, 1, EIO},    {WriteStep::Close, 1, EIO},    {WriteStep::Rename, 1, EXDEV},
  };
  // The case that fails the third write depends on this size: if the content went out in fewer
  // than three writes the fault would never fire and the case would report a missing failure.
  const std::string big(300000, 'x');  // several buffers, several writes
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path target = dir.path() / "guide.pdf";
    spit(target, "old content");
    FaultGuard guard;
    inject_write_fault(c.step, c.nth, c.err);
    try {
      write_file_whole(target.string(), big);
      ADD_FAILURE() << "no failure for step " << int(c.step);
    } catch (const IoError& e) {
      EXPECT_EQ(std::string(e.what()),
                "cannot write " + target.string() + ": " + std::strerror(c.err));
    }
    EXPECT_EQ(slurp(target), "old content") << int(c.step);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"guide.pdf"}) << int(c.step);
  }
}

TEST(CheckedFile, AbandonedOrFailedFileLeavesNothing) {
  TempDir dir;
  const fs::path target = dir.path() / "a.svg";
  {
    CheckedFile f(target.string());
    // Creating the temporary file in the constructor lets an unwritable folder show up before the
    // caller has spent time producing content.
    EXPECT_TRUE(fs::exists(f.temp_path()));  // created before any work
    f.write("partial");
  }
  EXPECT_TRUE(names_in(dir.path()).empty());
}

// Two files saved as one (a PDF and its SVG): a fault before the first
// rename keeps both old files; once the first is in place, a failed second
// rename says so and names both.
TEST(CheckedFile, FilesCommittedTogetherChangeBothOrNeither) {
  struct Case {
    WriteStep step;
    int nth;
    bool first_saved;
  };
  // Calls are counted from the moment the fault is armed, after the first file's early write. In
  // the commit, write 1 is therefore the rest of the PDF and write 2 is the SVG, so the SVG is the
  // one named. Sync 2 and Close 2 must also leave the old PDF, which holds only if both files are
  // synced and closed before the first rename.
  const Case cases[] = {{WriteStep::Write, 2, false},
                        {WriteStep::Sync, 2, false},
                        {WriteStep::Close, 2, false},
                        {WriteStep::Rename, 1, false},
                        {WriteStep::Rename, 2, true}};
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path pdf = dir.path() / "g.pdf", svg = dir.path() / "g.svg";
    spit(pdf, "old pdf");
    spit(svg, "old svg");
    FaultGuard guard;
    CheckedFile first(pdf.string()), second(svg.string());
    first.write(std::string(70000, 'p'));  // one write now, one at the commit
    second.write("new svg");               // buffered until the commit
    inject_write_fault(c.step, c.nth, ENOSPC);
    try {
      commit_together(first, second);
      ADD_FAILURE() << "no failure for step " << int(c.step);
    } catch (const IoError& e) {
      // Only a failed first rename blames the PDF; the other faults hit the second call of their
      // step, which belongs to the SVG.
      const std::string failed =
          c.step == WriteStep::Rename && c.nth == 1 ? pdf.string() : svg.string();
      if (c.first_saved) {
        EXPECT_EQ(std::string(e.what()), pdf.string() + " was saved, but " + svg.string() +
                                             " was not: No space left on device; " + svg.string() +
                                             " is as it was");
      } else {
        EXPECT_EQ(std::string(e.what()), "cannot write " + failed + ": No space left on device");
      }
    }
    EXPECT_EQ(slurp(pdf), c.first_saved ? std::string(70000, 'p') : "old pdf") << int(c.step);
    EXPECT_EQ(slurp(svg), "old svg");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"g.pdf", "g.svg"})) << int(c.step);
  }
  // The loop's guard has gone out of scope by now, so no fault is armed and this commit runs
  // through to success, with neither target existing beforehand.
  TempDir dir;
  CheckedFile first((dir.path() / "a").string()), second((dir.path() / "b").string());
  first.write("A");
  second.write("B");
  commit_together(first, second);
  EXPECT_EQ(slurp(dir.path() / "a") + slurp(dir.path() / "b"), "AB");
}

// A file left by a killed run says which program left it.
TEST(CheckedFile, TemporaryFileNameNamesTheProgram) {
  TempDir dir;
  CheckedFile f((dir.path() / "guide.pdf").string());
  const std::string name = fs::path(f.temp_path()).filename().string();
  // Searching backwards from position 0 can match only at position 0, which makes this a prefix
  // test. The six characters after the prefix vary, so the next line checks just the total length.
  EXPECT_EQ(name.rfind(".guide.pdf.tessaro-", 0), 0u) << name;
  EXPECT_EQ(name.size(), std::string(".guide.pdf.tessaro-123456.part").size()) << name;
}

TEST(CheckedFile, FailedWriteThrowsAtOnceAndRefusesCommit) {
  TempDir dir;
  const fs::path target = dir.path() / "a.svg";
  FaultGuard guard;
  inject_write_fault(WriteStep::Write, 1, ENOSPC);
  CheckedFile f(target.string());
  // 70000 bytes are more than the writer holds back, so the fault is hit inside this call and not
  // at the commit.
  EXPECT_THROW(f.write(std::string(70000, 'y')), IoError);
  // The file object is still alive here, so the temporary file must have been removed by the
  // failing write itself, not by the destructor.
  EXPECT_TRUE(names_in(dir.path()).empty());
  EXPECT_THROW(f.commit(), IoError);
  EXPECT_FALSE(fs::exists(target));
}

TEST(CheckedFile, UnwritableFolderAndLongNameFailAtCreation) {
  TempDir dir;
  const fs::path ro = dir.path() / "ro";
  fs::create_directory(ro);
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
  // Root bypasses folder permissions and could create the file, so the check runs only for other
  // users.
  if (::geteuid() != 0) {
    try {
      CheckedFile f((ro / "x.pdf").string());
      ADD_FAILURE() << "read-only folder accepted";
    } catch (const IoError& e) {
      EXPECT_EQ(std::string(e.what()),
                "cannot write " + (ro / "x.pdf").string() + ": Permission denied");
    }
  }
  EXPECT_THROW(CheckedFile((dir.path() / "no" / "x.pdf").string()), IoError);
  // 300 characters plus ".pdf" make 304 bytes, above the usual limit of 255 for one name.
  const std::string too_long = (dir.path() / (std::string(300, 'n') + ".pdf")).string();
  try {
    CheckedFile f(too_long);
    ADD_FAILURE() << "long name accepted";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("File name too long"), std::string::npos) << e.what();
  }
  // A name at the system's limit still gets a temporary file of its own.
  const fs::path longest = dir.path() / (std::string(251, 'm') + ".pdf");
  // 251 plus 4 is exactly 255 bytes. The usual temporary name adds 21 more characters around the
  // target's name, 276 in total, so the writer has to build a shorter one for this target.
  write_file_whole(longest.string(), "ok");
  EXPECT_EQ(slurp(longest), "ok");
}

TEST(CheckedFile, SymlinkKeepsLinkAndNonUtf8NameIsKept) {
  TempDir dir;
  const fs::path real = dir.path() / "real.json";
  spit(real, "old");
  const fs::path link = dir.path() / "link.json";
  fs::create_symlink(real, link);
  write_file_whole(link.string(), "new");
  // Renaming onto the link's own path would replace the link with a plain file and leave real.json
  // old, so the writer must replace the file the link points to.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(real), "new");

  // The byte E9 followed by a dot is not valid UTF-8. The name must reach the system byte for
  // byte, which is why it is looked up again with a raw stat call.
  const std::string latin1 = (dir.path() / "caf\xe9.svg").string();
  write_file_whole(latin1, "bytes");
  struct stat st {};
  EXPECT_EQ(::stat(latin1.c_str(), &st), 0);
  EXPECT_EQ(names_in(dir.path()).count("caf\xe9.svg"), 1u);
}

// The folder moved while the file is written (the user tidies up during an
// export): the write fails or is given up, and the moved folder keeps no
// temporary file.
TEST(CheckedFile, AFolderMovedMeanwhileKeepsNoTemporaryFile) {
  TempDir dir;
  for (const bool commit : {true, false}) {
    fs::create_directory(dir.path() / "guides");
    {
      CheckedFile file((dir.path() / "guides" / "g.pdf").string());
      file.write("%PDF-1.6 ...");
      fs::rename(dir.path() / "guides", dir.path() / "moved");
      if (commit) {
        EXPECT_THROW(file.commit(), IoError);
      }
    }
    EXPECT_TRUE(fs::is_empty(dir.path() / "moved")) << commit;
    fs::remove(dir.path() / "moved");
  }
}

// Every spelling of one file is that file, before it exists and after, links
// included; another name beside it is not.
TEST(CheckedFile, SaveTargetsAreComparedAsFiles) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  fs::create_directory_symlink(dir.path() / "sub", dir.path() / "alias");
  const std::string guide = (dir.path() / "sub" / "guide.pdf").string();
  const std::string cwd = fs::current_path().string();
  fs::current_path(dir.path() / "sub");
  const std::vector<KeptFile> kept{{guide, "the guide"}};
  const std::string same[] = {"guide.pdf", "./guide.pdf", "../sub/guide.pdf",
                              (dir.path() / "alias" / "guide.pdf").string(),
                              (dir.path() / "sub" / "." / "x" / ".." / "guide.pdf").string()};
  for (bool exists : {false, true}) {
    if (exists) {
      spit(guide, "x");
      fs::create_hard_link(guide, dir.path() / "hard.pdf");
      fs::create_symlink(guide, dir.path() / "soft.pdf");
    }
    for (const std::string& p : same) EXPECT_EQ(overwritten_file(p, kept), &kept[0]) << p;
    EXPECT_EQ(overwritten_file("guide.svg", kept), nullptr);
    EXPECT_EQ(overwritten_file((dir.path() / "guide.pdf").string(), kept), nullptr);
  }
  for (const char* link : {"hard.pdf", "soft.pdf"}) {
    try {
      check_save_target((dir.path() / link).string(), kept);
      ADD_FAILURE() << link;
    } catch (const InvalidArgument& e) {
      EXPECT_EQ(std::string(e.what()),
                (dir.path() / link).string() + " is the guide; choose another file");
    }
  }
  fs::current_path(cwd);
}

TEST(CheckedFile, OutputTargetMustBeRegularFile) {
  TempDir dir;
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path real = dir.path() / "real.pdf";
  spit(real, "x");
  fs::create_symlink(real, dir.path() / "link.pdf");

  EXPECT_NO_THROW(check_output_target((dir.path() / "new.pdf").string()));
  EXPECT_NO_THROW(check_output_target(real.string()));
  EXPECT_NO_THROW(check_output_target((dir.path() / "link.pdf").string()));
  struct Case {
    std::string path, message;
  };
  // Being a folder has its own message, while a pipe and a device share one. A refusal here is an
  // InvalidArgument, unlike the IoError the writer throws.
  const Case refused[] = {{fifo.string(), fifo.string() + " is not a regular file"},
                          {"/dev/null", "/dev/null is not a regular file"},
                          {dir.path().string(), dir.path().string() + " is a folder"}};
  for (const Case& c : refused) {
    try {
      check_output_target(c.path);
      ADD_FAILURE() << c.path;
    } catch (const InvalidArgument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // The writer itself never replaces one either.
  EXPECT_THROW(write_file_whole(fifo.string(), "x"), IoError);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A real limit from the system: a file-size limit with SIGXFSZ ignored makes
// write() fail with EFBIG, as a full disk makes it fail with ENOSPC.
TEST(CheckedFile, RealFileSizeLimitInChildProcess) {
  TempDir dir;
  const fs::path target = dir.path() / "guide.pdf";
  spit(target, "old guide");
  // The size limit applies to the whole process, and an ordinary user cannot raise a lowered hard
  // limit again, so it is set in a child.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default this signal kills the process; ignoring it lets write() return the error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {
      16384, 16384
    };
    ::setrlimit(RLIMIT_FSIZE, &lim);
    // Exit codes tell the parent what happened: 3 means no error was thrown, 4 an IoError with the
    // wrong text, 0 the expected one. The child leaves through _exit, which runs no destructors,
    // so its copy of the temporary folder object does not act on the folder the parent still has
    // to inspect.
    int status = 3;
    try {
      write_file_whole(target.string(), std::string(200000, 'p'));
    } catch (const IoError& e) {
      status =
          std::string(e.what()) == "cannot write " + target.string() + ": File too large" ? 0 : 4;
    }
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(slurp(target), "old guide");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"guide.pdf"});
}

// The four kinds of file the program saves all go through the writer.
TEST(CheckedFile, EverySavedFileIsChecked) {
  TempDir dir;
  const fs::path pdf = dir.path() / "guide.pdf", settings = dir.path() / "settings.json",
                 palette = dir.path() / "palette.json";
  for (const fs::path& p : {pdf, settings, palette}) spit(p, "old");
  FaultGuard guard;

  inject_write_fault(WriteStep::Sync, 1, ENOSPC);
  try {
    PdfCanvas canvas(pdf.string());
    canvas.begin_page(210, 297);
    canvas.set_font(PdfFontFace::Helvetica, 12);
    canvas.text(20, 20, "sheet");
    canvas.end_page();
    canvas.commit();
    ADD_FAILURE() << "PDF reported as saved";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + pdf.string() + ": No space left on device");
  }

  // Arming a new fault replaces the earlier one, so one guard serves the three saves, each failing
  // at a different step.
  inject_write_fault(WriteStep::Write, 1, EIO);
  EXPECT_THROW(write_settings_file(settings, Settings{}), IoError);
  inject_write_fault(WriteStep::Close, 1, EIO);
  Palette pal;
  pal.name = "Mine";
  EXPECT_THROW(pal.save(palette), IoError);

  for (const fs::path& p : {pdf, settings, palette}) EXPECT_EQ(slurp(p), "old") << p;
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{"guide.pdf", "settings.json", "palette.json"}));
}

// A write failing in the middle of a large PDF stops the export at that call.
TEST(CheckedFile, PdfWriteFailureMidwayThrowsAndCleansUp) {
  TempDir dir;
  const fs::path pdf = dir.path() / "guide.pdf";
  spit(pdf, "old");
  FaultGuard guard;
  inject_write_fault(WriteStep::Write, 2, ENOSPC);
  // The canvas lives inside the block, so unwinding has already destroyed it when the folder is
  // checked below.
  EXPECT_THROW(
      {
        PdfCanvas canvas(pdf.string());
        FlateImage img;
        img.width_px = 512;
        img.height_px = 512;
        img.grey = true;
        for (int page = 0; page < 20; ++page) {
          // The bytes are filler; only their volume matters. Twenty pages of 70000 bytes give
          // 1,400,000, far more than the two writes needed to reach the fault.
          img.data.assign(70000, static_cast<uint8_t>(page));
          canvas.add_image(img);
          canvas.begin_page(210, 297);
          canvas.end_page();
        }
        canvas.commit();
      },
      IoError);
  EXPECT_EQ(slurp(pdf), "old");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"guide.pdf"});
}

}  // namespace
}  // namespace tessaro
