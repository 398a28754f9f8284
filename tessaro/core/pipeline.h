// SPDX-License-Identifier: GPL-3.0-or-later
// Line art: photo -> one-channel ink mask -> SVG outlines traced by potrace.
// Plain functions without shared state; safe on any thread (each trace uses a
// temporary directory of its own).
#pragma once

#include <atomic>
#include <opencv2/core.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tessaro/core/pipeline_params.h"
#include "tessaro/core/work_control.h"

namespace tessaro {

// Reads an image file (bytes read whole, decoded by each format's own library)
// with every channel, alpha included. Samples deeper than 8 bits are scaled to
// 8 bits; an embedded colour profile brings the colours to sRGB; an EXIF
// orientation tag is applied. Result: 1, 3 or 4 channels of CV_8U, BGR(A)
// order.
// damage, colour_warning: as read_image_file says (image_io.h). Throws
// FileNotFound("cannot read the photo {path}: {reason}") when the file cannot
// be read or decoded, InvalidArgument above MAX_PHOTO_PIXELS.
// cancel: as read_image_file says.
cv::Mat load_image(const std::string& path, std::string* damage = nullptr,
                   const std::atomic<bool>* cancel = nullptr,
                   std::string* colour_warning = nullptr);

// The Canny detector's hysteresis levels; -1 where no Canny was run.
struct CannyLevels {
  int low = -1;
  int high = -1;
};

// Automatic Canny levels: the upper one leaves AUTO_CANNY_SHARE_ABOVE_HIGH of
// the pixels with a stronger gradient (Canny's |dx| + |dy| of a 3x3 Sobel),
// kept within AUTO_CANNY_FLOOR to 255 so the sliders can show it, and a flat
// photo's noise is not drawn; the lower one is AUTO_CANNY_LOW_PER_HIGH of it.
inline constexpr double AUTO_CANNY_SHARE_ABOVE_HIGH = 0.06;
inline constexpr double AUTO_CANNY_LOW_PER_HIGH = 0.4;
inline constexpr int AUTO_CANNY_FLOOR = 24;
// grey: CV_8UC1, as the edges are found on it.
CannyLevels auto_canny_levels(const cv::Mat& grey);

// Ink mask of the same size as img_bgr: CV_8UC1, 255 = ink, 0 = paper.
// img_bgr: 1, 3 or 4 channels of CV_8U. Alpha 0 counts as white paper.
// Modes: "outline" (the silhouette cut at a grey level), "edges" (Canny),
// "combined" (both), "drawing" (line_drawing at p.detail). With
// p.smallest_mark_mm and p.print_height_mm above 0, ink pieces and holes
// smaller than smallest_mark_mm across at the printed size are dropped
// (drop_small_marks), in every mode.
// threshold_used, when given, receives the grey level the silhouette was cut
// at (Otsu's with auto_threshold or a negative threshold), or -1 in the modes
// without one; canny_used the Canny levels used (auto_canny_levels with
// p.auto_canny), or -1s.
// Throws InvalidArgument("unknown mode: {mode}"), and in the "drawing" mode
// InvalidArgument("no lines found: try more detail") when no ink is left.
cv::Mat preprocess(const cv::Mat& img_bgr, const PipelineParams& p, int* threshold_used = nullptr,
                   CannyLevels* canny_used = nullptr);

// Traces the mask with potrace (paths::potrace_binary()) and returns the SVG
// text. Throws FileNotFound when potrace cannot be started or writes no output,
// ToolFailed("{command} exited with status {n}: {potrace's standard error}")
// on a non-zero exit (without the colon part when it printed nothing), IoError
// when the temporary files cannot be written. Once *cancel is set, potrace is
// ended within about 20 ms and Cancelled("cancelled") thrown. The temporary
// directory is removed in every case.
std::string vectorize(const cv::Mat& binary_img, const PipelineParams& p,
                      const std::atomic<bool>* cancel = nullptr);

// The line art of a photo: the ink mask and the outlines traced from it.
struct TracedOutlines {
  cv::Mat mask;             // CV_8UC1, 255 = ink, img's size
  std::string svg;          // potrace's SVG text
  int threshold_used = -1;  // as preprocess reports it
  CannyLevels canny_used;   // likewise
};

// The trace stage of a guide, as the window and tessaro-cli run it:
// preprocess, then vectorize. work.cancel is looked at before each step and
// ends potrace within moments (Cancelled); progress reaches 0.3 once the mask
// is made and 1 once traced. Throws as preprocess and vectorize do.
TracedOutlines trace_outlines(const cv::Mat& img, const PipelineParams& p,
                              const WorkControl& work = {});

// preprocess followed by vectorize.
std::pair<cv::Mat, std::string> process(const cv::Mat& img_bgr, const PipelineParams& p);

// The potrace argument list for a trace of in_pbm into out_svg (without the
// program name), with decimals in their shortest round-trip form.
std::vector<std::string> potrace_arguments(const PipelineParams& p, const std::string& out_svg,
                                           const std::string& in_pbm);

// Shortest decimal text that reads back as v, always with a fractional part
// ("1.0", "0.2", "1.34"). Locale-independent.
std::string format_decimal(double v);

}  // namespace tessaro
