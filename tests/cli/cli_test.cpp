// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built tessaro-cli on real photos and reads its PDFs back with the
// poppler tools.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/test_util.h"
#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/palette/palette_library.h"
#include "tessaro/core/pipeline.h"

extern char** environ;

namespace tessaro {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Output of a shell command (used for the poppler tools on our own temp paths).
std::string shell(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

int pdf_pages(const fs::path& pdf) {
  std::smatch m;
  std::string info = shell("pdfinfo '" + pdf.string() + "'");
  return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

// Text of every page, split at form feeds, runs of blanks as one (pdftotext
// does not keep them reliably).
std::vector<std::string> pdf_page_texts(const fs::path& pdf) {
  std::string all =
      std::regex_replace(shell("pdftotext '" + pdf.string() + "' -"), std::regex(" +"), " ");
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t ff; (ff = all.find('\f', start)) != std::string::npos; start = ff + 1) {
    pages.push_back(all.substr(start, ff - start));
  }
  return pages;
}

// How a child starts beyond its arguments: as a shell would start it under
// nohup, with a stream closed, or under a file size limit.
struct Launch {
  std::vector<int> closed;           // standard descriptors closed at start
  std::vector<int> ignored;          // signals ignored at start
  rlim_t file_size = RLIM_INFINITY;  // RLIMIT_FSIZE, bytes
  std::vector<std::string> env;      // extra NAME=value
  // A folder covered, for the child only, by an 8 KB tmpfs: a full disk.
  // A child that cannot mount one exits with NO_SMALL_DISK.
  std::string small_disk;
  static constexpr int NO_SMALL_DISK = 99;
};

// tessaro-cli as a child process with its standard error in a pipe, in an
// environment whose per-user data directory is a fresh folder.
class Cli {
 public:
  Cli(const std::vector<std::string>& args, const fs::path& config_home,
      const Launch& launch = {}) {
    // The launch's variables and XDG_CONFIG_HOME replace the inherited ones.
    std::vector<std::string> replaced{"XDG_CONFIG_HOME="};
    for (const std::string& kv : launch.env) replaced.push_back(kv.substr(0, kv.find('=') + 1));
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      if (std::none_of(replaced.begin(), replaced.end(),
                       [&](const std::string& key) { return kv.rfind(key, 0) == 0; }))
        env.push_back(kv);
    }
    env.push_back("XDG_CONFIG_HOME=" + config_home.string());
    env.insert(env.end(), launch.env.begin(), launch.env.end());
    std::vector<char*> envp, argv;
    for (std::string& kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);
    std::vector<std::string> all{TESSARO_CLI};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    EXPECT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      const int null_fd = ::open("/dev/null", O_RDONLY);
      ::dup2(null_fd, 0);
      ::dup2(out_pipe[1], 1);
      ::dup2(err_pipe[1], 2);
      if (null_fd > 2) ::close(null_fd);
      for (int fd : launch.closed) ::close(fd);
      for (int sig : launch.ignored) ::signal(sig, SIG_IGN);
      const rlimit limit{launch.file_size, launch.file_size};
      if (launch.file_size != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &limit);
      if (!launch.small_disk.empty() &&
          (::unshare(CLONE_NEWNS) != 0 ||
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
           ::mount("tmpfs", launch.small_disk.c_str(), "tmpfs", 0, "size=8k") != 0)) {
        ::_exit(Launch::NO_SMALL_DISK);
      }
      ::execve(TESSARO_CLI, argv.data(), envp.data());
      ::_exit(127);
    }
    EXPECT_GT(pid_, 0);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
  }
  ~Cli() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
  }

  // Reads output until standard error holds text or the pipes close.
  bool wait_for_stderr(const std::string& text) {
    while (err.find(text) == std::string::npos) {
      if (!pump()) return err.find(text) != std::string::npos;
    }
    return true;
  }

  void signal(int sig) { ::kill(pid_, sig); }
  // Waits until the child has taken sig, so that a signal sent next is a
  // delivery of its own, not merged with this one; or until it has ended.
  void wait_until_taken(int sig) {
    const unsigned long long bit = 1ull << (sig - 1);
    for (bool pending = true; pending;) {
      std::ifstream status_file("/proc/" + std::to_string(pid_) + "/status");
      pending = false;
      for (std::string line; std::getline(status_file, line);) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
          pending = pending || (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
      }
      if (pending) std::this_thread::yield();
    }
  }
  // Stops reading standard error, as "| head" does once it has its lines.
  void close_stderr() {
    ::close(err_fd_);
    err_fd_ = -1;
  }

  // Reads everything and reaps the child; the wait status is kept in status.
  void finish() {
    while (pump()) {
    }
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  bool exited_with(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

  std::string out, err;
  int status = -1;

 private:
  // One poll round; false once both pipes are closed.
  bool pump() {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (out_fd_ < 0 && err_fd_ < 0) return false;
    if (::poll(fds, 2, 1000) < 0) return false;
    char buf[4096];
    int* fd_ptrs[2] = {&out_fd_, &err_fd_};
    std::string* sinks[2] = {&out, &err};
    for (int i = 0; i < 2; ++i) {
      if (*fd_ptrs[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(*fd_ptrs[i], buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, size_t(n));
      } else {
        ::close(*fd_ptrs[i]);
        *fd_ptrs[i] = -1;
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
};

class CliTest : public ::testing::Test {
 protected:
  // Runs to the end; the outputs go to out_dir().
  Cli& run(std::vector<std::string> args) {
    cli_ = std::make_unique<Cli>(args, config_.path());
    cli_->finish();
    return *cli_;
  }
  fs::path out_dir() const { return out_.path(); }
  fs::path settings_file(const std::string& json, const std::string& name = "given.json") {
    fs::path p = config_.path() / name;
    test::spit(p, json);
    return p;
  }

  test::TempDir config_, out_;
  std::unique_ptr<Cli> cli_;
};

TEST_F(CliTest, HelpExplainsEveryOption) {
  Cli& c = run({"--help"});
  EXPECT_TRUE(c.exited_with(0));
  for (const char* opt : {"PHOTO", "--pdf", "--svg", "--settings", "--crop", "--outline-tone",
                          "--zone-tone", "--quiet", "Exit status"}) {
    EXPECT_NE(c.out.find(opt), std::string::npos) << opt;
  }
  EXPECT_EQ(c.err, "");
}

TEST_F(CliTest, BadArgumentsAreRefusedWithOneLine) {
  const std::string photo = test::testdata("coffee.png");
  const std::string pdf = (out_dir() / "g.pdf").string();
  const std::string tall =
      settings_file(R"({"paneling": {"height_cm": 600}})", "tall.json").string();
  const std::string tints = settings_file(R"({"color": {"enable": true}})", "tints.json").string();
  const std::string fifo = (config_.path() / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(config_.path() / "TessaroStudio");
  const std::string standard = (config_.path() / "TessaroStudio" / "settings.json").string();
  test::spit(standard, "{}");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{}, "missing the PHOTO"},
      {{photo}, "missing --pdf OUT.pdf"},
      {{photo, "--pdf", pdf, "--bogus"}, "unknown option --bogus"},
      {{photo, "--pdf"}, "--pdf needs a value"},
      {{photo, "--pdf", pdf, "--crop", "1,2,3"}, "--crop needs X,Y,W,H"},
      {{photo, "--pdf", pdf, "--crop", "0,0,0,10"}, "width and height must be above 0"},
      {{photo, "--pdf", pdf, "--crop", "0,0,601,400"},
       "crop 0,0,601,400 lies outside the 600\u00d7400 px photo"},
      {{photo, "--pdf", pdf, "--crop", "590,0,20,400"}, "lies outside"},
      {{photo, "--pdf", pdf, "--outline-tone", "256"},
       "--outline-tone needs a whole number from 0 to 255, got \"256\""},
      {{photo, "--pdf", pdf, "--zone-tone=-1"}, "--zone-tone needs a whole number from 0 to 255"},
      {{photo, "--pdf", pdf, "--zone-tone", "4x"}, "--zone-tone needs a whole number"},
      {{photo, "--pdf", pdf, "--outline-tone"}, "--outline-tone needs a value"},
      {{test::testdata("truncated.jpg"), "--pdf", pdf}, "cannot read the photo"},
      {{(out_dir() / "none.png").string(), "--pdf", pdf}, "cannot read the photo"},
      {{photo, "--pdf", (out_dir() / "no" / "g.pdf").string()}, "--pdf: no folder"},
      {{photo, "--pdf", pdf, "--svg", pdf}, "the same file"},
      // Other spellings of a file that does not exist yet.
      {{photo, "--pdf", pdf, "--svg", "./" + fs::relative(pdf).string()}, "the same file"},
      {{photo, "--pdf", fs::relative(pdf).string(), "--svg", (out_dir() / "." / "g.pdf").string()},
       "the same file"},
      {{photo, "--pdf", pdf, "--settings", (out_dir() / "none.json").string()},
       "cannot read settings file"},
      {{photo, "--pdf", pdf, "--settings", tints, "--crop", "0,0,2,2"},
       "the crop has fewer pixels than the 8 tints"},
      {{photo, "--pdf", pdf, "--crop", "9223372036854775807,0,1,1"},
       "lies outside the 600\u00d7400 px photo"},
      {{photo, "--pdf", pdf, "--crop", "10,0,9223372036854775807,100"}, "lies outside"},
      {{photo, "--pdf", pdf, "--crop", "0,0,600,9223372036854775807"}, "lies outside"},
      {{config_.path().string(), "--pdf", pdf},
       "cannot read the photo " + config_.path().string() + ": it is a folder"},
      {{photo, "--pdf", "/dev/null"}, "--pdf: /dev/null is not a regular file"},
      {{photo, "--pdf", pdf, "--svg", fifo}, "--svg: " + fifo + " is not a regular file"},
      {{photo, "--pdf", config_.path().string()},
       "--pdf: " + config_.path().string() + " is a folder"},
      {{photo, "--pdf", tints, "--settings", tints}, "--pdf would overwrite the settings file"},
      {{photo, "--pdf", pdf, "--svg", standard}, "--svg would overwrite the settings file"},
      // 6 m high and 30 times as wide: far more sheets than anyone tapes together.
      {{photo, "--pdf", pdf, "--settings", tall, "--crop", "0,0,600,20"},
       "impossible sheet layout: too many sheets"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    Cli& r = run(c.args);
    EXPECT_TRUE(r.exited_with(2)) << shown << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << r.err;
    EXPECT_EQ(count_of(r.err, "tessaro-cli:"), 1) << shown << r.err;
    EXPECT_EQ(r.err.find("Tracing"), std::string::npos)
        << shown << r.err;  // refused before any work
    EXPECT_TRUE(files_in(out_dir()).empty()) << shown;
  }
}

TEST_F(CliTest, BadSettingsWriteNothing) {
  const std::string photo = test::testdata("coffee.png");
  const std::string pdf = (out_dir() / "g.pdf").string();
  test::spit(out_dir() / "g.pdf", "the user's old guide");
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({"color": {"n_colors": "eight"}})", "\"color.n_colors\" must be a number, not text"},
      {R"({"paneling": {"marks": "yes"}})", "\"paneling.marks\" must be true or false"},
      {R"({"paneling": )", "invalid JSON"},
  };
  for (const Case& c : cases) {
    Cli& r = run({photo, "--pdf", pdf, "--svg", (out_dir() / "g.svg").string(), "--settings",
                  settings_file(c.json).string()});
    EXPECT_TRUE(r.exited_with(2)) << c.json << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(files_in(out_dir()), std::vector<std::string>{"g.pdf"}) << c.json;
    EXPECT_EQ(test::slurp(pdf), "the user's old guide");
  }
}

TEST_F(CliTest, SheetsAndFootersFollowTheSettingsHeightAndCrop) {
  const std::string photo = test::testdata("coffee.png");  // 600 x 400
  const fs::path pdf = out_dir() / "guide.pdf";
  // 30 cm high: 450 x 300 mm, windows 200 x 287 mm, steps 188 x 275 mm -> 3 x 2 sheets.
  fs::path settings = settings_file(R"({"paneling": {"map_page": false, "height_cm": 30}})");
  Cli& r = run({photo, "--pdf", pdf.string(), "--settings", settings.string()});
  ASSERT_TRUE(r.exited_with(0)) << r.err;
  EXPECT_EQ(pdf_pages(pdf), 6);
  auto pages = pdf_page_texts(pdf);
  ASSERT_EQ(pages.size(), 6u);
  EXPECT_NE(pages[3].find("Tessaro Studio row 2/2 col 1/3 target 45.0\u00d730.0 cm overlap 12 mm"),
            std::string::npos)
      << pages[3];
  EXPECT_NE(r.err.find("PDF saved: " + pdf.string()), std::string::npos) << r.err;

  // A tall crop of the same photo: 150 x 300 mm, one column of two sheets.
  Cli& c = run({photo, "--pdf", pdf.string(), "--settings", settings.string(), "--crop",
                "100,0,200,400", "--quiet"});
  ASSERT_TRUE(c.exited_with(0)) << c.err;
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(pdf_pages(pdf), 2);
  pages = pdf_page_texts(pdf);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[1].find("row 2/2 col 1/1 target 15.0\u00d730.0 cm"), std::string::npos)
      << pages[1];
  EXPECT_EQ(files_in(out_dir()), std::vector<std::string>{"guide.pdf"});
}

TEST_F(CliTest, StandardSettingsFileIsUsedWithoutSettingsOption) {
  fs::create_directories(config_.path() / "TessaroStudio");
  test::spit(config_.path() / "TessaroStudio" / "settings.json",
             R"({"paneling": {"map_page": false, "height_cm": 19, "orientation": "landscape"}})");
  const fs::path pdf = out_dir() / "guide.pdf";
  Cli& r = run({test::testdata("coffee.png"), "--pdf", pdf.string()});
  ASSERT_TRUE(r.exited_with(0)) << r.err;
  EXPECT_EQ(pdf_pages(pdf), 1);  // 285 x 190 mm fits one landscape window of 287 x 200
  EXPECT_NE(pdf_page_texts(pdf)[0].find("target 28.5\u00d719.0 cm"), std::string::npos);
}

TEST_F(CliTest, PaperComesFromTheSettingsFile) {
  const std::string photo = test::testdata("coffee.png");  // 600 x 400: 450 x 300 mm at 30 cm
  const fs::path pdf = out_dir() / "guide.pdf";
  struct Case {
    const char* paper;
    int pages;
    const char* size;  // pdfinfo's page size
    const char* footer_end;
  };
  const Case cases[] = {
      {"letter", 6, "612 x 792 pts (letter)", "overlap 12 mm US Letter"},
      {"a3", 2, "841.89 x 1190.55 pts (A3)", "overlap 12 mm A3"},
  };
  for (const Case& c : cases) {
    const fs::path settings =
        settings_file(R"({"paneling": {"map_page": false, "height_cm": 30, "paper": ")" +
                      std::string(c.paper) + "\"}}");
    Cli& r = run({photo, "--pdf", pdf.string(), "--settings", settings.string(), "--quiet"});
    ASSERT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(pdf_pages(pdf), c.pages) << c.paper;
    const std::string info =
        shell("pdfinfo -f 1 -l " + std::to_string(c.pages) + " '" + pdf.string() + "'");
    EXPECT_EQ(count_of(info, c.size), c.pages) << info;
    const auto pages = pdf_page_texts(pdf);
    ASSERT_FALSE(pages.empty());
    EXPECT_NE(pages.back().find(c.footer_end), std::string::npos) << pages.back();
  }

  // Any other paper is refused before the work, naming the key.
  test::spit(pdf, "the user's old guide");
  Cli& r = run({photo, "--pdf", pdf.string(), "--settings",
                settings_file(R"({"paneling": {"paper": "legal"}})").string()});
  EXPECT_TRUE(r.exited_with(2)) << r.err;
  EXPECT_NE(r.err.find("\"paneling.paper\" must be \"a4\", \"letter\" or \"a3\", not \"legal\""),
            std::string::npos)
      << r.err;
  EXPECT_EQ(test::slurp(pdf), "the user's old guide");
}

TEST_F(CliTest, SvgIsTheTracedOutlineByteForByte) {
  const std::string photo = test::testdata("astronaut.png");
  const fs::path svg = out_dir() / "outline.svg";
  fs::path settings = settings_file(R"({"pipeline": {"mode": "edges", "turdsize": 9},
                                        "paneling": {"map_page": false, "height_cm": 20}})");
  Cli& r = run({photo, "--pdf", (out_dir() / "g.pdf").string(), "--svg", svg.string(), "--settings",
                settings.string(), "--crop", "50,60,300,200", "--quiet"});
  ASSERT_TRUE(r.exited_with(0)) << r.err;
  EXPECT_EQ(r.err, "");  // not even the PNG decoder's warning about this photo's colour profile

  PipelineParams p;
  p.mode = "edges";
  p.turdsize = 9;
  p.print_height_mm = 200.0;  // specks are dropped at the printed size
  cv::Mat img = load_image(photo)(cv::Rect(50, 60, 300, 200));
  EXPECT_EQ(test::slurp(svg), vectorize(preprocess(img, p), p));
  EXPECT_EQ(files_in(out_dir()), (std::vector<std::string>{"g.pdf", "outline.svg"}));
}

// Pixels whose label differs from a 4-neighbour's.
cv::Mat boundary_mask(const cv::Mat& labels) {
  cv::Mat mask = cv::Mat::zeros(labels.size(), CV_8U);
  for (int y = 0; y < labels.rows; ++y) {
    for (int x = 0; x < labels.cols; ++x) {
      int v = labels.at<int>(y, x);
      if ((x > 0 && labels.at<int>(y, x - 1) != v) ||
          (x + 1 < labels.cols && labels.at<int>(y, x + 1) != v) ||
          (y > 0 && labels.at<int>(y - 1, x) != v) ||
          (y + 1 < labels.rows && labels.at<int>(y + 1, x) != v)) {
        mask.at<uint8_t>(y, x) = 255;
      }
    }
  }
  return mask;
}

// A pinned colour is a tint of the run; one the photo has no area of is said
// to be unpainted on standard error and in the legend.
TEST_F(CliTest, PinnedColoursAreTintsAndUnpaintedTintsAreSaid) {
  const std::string photo = test::testdata("coffee.png");
  fs::path settings = settings_file(R"json({
    "pipeline": {"mode": "outline", "threshold": 255, "invert": true},
    "paneling": {"height_cm": 13},
    "color": {"enable": true, "n_colors": 4, "pinned": [[20, 220, 30], [1, 2]],
              "palette": "Generic multi-brand (30)"}})json",
                                    "pinned.json");
  const fs::path pdf = out_dir() / "pinned.pdf";
  Cli& r = run(
      {photo, "--pdf", pdf.string(), "--settings", settings.string(), "--crop", "300,150,160,120"});
  ASSERT_TRUE(r.exited_with(0)) << r.err;
  // The bad entry is named and left out.
  EXPECT_NE(r.err.find("color.pinned[1]"), std::string::npos) << r.err;
  const std::string said = "4 tints asked, 3 painted: one had no area large enough at 13 cm";
  EXPECT_NE(r.err.find("tessaro-cli: " + said), std::string::npos) << r.err;
  const auto texts = pdf_page_texts(pdf);
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.back().find(said), std::string::npos) << texts.back();
}

// On colour sheets the zone lines are the drawing: the traced outlines are
// left out at first; asked for light, none runs beside a zone line (no
// outline ink between 0.35 and 1.3 mm of one).
TEST_F(CliTest, ColourSheetsPrintZoneLinesAndKeepOutlinesClearOfThem) {
  const std::string photo = test::testdata("coffee.png");
  auto sheet_of = [&](const std::string& outlines, const std::string& name) {
    fs::path settings = settings_file(R"json({"paneling": {"map_page": false, "height_cm": 13},
      "color": {"enable": true, "n_colors": 6, "pdf_numbers": false, "zone_outlines": ")json" +
                                          outlines + R"json("}})json",
                                      name + ".json");
    const fs::path pdf = out_dir() / (name + ".pdf");
    Cli& r = run({photo, "--pdf", pdf.string(), "--settings", settings.string(), "--crop",
                  "300,150,160,120"});
    EXPECT_TRUE(r.exited_with(0)) << r.err;
    EXPECT_EQ(shell("pdfimages -f 1 -l 1 -png '" + pdf.string() + "' '" +
                    (out_dir() / name).string() + "'"),
              "");
    return cv::imread((out_dir() / (name + "-000.png")).string(), cv::IMREAD_GRAYSCALE);
  };
  const cv::Mat none = sheet_of("none", "none"), light = sheet_of("light", "light"),
                full = sheet_of("as line art", "full");
  ASSERT_FALSE(none.empty() || light.empty() || full.empty());
  // Without outlines the sheet holds the zone lines (grey 40) alone; the
  // outlines as on the line-art sheets are black.
  const cv::Mat zone = none < 100;
  ASSERT_GT(cv::countNonZero(zone), 0);
  double darkest_none = 0, darkest_full = 0;
  cv::minMaxLoc(none, &darkest_none);
  cv::minMaxLoc(full, &darkest_full);
  EXPECT_EQ(darkest_none, 40);
  EXPECT_LT(darkest_full, 40);  // the photo has outlines
  cv::Mat dist;
  cv::distanceTransform(~zone, dist, cv::DIST_L2, 3);
  const double px_per_mm = 300 / 25.4;
  const cv::Mat beside = (dist > 0.35 * px_per_mm) & (dist < 1.3 * px_per_mm);
  for (const cv::Mat* sheet : {&light, &full}) {
    EXPECT_EQ(cv::countNonZero(beside & (*sheet < 250)), 0);
  }
  // Light outlines are light; away from the lines they are printed.
  EXPECT_GT(cv::countNonZero((dist > 2 * px_per_mm) & (light < 250)), 0);
  double darkest = 0;
  cv::minMaxLoc(light, &darkest, nullptr, nullptr, nullptr, (dist > 2 * px_per_mm));
  EXPECT_GE(darkest, 160);
}

TEST_F(CliTest, ColourRunPrintsAbsorbedZonesPreviewAndLegend) {
  const std::string photo = test::testdata("coffee.png");
  const cv::Rect crop(300, 150, 160, 120);
  // No ink (nothing is darker than threshold 255 once inverted), so the one
  // sheet shows only the zone boundaries; 13 cm high at 4:3 fits one window.
  fs::path settings = settings_file(R"json({
    "pipeline": {"mode": "outline", "threshold": 255, "auto_threshold": false, "invert": true},
    "paneling": {"map_page": false, "height_cm": 13},
    "color": {"enable": true, "n_colors": 6, "min_area_px": 150, "palette": "Generic multi-brand (30)"}})json");
  const fs::path pdf = out_dir() / "tints.pdf";
  Cli& r = run(
      {photo, "--pdf", pdf.string(), "--settings", settings.string(), "--crop", "300,150,160,120"});
  ASSERT_TRUE(r.exited_with(0)) << r.err;
  EXPECT_NE(r.err.find("Extracting tints"), std::string::npos) << r.err;

  const int pages = pdf_pages(pdf);
  EXPECT_GE(pages, 3);  // the sheet, the colour preview, at least one legend page
  auto texts = pdf_page_texts(pdf);
  ASSERT_EQ(int(texts.size()), pages);
  EXPECT_NE(texts[0].find("row 1/1 col 1/1"), std::string::npos);
  EXPECT_EQ(texts[1].find("row 1/1"), std::string::npos);

  // The sheet's image, as embedded: the photo pixels whose blocks the zone
  // lines cross are those beside the absorbed map's boundaries, give or take
  // a pixel where the lines round a corner.
  ASSERT_EQ(shell("pdfimages -f 1 -l 1 -png '" + pdf.string() + "' '" +
                  (out_dir() / "sheet").string() + "'"),
            "");
  cv::Mat sheet = cv::imread((out_dir() / "sheet-000.png").string(), cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(sheet.empty());
  cv::Mat printed(crop.height, crop.width, CV_8U);
  for (int y = 0; y < crop.height; ++y) {
    for (int x = 0; x < crop.width; ++x) {
      const cv::Range rows(y * sheet.rows / crop.height, (y + 1) * sheet.rows / crop.height);
      const cv::Range cols(x * sheet.cols / crop.width, (x + 1) * sheet.cols / crop.width);
      double darkest = 255;
      cv::minMaxLoc(sheet(rows, cols), &darkest);
      printed.at<uint8_t>(y, x) = darkest < 128 ? 255 : 0;
    }
  }
  ColorRunParams cp;
  cp.n_colors = 6;
  cp.min_area_px = 150;
  cp.print_height_mm = 130;
  cv::Mat img = load_image(photo)(crop);
  ColorResult absorbed = run_color(img, cp, palette_by_display_name("Generic multi-brand (30)"));
  cv::Mat as_quantised = boundary_mask(quantize(img, 6).labels);
  cv::Mat expected = boundary_mask(absorbed.qr.labels);
  cv::Mat near_expected, near_printed;
  cv::dilate(expected, near_expected, cv::Mat::ones(3, 3, CV_8U));
  cv::dilate(printed, near_printed, cv::Mat::ones(3, 3, CV_8U));
  EXPECT_EQ(cv::countNonZero(printed & ~near_expected), 0);
  EXPECT_EQ(cv::countNonZero(expected & ~near_printed), 0);
  EXPECT_GT(cv::countNonZero(as_quantised != expected), 0)
      << "the photo has no small patches to absorb";
}

// Darkest grey and mean grey of each sheet image of a PDF, as embedded.
struct SheetTones {
  std::vector<double> darkest, mean;
};
SheetTones sheet_tones(const fs::path& pdf, int sheets, const fs::path& dir) {
  SheetTones t;
  const fs::path prefix = dir / (pdf.stem().string() + "-img");
  EXPECT_EQ(shell("pdfimages -l " + std::to_string(sheets) + " -png '" + pdf.string() + "' '" +
                  prefix.string() + "'"),
            "");
  for (int i = 0; i < sheets; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "-%03d.png", i);
    cv::Mat sheet = cv::imread(prefix.string() + name, cv::IMREAD_GRAYSCALE);
    EXPECT_FALSE(sheet.empty()) << name;
    if (sheet.empty()) continue;
    double lo = 0;
    cv::minMaxLoc(sheet, &lo);
    t.darkest.push_back(lo);
    t.mean.push_back(cv::mean(sheet)[0]);
  }
  return t;
}

TEST_F(CliTest, TonesLightenOutlinesAndZoneBoundaries) {
  const std::string photo = test::testdata("coffee.png");
  // The dark cup and table fill the sheets with black when printed solid.
  fs::path lines = settings_file(
      R"({"pipeline": {"mode": "combined", "auto_threshold": false, "solid_as_outline_mm": 0},
          "paneling": {"map_page": false, "height_cm": 30}})",
      "lines.json");
  fs::path zones = settings_file(R"json({
    "pipeline": {"mode": "outline", "threshold": 255, "auto_threshold": false, "invert": true},
    "paneling": {"map_page": false, "height_cm": 13},
    "color": {"enable": true, "n_colors": 6, "palette": "Generic multi-brand (30)"}})json",
                                 "zones.json");
  const fs::path work = out_dir() / "images";
  fs::create_directories(work);
  auto guide = [&](const fs::path& settings, const std::string& name,
                   std::vector<std::string> extra) {
    const fs::path pdf = out_dir() / name;
    std::vector<std::string> args{photo,        "--pdf",           pdf.string(),
                                  "--settings", settings.string(), "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    Cli& r = run(args);
    EXPECT_TRUE(r.exited_with(0)) << name << r.err;
    return pdf;
  };

  const SheetTones black = sheet_tones(guide(lines, "black.pdf", {}), 6, work);
  const SheetTones light =
      sheet_tones(guide(lines, "light.pdf", {"--outline-tone", "200"}), 6, work);
  ASSERT_EQ(black.mean.size(), 6u);
  ASSERT_EQ(light.mean.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(black.darkest[i], 0) << "sheet " << i + 1;
    EXPECT_EQ(light.darkest[i], 200) << "sheet " << i + 1;
    EXPECT_GT(light.mean[i], black.mean[i] + 5) << "sheet " << i + 1;
  }
  // The tones saved with the settings, as the window saves its sliders; the
  // options still have the last word.
  const fs::path look = settings_file(
      R"({"paneling": {"map_page": false, "height_cm": 30}, "look": {"outline_tone": 200}})",
      "look.json");
  EXPECT_EQ(sheet_tones(guide(look, "look.pdf", {}), 6, work).darkest, light.darkest);
  EXPECT_EQ(sheet_tones(guide(look, "look0.pdf", {"--outline-tone", "0"}), 6, work).darkest,
            black.darkest);

  // Tints on, no outlines: the boundaries alone, in the zone tone.
  EXPECT_EQ(
      sheet_tones(guide(zones, "zones40.pdf", {"--crop", "300,150,160,120"}), 1, work).darkest,
      std::vector<double>{40});
  EXPECT_EQ(sheet_tones(guide(zones, "zones160.pdf",
                              {"--crop=300,150,160,120", "--zone-tone=160", "--outline-tone", "0"}),
                        1, work)
                .darkest,
            std::vector<double>{160});
}

TEST_F(CliTest, InterruptLeavesNoFilePromptly) {
  struct Case {
    const char* photo;
    const char* settings;
    const char* wait_for;  // on standard error, before Ctrl+C
  };
  const Case cases[] = {
      // Hundreds of sheets to go.
      {"coffee.png", R"({"paneling": {"height_cm": 600}})", "Page "},
      // The colour run on 16.8 MP takes many seconds between its own checks.
      {"wood-l.webp", R"({"color": {"enable": true, "n_colors": 16}})", "Extracting tints"},
  };
  for (const Case& c : cases) {
    cli_ = std::make_unique<Cli>(
        std::vector<std::string>{test::testdata(c.photo), "--pdf", (out_dir() / "big.pdf").string(),
                                 "--svg", (out_dir() / "big.svg").string(), "--settings",
                                 settings_file(c.settings).string()},
        config_.path());
    ASSERT_TRUE(cli_->wait_for_stderr(c.wait_for)) << cli_->err;
    cli_->signal(SIGINT);
    cli_->finish();
    EXPECT_TRUE(WIFSIGNALED(cli_->status) && WTERMSIG(cli_->status) == SIGINT)
        << c.photo << cli_->err;
    EXPECT_NE(cli_->err.find("interrupted; nothing written"), std::string::npos) << cli_->err;
    EXPECT_TRUE(files_in(out_dir()).empty()) << c.photo;
  }
}

TEST_F(CliTest, OutputsAreWrittenWholeWhereverTheyPoint) {
  const std::string photo = test::testdata("coffee.png");
  // A link to a regular file: the file gets the guide, the link stays.
  const fs::path real = out_dir() / "real.pdf", link = out_dir() / "link.pdf";
  test::spit(real, "old");
  fs::create_symlink(real, link);
  // A name that is not UTF-8 is used byte for byte.
  const std::string latin1 = (out_dir() / "caf\xe9.svg").string();
  Cli& r = run({photo, "--pdf", link.string(), "--svg", latin1, "--quiet"});
  ASSERT_TRUE(r.exited_with(0)) << r.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_GT(pdf_pages(real), 0);
  EXPECT_EQ(files_in(out_dir()), (std::vector<std::string>{"caf\xe9.svg", "link.pdf", "real.pdf"}));

  // Without --settings nothing is created while looking for the standard file.
  EXPECT_TRUE(fs::is_empty(config_.path()));
}

// A real limit from the system: the file-size limit makes the PDF's writes
// fail (SIGXFSZ ignored, as a full disk makes them fail), which must never be
// reported as success.
TEST_F(CliTest, FailedWriteKeepsTheOldGuideAndExitsOne) {
  const fs::path pdf = out_dir() / "guide.pdf";
  test::spit(pdf, "the user's old guide");
  const std::string out =
      shell("cd '" + out_dir().string() + "' && XDG_CONFIG_HOME='" + config_.path().string() +
            "' sh -c \"trap '' XFSZ; ulimit -f 64; exec '" + TESSARO_CLI + "' '" +
            test::testdata("coffee.png") + "' --pdf guide.pdf --quiet\" 2>&1; echo \"status=$?\"");
  EXPECT_NE(out.find("tessaro-cli: cannot write guide.pdf: File too large"), std::string::npos)
      << out;
  EXPECT_NE(out.find("status=1"), std::string::npos) << out;
  EXPECT_EQ(out.find("Error:"), std::string::npos) << out;
  EXPECT_EQ(test::slurp(pdf), "the user's old guide");
  EXPECT_EQ(files_in(out_dir()), std::vector<std::string>{"guide.pdf"});
}

TEST_F(CliTest, NameTooLongFailsBeforeTheWork) {
  const std::string pdf = (out_dir() / (std::string(300, 'g') + ".pdf")).string();
  Cli& r = run({test::testdata("wood-l.webp"), "--pdf", pdf});
  EXPECT_TRUE(r.exited_with(1)) << r.err;
  EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Tracing"), std::string::npos) << r.err;
  EXPECT_TRUE(files_in(out_dir()).empty());
}

TEST_F(CliTest, DamagedPhotoIsWorkedOnWithAWarning) {
  const std::string whole = test::slurp(test::testdata("TwoWings.jpg"));
  const fs::path cut = config_.path() / "cut.jpg";
  test::spit(cut, whole.substr(0, whole.size() * 6 / 10));
  Cli& r = run({cut.string(), "--pdf", (out_dir() / "g.pdf").string()});
  EXPECT_TRUE(r.exited_with(0)) << r.err;
  EXPECT_NE(r.err.find("tessaro-cli: warning: the photo is damaged: Premature end of JPEG file"),
            std::string::npos)
      << r.err;
}

// A phone's HEIC is read like any photo; a damaged colour profile is set
// aside with a warning, the guide written all the same.
TEST_F(CliTest, ReadsHeicAndWarnsOfADamagedProfile) {
  const fs::path heic = config_.path() / "phone.heic";
  ASSERT_EQ(std::system(("heif-enc -q 90 '" + test::testdata("coffee.png") + "' -o '" +
                         heic.string() + "' >/dev/null 2>&1")
                            .c_str()),
            0)
      << "heif-enc (libheif-examples) is needed";
  Cli& h = run({heic.string(), "--pdf", (out_dir() / "h.pdf").string()});
  EXPECT_TRUE(h.exited_with(0)) << h.err;
  EXPECT_EQ(h.err.find("warning"), std::string::npos) << h.err;

  const std::string jpeg = test::slurp(test::testdata("TwoWings.jpg"));
  const std::string junk(300, 'j');
  const size_t len = 2 + 14 + junk.size();
  const std::string app2 = std::string("\xFF\xE2") + char(len >> 8) + char(len & 0xFF) +
                           std::string("ICC_PROFILE\0\x01\x01", 14) + junk;
  const fs::path bad = config_.path() / "bad-profile.jpg";
  test::spit(bad, jpeg.substr(0, 2) + app2 + jpeg.substr(2));
  Cli& r = run({bad.string(), "--pdf", (out_dir() / "g.pdf").string()});
  EXPECT_TRUE(r.exited_with(0)) << r.err;
  EXPECT_NE(r.err.find("tessaro-cli: warning: the photo's colour profile is damaged; its colours "
                       "are read as sRGB"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("the photo is damaged:"), std::string::npos) << r.err;
}

// The same warnings as the window's status line, after the trace; the guide
// is written all the same.
TEST_F(CliTest, WarnsOfAGuideTooDarkOrTooLightAndWritesItAnyway) {
  cv::Mat night(400, 600, CV_8UC3, cv::Scalar::all(10));
  cv::circle(night, {450, 100}, 60, cv::Scalar::all(230), cv::FILLED);
  const fs::path black = config_.path() / "night.png", blank = config_.path() / "blank.png";
  cv::imwrite(black.string(), night);
  cv::imwrite(blank.string(), cv::Mat(400, 600, CV_8UC3, cv::Scalar::all(240)));
  struct Case {
    std::string photo;
    const char* settings;
    const char* warning;  // "" for none
  };
  const Case cases[] = {
      {black.string(),
       R"({"pipeline": {"mode": "combined", "auto_threshold": false, "solid_as_outline_mm": 0},
           "paneling": {"height_cm": 20}})",
       "% of the subject prints as ink: try the \"edges\" mode, a lighter outline tone or solid "
       "areas as outlines\n"},
      {blank.string(),
       R"({"pipeline": {"mode": "combined", "auto_threshold": false},
           "paneling": {"height_cm": 20}})",
       "tessaro-cli: warning: 0.0 % of the subject prints as ink: try a higher threshold, the "
       "\"auto\" threshold, the \"edges\" mode or invert\n"},
      {test::testdata("wood-l.webp"),
       R"({"pipeline": {"mode": "edges"}, "paneling": {"height_cm": 20}})", ""},
  };
  for (const Case& c : cases) {
    const fs::path pdf = out_dir() / "guide.pdf";
    fs::remove(pdf);
    Cli& r =
        run({c.photo, "--pdf", pdf.string(), "--settings", settings_file(c.settings).string()});
    EXPECT_TRUE(r.exited_with(0)) << c.photo << r.err;
    EXPECT_GT(pdf_pages(pdf), 0) << c.photo;
    if (*c.warning) {
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("tessaro-cli: warning: "), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err.find("prints as ink"), std::string::npos) << r.err;
    }
  }
}

// A photo the drawing finds no line in is refused, saying what to try; no
// blank guide is written.
TEST_F(CliTest, ADrawingWithoutLinesSaysSoAndWritesNothing) {
  const fs::path blank = config_.path() / "blank.png";
  cv::imwrite(blank.string(), cv::Mat(400, 600, CV_8UC3, cv::Scalar::all(240)));
  const fs::path pdf = out_dir() / "guide.pdf";
  Cli& r = run({blank.string(), "--pdf", pdf.string()});
  EXPECT_FALSE(r.exited_with(0)) << r.err;
  EXPECT_NE(r.err.find("no lines found: try more detail"), std::string::npos) << r.err;
  EXPECT_TRUE(files_in(out_dir()).empty());
}

// Once the PDF and SVG are in place the run has succeeded, whatever signal
// arrives in its last moments.
TEST_F(CliTest, SignalAfterTheCommitStillSucceeds) {
  const fs::path pdf = out_dir() / "g.pdf", svg = out_dir() / "g.svg";
  cli_ = std::make_unique<Cli>(std::vector<std::string>{test::testdata("coffee.png"), "--pdf",
                                                        pdf.string(), "--svg", svg.string()},
                               config_.path());
  ASSERT_TRUE(cli_->wait_for_stderr("PDF saved")) << cli_->err;
  cli_->signal(SIGINT);
  cli_->finish();
  EXPECT_TRUE(cli_->exited_with(0)) << cli_->err;
  EXPECT_EQ(cli_->err.find("nothing written"), std::string::npos) << cli_->err;
  EXPECT_EQ(files_in(out_dir()), (std::vector<std::string>{"g.pdf", "g.svg"}));
}

// A second Ctrl+C ends the program at once, and still leaves no temporary file.
// Killed outright in the middle of an export (no chance to clean up): the
// guide and outlines already there stay as they were, and the next run works.
TEST_F(CliTest, KilledDuringExportLeavesTheOldFiles) {
  const fs::path pdf = out_dir() / "guide.pdf", svg = out_dir() / "guide.svg";
  test::spit(pdf, "the user's old guide");
  test::spit(svg, "the user's old outlines");
  const std::vector<std::string> args{test::testdata("coffee.png"), "--pdf", pdf.string(), "--svg",
                                      svg.string()};
  std::vector<std::string> big = args;
  big.insert(big.end(),
             {"--settings", settings_file(R"({"paneling": {"height_cm": 600}})").string()});
  cli_ = std::make_unique<Cli>(big, config_.path());
  ASSERT_TRUE(cli_->wait_for_stderr("Page ")) << cli_->err;
  cli_->signal(SIGKILL);
  cli_->finish();
  ASSERT_TRUE(WIFSIGNALED(cli_->status) && WTERMSIG(cli_->status) == SIGKILL);
  EXPECT_EQ(test::slurp(pdf), "the user's old guide");
  EXPECT_EQ(test::slurp(svg), "the user's old outlines");

  std::vector<std::string> quiet = args;
  quiet.push_back("--quiet");
  Cli& again = run(quiet);
  ASSERT_TRUE(again.exited_with(0)) << again.err;
  EXPECT_GT(pdf_pages(pdf), 0);
  EXPECT_NE(test::slurp(svg).find("<svg"), std::string::npos);
}

// Processes whose command line names the folder: a potrace left behind.
std::vector<pid_t> processes_naming(const std::string& folder) {
  std::vector<pid_t> found;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline;
    try {
      cmdline = test::slurp(e.path() / "cmdline");
    } catch (const std::exception&) {
      continue;  // ended between the listing and the reading: it names no folder now
    }
    if (cmdline.find(folder) != std::string::npos) found.push_back(pid_t(std::stoi(name)));
  }
  return found;
}

TEST_F(CliTest, SecondInterruptLeavesNoPartFile) {
  const std::string settings = settings_file(R"({"paneling": {"height_cm": 600}})").string();
  for (int attempt = 0; attempt < 3; ++attempt) {
    cli_ = std::make_unique<Cli>(
        std::vector<std::string>{test::testdata("coffee.png"), "--pdf",
                                 (out_dir() / "big.pdf").string(), "--svg",
                                 (out_dir() / "big.svg").string(), "--settings", settings},
        config_.path());
    ASSERT_TRUE(cli_->wait_for_stderr("Page ")) << cli_->err;
    cli_->signal(SIGINT);
    cli_->wait_until_taken(SIGINT);
    cli_->signal(SIGINT);
    cli_->finish();
    EXPECT_TRUE(WIFSIGNALED(cli_->status) && WTERMSIG(cli_->status) == SIGINT) << cli_->err;
    EXPECT_TRUE(files_in(out_dir()).empty()) << attempt;
  }
}

// Ctrl+C while potrace runs ends it: a stand-in that never finishes on its
// own, so the run can only end by the interrupt (bench/cli_stop_bench
// measures how soon).
TEST_F(CliTest, InterruptDuringTracingEndsPotrace) {
  test::TempDir tmp, bin;
  test::spit(bin.path() / "potrace", "#!/bin/sh\nwhile :; do sleep 1; done\n");
  fs::permissions(bin.path() / "potrace", fs::perms::owner_all);
  Launch launch;
  launch.env = {"TMPDIR=" + tmp.path().string(),
                "PATH=" + bin.path().string() + ":" + std::getenv("PATH")};
  cli_ = std::make_unique<Cli>(std::vector<std::string>{test::testdata("coffee.png"), "--pdf",
                                                        (out_dir() / "g.pdf").string()},
                               config_.path(), launch);
  ASSERT_TRUE(cli_->wait_for_stderr("Tracing")) << cli_->err;
  while (processes_naming(tmp.path().string()).empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  cli_->signal(SIGINT);
  cli_->finish();
  EXPECT_TRUE(WIFSIGNALED(cli_->status) && WTERMSIG(cli_->status) == SIGINT) << cli_->err;
  EXPECT_NE(cli_->err.find("interrupted; nothing written"), std::string::npos) << cli_->err;
  EXPECT_TRUE(processes_naming(tmp.path().string()).empty());
  EXPECT_TRUE(files_in(tmp.path()).empty());
  EXPECT_TRUE(files_in(out_dir()).empty());
}

// With room for the PDF but not for the SVG (a small disk of its own),
// neither old file is replaced.
TEST_F(CliTest, NeitherOutputIsReplacedUnlessBothAreWritten) {
  const fs::path small = out_dir() / "small";
  fs::create_directory(small);
  const fs::path pdf = out_dir() / "g.pdf", svg = small / "g.svg";
  test::spit(pdf, "old guide");
  Launch launch;
  launch.small_disk = small.string();
  cli_ = std::make_unique<Cli>(std::vector<std::string>{test::testdata("coffee.png"), "--pdf",
                                                        pdf.string(), "--svg", svg.string()},
                               config_.path(), launch);
  cli_->finish();
  if (cli_->exited_with(Launch::NO_SMALL_DISK)) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_TRUE(cli_->exited_with(1)) << cli_->status << cli_->err;
  EXPECT_NE(
      cli_->err.find("tessaro-cli: cannot write " + svg.string() + ": No space left on device"),
      std::string::npos)
      << cli_->err;
  EXPECT_EQ(test::slurp(pdf), "old guide");
  EXPECT_EQ(files_in(out_dir()), (std::vector<std::string>{"g.pdf", "small"}));
}

// A temporary folder too small for the trace is named as full.
TEST_F(CliTest, AFullTemporaryFolderIsNamed) {
  const fs::path small = out_dir() / "small";
  fs::create_directory(small);
  Launch launch;
  launch.small_disk = small.string();
  launch.env = {"TMPDIR=" + small.string()};
  cli_ = std::make_unique<Cli>(std::vector<std::string>{test::testdata("coffee.png"), "--pdf",
                                                        (out_dir() / "g.pdf").string()},
                               config_.path(), launch);
  cli_->finish();
  if (cli_->exited_with(Launch::NO_SMALL_DISK)) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_TRUE(cli_->exited_with(1)) << cli_->status << cli_->err;
  EXPECT_NE(cli_->err.find("the temporary folder " + small.string() + " (TMPDIR) is full"),
            std::string::npos)
      << cli_->err;
  EXPECT_EQ(files_in(out_dir()), std::vector<std::string>{"small"});
}

// Warnings that tell of a guide made otherwise than asked are printed also
// with --quiet; a per-user settings file that is no file is refused, not
// passed over.
TEST_F(CliTest, QuietKeepsWarningsAndAStrangeSettingsFileIsRefused) {
  const fs::path settings = settings_file(
      R"({"color": {"enable": true, "n_colors": 4, "palette": "\ud83d\udcc1 Mine"}})", "mine.json");
  Cli& quiet = run({test::testdata("coffee.png"), "--pdf", (out_dir() / "g.pdf").string(),
                    "--settings", settings.string(), "--quiet"});
  EXPECT_TRUE(quiet.exited_with(0)) << quiet.err;
  EXPECT_EQ(quiet.err, "tessaro-cli: warning: no palette \"\U0001F4C1 Mine\"; using \"" +
                           std::string(BUILTIN_DISPLAY_NAMES[0]) + "\"\n");
  fs::remove(out_dir() / "g.pdf");
  const fs::path standard = config_.path() / "TessaroStudio" / "settings.json";
  fs::create_directories(standard);  // a folder in the file's place
  Cli& folder = run({test::testdata("coffee.png"), "--pdf", (out_dir() / "g.pdf").string()});
  EXPECT_TRUE(folder.exited_with(2)) << folder.err;
  EXPECT_EQ(
      folder.err.rfind("tessaro-cli: cannot read settings file " + standard.string() + ": ", 0), 0u)
      << folder.err;
  fs::remove(standard);
  ASSERT_EQ(::mkfifo(standard.c_str(), 0600), 0);
  Cli& fifo = run({test::testdata("coffee.png"), "--pdf", (out_dir() / "g.pdf").string()});
  EXPECT_TRUE(fifo.exited_with(2)) << fifo.err;
  EXPECT_NE(fifo.err.find("not a regular file"), std::string::npos) << fifo.err;
  EXPECT_TRUE(files_in(out_dir()).empty());
}

// A file over the size limit fails as a write, with a message and no
// temporary file; progress into a pipe nobody reads any more is no reason to
// stop.
TEST_F(CliTest, FileSizeLimitAndClosedPipeLeaveNoTemporaryFile) {
  const fs::path pdf = out_dir() / "o.pdf", svg = out_dir() / "o.svg";
  const std::vector<std::string> args{test::testdata("coffee.png"), "--pdf", pdf.string(), "--svg",
                                      svg.string()};
  Launch limited;
  limited.file_size = 200 * 1024;
  cli_ = std::make_unique<Cli>(args, config_.path(), limited);
  cli_->finish();
  EXPECT_TRUE(cli_->exited_with(1)) << cli_->status << cli_->err;
  // The target's line, and no word from the PDF library before it.
  const std::string said = "tessaro-cli: cannot write " + pdf.string() + ": File too large\n";
  EXPECT_EQ(cli_->err.substr(cli_->err.size() - std::min(cli_->err.size(), said.size())), said)
      << cli_->err;
  EXPECT_EQ(cli_->err.find("PdfPainter"), std::string::npos) << cli_->err;
  EXPECT_TRUE(files_in(out_dir()).empty());
  // Too small even for the outlines handed to potrace: said without the
  // temporary file's name.
  limited.file_size = 8 * 1024;
  cli_ = std::make_unique<Cli>(args, config_.path(), limited);
  cli_->finish();
  EXPECT_TRUE(cli_->exited_with(1)) << cli_->status << cli_->err;
  EXPECT_NE(cli_->err.find("cannot hand the outlines to potrace in the temporary folder "),
            std::string::npos)
      << cli_->err;
  EXPECT_NE(cli_->err.find(": File too large\n"), std::string::npos) << cli_->err;
  EXPECT_EQ(cli_->err.find("in.pbm"), std::string::npos) << cli_->err;

  cli_ = std::make_unique<Cli>(args, config_.path());
  ASSERT_TRUE(cli_->wait_for_stderr("Loading")) << cli_->err;
  cli_->close_stderr();
  cli_->finish();
  EXPECT_TRUE(cli_->exited_with(0)) << cli_->status;
  EXPECT_EQ(files_in(out_dir()), (std::vector<std::string>{"o.pdf", "o.svg"}));
}

// With standard error (and output) closed at start, progress goes nowhere
// rather than into the files being written.
TEST_F(CliTest, ClosedStandardStreamsKeepTheFilesClean) {
  const fs::path ref = out_dir() / "ref.svg";
  Cli& plain = run({test::testdata("horse.png"), "--pdf", (out_dir() / "ref.pdf").string(), "--svg",
                    ref.string(), "--quiet"});
  ASSERT_TRUE(plain.exited_with(0)) << plain.err;
  for (const std::vector<int>& closed : {std::vector<int>{2}, std::vector<int>{1, 2}}) {
    const fs::path pdf = out_dir() / "a.pdf", svg = out_dir() / "a.svg";
    Launch launch;
    launch.closed = closed;
    cli_ = std::make_unique<Cli>(std::vector<std::string>{test::testdata("horse.png"), "--pdf",
                                                          pdf.string(), "--svg", svg.string()},
                                 config_.path(), launch);
    cli_->finish();
    EXPECT_TRUE(cli_->exited_with(0)) << closed.size();
    EXPECT_EQ(test::slurp(svg), test::slurp(ref)) << closed.size();
    const std::string pdf_bytes = test::slurp(pdf);
    for (const char* progress : {"Page ", "Tracing", "Loading"})
      EXPECT_EQ(pdf_bytes.find(progress), std::string::npos) << progress;
    EXPECT_EQ(shell("pdftotext '" + pdf.string() + "' /dev/null 2>&1"), "");
  }
}

// Started with SIGHUP ignored (nohup) or SIGINT ignored (a script's "&"), the
// run does not stop for them.
TEST_F(CliTest, SignalsIgnoredAtStartStayIgnored) {
  for (int sig : {SIGHUP, SIGINT}) {
    const fs::path pdf = out_dir() / "g.pdf";
    Launch launch;
    launch.ignored = {sig};
    cli_ = std::make_unique<Cli>(
        std::vector<std::string>{test::testdata("coffee.png"), "--pdf", pdf.string()},
        config_.path(), launch);
    ASSERT_TRUE(cli_->wait_for_stderr("Tracing")) << cli_->err;
    cli_->signal(sig);
    cli_->finish();
    EXPECT_TRUE(cli_->exited_with(0)) << sig << " " << cli_->status << cli_->err;
    EXPECT_GT(pdf_pages(pdf), 0) << sig;
  }
}

// SIGINT and then SIGTERM while potrace runs: the second ends the program at
// once, and potrace and its temporary folder go with it.
TEST_F(CliTest, TwoSignalsWhileTracingLeaveNoPotraceAndNoFolder) {
  test::TempDir tmp;
  const std::string settings = settings_file(R"({"pipeline": {"mode": "edges"}})").string();
  Launch launch;
  launch.env = {"TMPDIR=" + tmp.path().string()};
  cli_ = std::make_unique<Cli>(
      std::vector<std::string>{test::testdata("wood-l.webp"), "--pdf",
                               (out_dir() / "g.pdf").string(), "--settings", settings},
      config_.path(), launch);
  ASSERT_TRUE(cli_->wait_for_stderr("Tracing")) << cli_->err;
  // potrace starts once the mask is written: its command line names the folder.
  while (processes_naming(tmp.path().string()).empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  cli_->signal(SIGINT);
  cli_->signal(SIGTERM);
  cli_->finish();
  EXPECT_TRUE(WIFSIGNALED(cli_->status)) << cli_->err;
  EXPECT_TRUE(processes_naming(tmp.path().string()).empty());
  EXPECT_TRUE(files_in(tmp.path()).empty());
  EXPECT_TRUE(files_in(out_dir()).empty());
}

// "./g.pdf" is "g.pdf" before it exists; once it exists, a link to it is it
// too, and it stays as it was.
TEST_F(CliTest, EverySpellingOfTheGuideIsTheGuide) {
  const fs::path cwd = fs::current_path();
  fs::current_path(out_dir());
  Cli& bare = run({test::testdata("coffee.png"), "--pdf", "g.pdf", "--svg", "./g.pdf"});
  fs::current_path(cwd);
  EXPECT_TRUE(bare.exited_with(2)) << bare.err;
  EXPECT_NE(bare.err.find("--svg and --pdf name the same file"), std::string::npos) << bare.err;
  EXPECT_TRUE(files_in(out_dir()).empty());
  const fs::path pdf = out_dir() / "g.pdf";
  test::spit(pdf, "the user's old guide");
  fs::create_symlink(pdf, out_dir() / "soft.svg");
  fs::create_hard_link(pdf, out_dir() / "hard.svg");
  for (const char* svg : {"soft.svg", "hard.svg"}) {
    Cli& c = run(
        {test::testdata("coffee.png"), "--pdf", pdf.string(), "--svg", (out_dir() / svg).string()});
    EXPECT_TRUE(c.exited_with(2)) << svg << c.err;
    EXPECT_NE(c.err.find("--svg and --pdf name the same file"), std::string::npos) << c.err;
    EXPECT_EQ(test::slurp(pdf), "the user's old guide");
  }
}

// A stored palette that is not there is looked for without creating the
// per-user folder, also where none can be made: the guide is made with the
// first built-in and a warning.
TEST_F(CliTest, LookingForAPaletteCreatesNothing) {
  const fs::path settings = settings_file(
      R"({"color": {"enable": true, "n_colors": 4, "palette": "\ud83d\udcc1 Mine"}})", "mine.json");
  test::TempDir fresh;
  test::spit(fresh.path() / "a-file", "");
  for (const fs::path& home : {fresh.path(), fresh.path() / "a-file" / "config"}) {
    cli_ = std::make_unique<Cli>(
        std::vector<std::string>{test::testdata("coffee.png"), "--pdf",
                                 (out_dir() / "g.pdf").string(), "--settings", settings.string()},
        home);
    cli_->finish();
    EXPECT_TRUE(cli_->exited_with(0)) << home << cli_->err;
    EXPECT_NE(cli_->err.find("warning: no palette \"\U0001F4C1 Mine\"; using \"Maimeri Polycolor"),
              std::string::npos)
        << cli_->err;
    EXPECT_EQ(files_in(fresh.path()), std::vector<std::string>{"a-file"});
    fs::remove(out_dir() / "g.pdf");
  }
}

// Whether pid names a process that runs (not one ended and not yet reaped).
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// tessaro-cli killed outright (kill -9) while potrace runs: potrace ends with
// it instead of running on alone. The stand-in potrace would sleep ten minutes.
TEST_F(CliTest, PotraceEndsWithAKilledProgram) {
  test::TempDir bin;
  const fs::path pid_file = bin.path() / "potrace.pid";
  test::spit(bin.path() / "potrace",
             "#!/bin/sh\necho $$ > '" + pid_file.string() + "'\nexec sleep 600\n");
  fs::permissions(bin.path() / "potrace", fs::perms::owner_all);
  Launch launch;
  launch.env = {"PATH=" + bin.path().string() + ":/usr/bin:/bin"};
  cli_ = std::make_unique<Cli>(std::vector<std::string>{test::testdata("coffee.png"), "--pdf",
                                                        (out_dir() / "g.pdf").string()},
                               config_.path(), launch);
  pid_t potrace = 0;
  while (potrace == 0) {
    std::ifstream in(pid_file);
    if (!(in >> potrace)) potrace = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(running(potrace));
  cli_->signal(SIGKILL);
  cli_->finish();
  EXPECT_TRUE(WIFSIGNALED(cli_->status) && WTERMSIG(cli_->status) == SIGKILL);
  // The system ends it; ten seconds are only a bound for a machine that is
  // very busy, it takes milliseconds.
  for (int i = 0; i < 2000 && running(potrace); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(running(potrace));
  if (running(potrace)) ::kill(potrace, SIGKILL);
}

// The settings file is read only when it is a regular file of a settings
// file's size, and a failure says why.
TEST_F(CliTest, SettingsFileProblemsAreNamed) {
  const fs::path huge = settings_file("{}", "huge.json");
  fs::resize_file(huge, 64 << 20);
  const fs::path fifo = config_.path() / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/zero", "cannot read settings file /dev/zero: not a regular file"},
      {fifo.string(), "cannot read settings file " + fifo.string() + ": not a regular file"},
      {huge.string(), "settings file " + huge.string() + " is too large (67108864 bytes)"},
  };
  for (const auto& [path, message] : cases) {
    Cli& c = run({test::testdata("coffee.png"), "--pdf", (out_dir() / "g.pdf").string(),
                  "--settings", path});
    EXPECT_TRUE(c.exited_with(2)) << path;
    EXPECT_EQ(c.err, "tessaro-cli: " + message + "\n");
  }
}

// Paths the system cannot take and names that are not UTF-8 are told plainly.
TEST_F(CliTest, LongPathsAndRawBytesAreToldPlainly) {
  const std::string long_path = "/" + std::string(5000, 'd') + "/g.pdf";
  Cli& c = run({test::testdata("coffee.png"), "--pdf", long_path});
  EXPECT_TRUE(c.exited_with(2));
  EXPECT_EQ(c.err, "tessaro-cli: --pdf: the path is too long (5007 bytes)\n");
  const std::string raw = (out_dir() / "caf\xe9\x1b[2J.png").string();
  Cli& r = run({raw, "--pdf", (out_dir() / "g.pdf").string()});
  EXPECT_TRUE(r.exited_with(2));
  EXPECT_NE(r.err.find("caf\\xe9\\x1b[2J.png"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace tessaro
