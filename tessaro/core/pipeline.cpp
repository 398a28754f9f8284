#include "tessaro/core/pipeline.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "tessaro/core/errors.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/paths.h"

extern char** environ;

namespace tessaro {

namespace fs = std::filesystem;

namespace {

// A fresh directory under the system temporary directory, removed with
// everything in it when the object goes away.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tessaro-trace-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      throw IoError(std::string("cannot create a temporary directory: ") + std::strerror(errno));
    }
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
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

cv::Mat silhouette_mask(const cv::Mat& grey, const PipelineParams& p) {
  cv::Mat mask;
  if (p.threshold < 0) {
    cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  } else {
    cv::threshold(grey, mask, p.threshold, 255, cv::THRESH_BINARY);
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
  std::ofstream out(file, std::ios::binary);
  if (!out) throw IoError("cannot write " + file.string());
  out << "P4\n" << mask.cols << ' ' << mask.rows << '\n';
  const int row_bytes = (mask.cols + 7) / 8;
  std::vector<char> row(static_cast<size_t>(row_bytes));
  for (int y = 0; y < mask.rows; ++y) {
    std::fill(row.begin(), row.end(), 0);
    const uint8_t* m = mask.ptr<uint8_t>(y);
    for (int x = 0; x < mask.cols; ++x) {
      if (m[x] != 0) row[x >> 3] = static_cast<char>(row[x >> 3] | (0x80 >> (x & 7)));
    }
    out.write(row.data(), row_bytes);
  }
  if (!out.flush()) throw IoError("cannot write " + file.string());
}

std::string join_command(const std::string& program, const std::vector<std::string>& args) {
  std::string cmd = program;
  for (const std::string& a : args) cmd += " " + a;
  return cmd;
}

// Runs program with args (no shell), output discarded; returns the exit status.
int run_program(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw FileNotFound("cannot start " + program + ": " + std::strerror(rc));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw ToolFailed("cannot wait for " + program + ": " + std::strerror(errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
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
  return {"-s", "-t", std::to_string(p.turdsize), "-a", format_decimal(p.alphamax),
          "-O", format_decimal(p.opttolerance), "-o", out_svg, in_pbm};
}

cv::Mat load_image(const std::string& path) { return read_image_file(path); }

cv::Mat preprocess(const cv::Mat& img_bgr, const PipelineParams& p) {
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
  if (p.mode == "outline") return silhouette_mask(grey, p);
  if (p.mode == "edges") return edge_mask(grey, p);
  cv::Mat mask;
  cv::bitwise_or(silhouette_mask(grey, p), edge_mask(grey, p), mask);
  return mask;
}

std::string vectorize(const cv::Mat& binary_img, const PipelineParams& p) {
  CV_Assert(binary_img.type() == CV_8UC1);
  TempDir dir;
  const fs::path in_pbm = dir.path() / "in.pbm";
  const fs::path out_svg = dir.path() / "out.svg";
  // In the PBM, bit 1 is black: the ink of the mask.
  write_pbm(binary_img, in_pbm);

  const std::string program = paths::potrace_binary();
  const std::vector<std::string> args = potrace_arguments(p, out_svg.string(), in_pbm.string());
  const int status = run_program(program, args);
  if (status != 0) {
    throw ToolFailed("command '" + join_command(program, args) + "' returned non-zero exit status " +
                     std::to_string(status));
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
