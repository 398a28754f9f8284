#include "tessaro/core/pipeline.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <thread>

#include "tessaro/core/checked_file.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/paths.h"
#include "tessaro/core/platform/process.h"

extern char** environ;

namespace tessaro {

namespace fs = std::filesystem;

namespace {

// A fresh directory under the system temporary directory, removed with
// everything in it when the object goes away, or by a signal handler that
// ends the program at once.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = platform::temp_folder() + "/tessaro-trace-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
      throw IoError(std::string("cannot create a temporary directory: ") + std::strerror(errno));
    }
    path_ = tmpl;
    slot_ = platform::remember_temp_folder(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    platform::forget_temp_folder(slot_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  int slot_ = -1;
};

cv::Mat grey_of(const cv::Mat& img) {
  cv::Mat grey;
  if (img.channels() == 1) return img;
  if (img.channels() == 3) {
    cv::cvtColor(img, grey, cv::COLOR_BGR2GRAY);
    return grey;
  }
  CV_Assert(img.channels() == 4);
  cv::Mat over_white(img.size(), CV_8UC3);
  for (int y = 0; y < img.rows; ++y) {
    const uint8_t* s = img.ptr<uint8_t>(y);
    uint8_t* d = over_white.ptr<uint8_t>(y);
    for (int x = 0; x < img.cols; ++x, s += 4, d += 3) {
      const float a = static_cast<float>(s[3]) / 255.0f;
      for (int c = 0; c < 3; ++c) {
        const float v = static_cast<float>(s[c]) * a + 255.0f * (1.0f - a);
        d[c] = static_cast<uint8_t>(v);
      }
    }
  }
  cv::cvtColor(over_white, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

cv::Mat silhouette_mask(const cv::Mat& grey, const PipelineParams& p, int* level) {
  cv::Mat mask;
  if (p.auto_threshold || p.threshold < 0) {
    const double otsu = cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    if (level) *level = static_cast<int>(otsu);
  } else {
    cv::threshold(grey, mask, p.threshold, 255, cv::THRESH_BINARY);
    if (level) *level = p.threshold;
  }
  if (!p.invert) cv::bitwise_not(mask, mask);
  return mask;
}

cv::Mat edge_mask(const cv::Mat& grey, const PipelineParams& p) {
  cv::Mat edges;
  cv::Canny(grey, edges, p.canny_low, p.canny_high);
  if (p.edge_dilate > 0) {
    cv::dilate(edges, edges, cv::Mat::ones(2, 2, CV_8U), cv::Point(-1, -1), p.edge_dilate);
  }
  return edges;
}

void write_pbm(const cv::Mat& mask, const fs::path& file) {
  CheckedFile out(file.string());
  out.write("P4\n" + std::to_string(mask.cols) + " " + std::to_string(mask.rows) + "\n");
  const int row_bytes = (mask.cols + 7) / 8;
  std::vector<char> row(static_cast<size_t>(row_bytes));
  for (int y = 0; y < mask.rows; ++y) {
    std::fill(row.begin(), row.end(), 0);
    const uint8_t* m = mask.ptr<uint8_t>(y);
    for (int x = 0; x < mask.cols; ++x) {
      if (m[x] != 0) row[x >> 3] = static_cast<char>(row[x >> 3] | (0x80 >> (x & 7)));
    }
    out.write(row.data(), row.size());
  }
  out.commit();
}

std::string join_command(const std::string& program, const std::vector<std::string>& args) {
  std::string cmd = program;
  for (const std::string& a : args) cmd += " " + a;
  return cmd;
}

// Runs program with args (no shell), its standard error into err_file, and
// returns the exit status. With the cancel flag set the program is ended at
// once and Cancelled thrown.
int run_program(const std::string& program, const std::vector<std::string>& args,
                const fs::path& err_file, const std::atomic<bool>* cancel) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The program gets the signals this one ignores for its own writes back.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, SIGPIPE);
  sigaddset(&own, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attr, &own);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    throw FileNotFound("cannot start " + program + ": " + std::strerror(rc));
  }
  // Until it is reaped, a signal handler that ends this program at once ends
  // the child too. It is forgotten before it is reaped, so the handler never
  // kills a process that has taken over its number.
  const int slot = platform::remember_child(pid);
  const auto reap = [pid, slot](int* status) {
    platform::forget_child(slot);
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

// The program's last words on standard error, on one line, cut to a length a
// message box can show.
std::string last_words(const fs::path& err_file) {
  std::ifstream in(err_file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  constexpr size_t MAX_CHARS = 400;
  if (text.size() > MAX_CHARS) text = text.substr(text.size() - MAX_CHARS);
  return text;
}

}  // namespace

std::string format_decimal(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof(buf), v);
  std::string s(buf, res.ptr);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

std::vector<std::string> potrace_arguments(const PipelineParams& p, const std::string& out_svg,
                                           const std::string& in_pbm) {
  return {"-s",
          "-t",
          std::to_string(p.turdsize),
          "-a",
          format_decimal(p.alphamax),
          "-O",
          format_decimal(p.opttolerance),
          "-o",
          out_svg,
          in_pbm};
}

cv::Mat load_image(const std::string& path, std::string* damage, const std::atomic<bool>* cancel) {
  return read_image_file(path, damage, cancel);
}

cv::Mat preprocess(const cv::Mat& img_bgr, const PipelineParams& p, int* threshold_used) {
  if (p.mode != "outline" && p.mode != "edges" && p.mode != "combined") {
    throw InvalidArgument("unknown mode: " + p.mode);
  }
  cv::Mat grey = grey_of(img_bgr);
  if (p.blur > 0) {
    cv::Mat smoothed;
    const int d = std::max(3, 2 * p.blur + 1);
    cv::bilateralFilter(grey, smoothed, d, 50, 50);
    grey = smoothed;
  }
  if (threshold_used) *threshold_used = -1;
  if (p.mode == "outline") return silhouette_mask(grey, p, threshold_used);
  if (p.mode == "edges") return edge_mask(grey, p);
  cv::Mat mask;
  cv::bitwise_or(silhouette_mask(grey, p, threshold_used), edge_mask(grey, p), mask);
  return mask;
}

std::string vectorize(const cv::Mat& binary_img, const PipelineParams& p,
                      const std::atomic<bool>* cancel) {
  CV_Assert(binary_img.type() == CV_8UC1);
  TempDir dir;
  const fs::path in_pbm = dir.path() / "in.pbm";
  const fs::path out_svg = dir.path() / "out.svg";
  const fs::path err_txt = dir.path() / "err.txt";
  // In the PBM, bit 1 is black: the ink of the mask.
  write_pbm(binary_img, in_pbm);

  const std::string program = paths::potrace_binary();
  const std::vector<std::string> args = potrace_arguments(p, out_svg.string(), in_pbm.string());
  const int status = run_program(program, args, err_txt, cancel);
  if (status != 0) {
    std::string message =
        join_command(program, args) + " exited with status " + std::to_string(status);
    if (const std::string why = last_words(err_txt); !why.empty()) message += ": " + why;
    throw ToolFailed(message);
  }
  std::ifstream in(out_svg, std::ios::binary);
  if (!in) throw FileNotFound(out_svg.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::pair<cv::Mat, std::string> process(const cv::Mat& img_bgr, const PipelineParams& p) {
  cv::Mat mask = preprocess(img_bgr, p);
  std::string svg = vectorize(mask, p);
  return {mask, svg};
}

}  // namespace tessaro
