// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/pipeline.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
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
#include "tessaro/core/line_drawing.h"
#include "tessaro/core/paths.h"
#include "tessaro/core/platform/process.h"

namespace tessaro {

namespace fs = std::filesystem;

namespace {

// A fresh directory under the system temporary directory, removed with
// everything in it when the object goes away, or by a signal handler that
// ends the program at once.
class TempDir {
 public:
  // Members are initialised in the order they are declared. With path_ first, slot_ would be set
  // to -1 only after this call, losing what the call had stored in it.
  TempDir() : path_(platform::make_temp_folder("tessaro-trace-", slot_)) {}
  ~TempDir() {
    // With an error code remove_all reports failure instead of throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
    // The slot is given up after the removal, so that a signal arriving midway still finds the
    // folder on record.
    platform::forget_temp_folder(slot_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  int slot_ = -1;  // set before path_, by its initialiser
  fs::path path_;
};

// A one-channel image comes back as it is, sharing its pixels with img, so callers must not write
// into the result. Four channels are blended over white first; otherwise the colour hidden under
// transparent pixels would count as ink.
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
        // The cast drops the fraction: a sample of 200 with alpha 100 gives 78.43 + 155 = 233.43,
        // stored as 233.
        d[c] = static_cast<uint8_t>(v);
      }
    }
  }
  cv::cvtColor(over_white, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

// Cuts the grey image at one level. THRESH_BINARY turns values above the level white, so without
// invert the mask is flipped to make the dark side ink: at level 128, grey 128 becomes ink and 129
// paper. The level passed in the Otsu branch is ignored, as OpenCV computes its own.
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

cv::Mat edge_mask(const cv::Mat& grey, const PipelineParams& p, CannyLevels* used) {
  const CannyLevels levels =
      p.auto_canny ? auto_canny_levels(grey) : CannyLevels{p.canny_low, p.canny_high};
  if (used) *used = levels;
  cv::Mat edges;
  cv::Canny(grey, edges, levels.low, levels.high);
  if (p.edge_dilate > 0) {
    cv::dilate(edges, edges, cv::Mat::ones(2, 2, CV_8U), cv::Point(-1, -1), p.edge_dilate);
  }
  return edges;
}

// Writes the binary PBM form: a text header, then rows of packed bits, leftmost pixel in the
// highest bit, each row padded to a whole byte. With 10 columns a row takes 2 bytes, and x = 9
// sets bit 0x40 of the second.
void write_pbm(const cv::Mat& mask, const fs::path& file) {
  CheckedFile out(file.string());
  out.write("P4\n" + std::to_string(mask.cols) + " " + std::to_string(mask.rows) + "\n");
  const int row_bytes = (mask.cols + 7) / 8;
  std::vector<char> row(static_cast<size_t>(row_bytes));
  for (int y = 0; y < mask.rows; ++y) {
    // Bits are only ever switched on below, so the previous row must be cleared first.
    std::fill(row.begin(), row.end(), 0);
    const uint8_t* m = mask.ptr<uint8_t>(y);
    for (int x = 0; x < mask.cols; ++x) {
      if (m[x] != 0) row[x >> 3] = static_cast<char>(row[x >> 3] | (0x80 >> (x & 7)));
    }
    out.write(row.data(), row.size());
  }
  out.commit();
}

// For error messages only: arguments are joined without quoting, while run_program receives them
// as a list.
std::string join_command(const std::string& program, const std::vector<std::string>& args) {
  std::string cmd = program;
  for (const std::string& a : args) cmd += " " + a;
  return cmd;
}

// The program's last words on standard error, on one line, cut to a length a
// message box can show. Only the end of the file is read: a program that
// talks without end (hundreds of megabytes) costs no memory.
std::string last_words(const fs::path& err_file) {
  constexpr std::streamoff TAIL_BYTES = 4096;
  std::ifstream in(err_file, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? std::streamoff(in.tellg()) : 0;
  if (size <= 0) return {};
  const std::streamoff from = std::max<std::streamoff>(0, size - TAIL_BYTES);
  in.seekg(from);
  std::string text(size_t(size - from), '\0');
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(std::max<std::streamsize>(0, in.gcount())));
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

// The folder the trace works in, as a user finds it: the system's temporary
// folder (TMPDIR).
std::string temp_folder_named(const fs::path& work_dir) {
  const char* env = std::getenv("TMPDIR");
  return work_dir.parent_path().string() + (env && *env ? " (TMPDIR)" : "");
}

// Whether the folder has almost no room left: a write there that failed or
// came out short did so for want of room.
bool nearly_full(const fs::path& dir) {
  std::error_code ec;
  const fs::space_info room = fs::space(dir, ec);
  return !ec && room.available < (std::uintmax_t(64) << 10);
}

std::string full_folder(const fs::path& work_dir) {
  return "the temporary folder " + temp_folder_named(work_dir) +
         " is full; make room there or set TMPDIR to a folder with room";
}

// potrace's end, when it did not end well, in words a user can act on.
std::string potrace_failure(const std::string& command, int status, const std::string& why) {
  std::string message;
  if (status > 128) {
    const int sig = status - 128;
    if (sig == SIGXFSZ) {
      message = command +
                " could not write its outlines: the file size limit (ulimit -f) is "
                "too small";
    } else if (sig == SIGKILL) {
      message = command + " was killed (by the system, perhaps for want of memory)";
    } else {
      const char* name = ::strsignal(sig);
      message = command + " crashed (" + (name ? name : "signal") + ", signal " +
                std::to_string(sig) + ")";
    }
  } else {
    message = command + " exited with status " + std::to_string(status);
  }
  if (!why.empty()) message += ": " + why;
  return message;
}

}  // namespace

std::string format_decimal(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof(buf), v);
  std::string s(buf, res.ptr);
  // A whole number such as 1 comes out of to_chars without a point and gets ".0". Text with an
  // exponent is left alone, and the "n" does the same for "inf" and "nan".
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

std::vector<std::string> potrace_arguments(const PipelineParams& p, const std::string& out_svg,
                                           const std::string& in_pbm) {
  // -s selects SVG output, which vectorize relies on when it returns the file as SVG text. Each
  // value must directly follow its option; the input file stands last, without one.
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

cv::Mat load_image(const std::string& path, std::string* damage, const std::atomic<bool>* cancel,
                   std::string* colour_warning) {
  return read_image_file(path, damage, cancel, colour_warning);
}

CannyLevels auto_canny_levels(const cv::Mat& grey) {
  CV_Assert(grey.type() == CV_8UC1);
  if (grey.empty()) return {AUTO_CANNY_FLOOR / 2, AUTO_CANNY_FLOOR};
  // Canny's own gradient: 3x3 Sobel, |dx| + |dy| (0 to 2040).
  cv::Mat dx, dy, magnitude;
  cv::Sobel(grey, dx, CV_16S, 1, 0, 3);
  cv::Sobel(grey, dy, CV_16S, 0, 1, 3);
  cv::Mat ax = cv::abs(dx), ay = cv::abs(dy);
  cv::add(ax, ay, magnitude, cv::noArray(), CV_16U);
  std::vector<uint32_t> hist(2041, 0);
  for (int y = 0; y < magnitude.rows; ++y) {
    const uint16_t* m = magnitude.ptr<uint16_t>(y);
    for (int x = 0; x < magnitude.cols; ++x) ++hist[std::min<uint16_t>(m[x], 2040)];
  }
  const double wanted = AUTO_CANNY_SHARE_ABOVE_HIGH * static_cast<double>(grey.total());
  double above = 0;
  int high = 0;
  for (int v = 2040; v >= 0; --v) {
    above += hist[static_cast<size_t>(v)];
    if (above >= wanted) {
      high = v;
      break;
    }
  }
  high = std::clamp(high, AUTO_CANNY_FLOOR, controls::CANNY_HIGH.hi_int());
  const int low = static_cast<int>(std::nearbyint(high * AUTO_CANNY_LOW_PER_HIGH));
  return {low, high};
}

cv::Mat preprocess(const cv::Mat& img_bgr, const PipelineParams& p, int* threshold_used,
                   CannyLevels* canny_used) {
  const bool drawing = p.mode == "drawing";
  if (p.mode != "outline" && p.mode != "edges" && p.mode != "combined" && !drawing) {
    throw InvalidArgument("unknown mode: " + p.mode);
  }
  cv::Mat grey = grey_of(img_bgr);
  // The drawing smooths at its own working scale.
  if (p.blur > 0 && !drawing) {
    cv::Mat smoothed;
    const int d = std::max(3, 2 * p.blur + 1);
    cv::bilateralFilter(grey, smoothed, d, 50, 50);
    grey = smoothed;
  }
  if (threshold_used) *threshold_used = -1;
  if (canny_used) *canny_used = {};
  cv::Mat mask;
  if (p.mode == "outline") {
    mask = silhouette_mask(grey, p, threshold_used);
  } else if (p.mode == "edges") {
    mask = edge_mask(grey, p, canny_used);
  } else if (drawing) {
    mask = line_drawing(grey, p.detail, p.blur);
  } else {
    cv::bitwise_or(silhouette_mask(grey, p, threshold_used), edge_mask(grey, p, canny_used), mask);
  }
  if (p.smallest_mark_mm > 0.0 && p.print_height_mm > 0.0 && mask.rows > 0) {
    drop_small_marks(mask, p.smallest_mark_mm * mask.rows / p.print_height_mm);
  }
  if (drawing && cv::countNonZero(mask) == 0) {
    throw InvalidArgument("no lines found: try more detail");
  }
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
  try {
    write_pbm(binary_img, in_pbm);
  } catch (const IoError& e) {
    // The temporary file's own name would tell the user nothing.
    std::string reason = e.what();
    const std::string prefix = "cannot write " + in_pbm.string() + ": ";
    if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
    if (nearly_full(dir.path()))
      throw IoError("cannot hand the outlines to potrace: " + full_folder(dir.path()));
    throw IoError("cannot hand the outlines to potrace in the temporary folder " +
                  temp_folder_named(dir.path()) + ": " + reason);
  }

  const std::string program = paths::potrace_binary();
  const std::vector<std::string> args = potrace_arguments(p, out_svg.string(), in_pbm.string());
  const int status = platform::run_program(program, args, err_txt.string(), cancel);
  const bool full = nearly_full(dir.path());
  if (status != 0) {
    if (full)
      throw ToolFailed(program + " could not write its outlines: " + full_folder(dir.path()));
    throw ToolFailed(potrace_failure(join_command(program, args), status, last_words(err_txt)));
  }
  std::ifstream in(out_svg, std::ios::binary);
  std::string svg(std::istreambuf_iterator<char>(in), (std::istreambuf_iterator<char>()));
  // potrace ends its SVG with the closing tag: without it, and with no room
  // left, the file was cut short for want of room. Any other text goes on to
  // the SVG reader, which says what is wrong with it.
  if (in.is_open() && svg.find("</svg>") == std::string::npos && full)
    throw ToolFailed(program + " could not write its outlines: " + full_folder(dir.path()));
  if (!in.is_open()) {
    std::string message = program + " ended without writing its outlines";
    if (const std::string why = last_words(err_txt); !why.empty()) message += ": " + why;
    throw ToolFailed(message);
  }
  return svg;
}

TracedOutlines trace_outlines(const cv::Mat& img, const PipelineParams& p,
                              const WorkControl& work) {
  TracedOutlines out;
  work.check("cancelled");
  out.mask = preprocess(img, p, &out.threshold_used, &out.canny_used);
  work.check("cancelled");
  work.report(0.3);
  out.svg = vectorize(out.mask, p, work.cancel);
  work.report(1.0);
  return out;
}

std::pair<cv::Mat, std::string> process(const cv::Mat& img_bgr, const PipelineParams& p) {
  cv::Mat mask = preprocess(img_bgr, p);
  std::string svg = vectorize(mask, p);
  return {mask, svg};
}

}  // namespace tessaro
