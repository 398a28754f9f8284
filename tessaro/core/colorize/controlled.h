// The colour run and its two long steps with a WorkControl: the cancel flag is
// looked at inside their loops (every band of 16 rows of the quantisation,
// every merge pass) and progress is counted from the work done. The plain
// forms in quantize.h, regions.h and color_run.h are these with no control.
#pragma once

#include <cstdint>

#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/colorize/quantize.h"
#include "tessaro/core/colorize/regions.h"
#include "tessaro/core/work_control.h"

namespace tessaro {

// As quantize; Cancelled("colour run cancelled") once work's flag is set.
// Progress counts the rows assigned, reported from any of OpenCV's threads.
QuantizeResult quantize(const cv::Mat& img, int n_colors, int sample_max, int attempts,
                        uint64_t seed, const WorkControl& work);

// As merge_small_regions; the flag is looked at between passes.
MergeResult merge_small_regions(const QuantizeResult& qr, int min_area_px, int max_iters,
                                const WorkControl& work);

// As run_color, its steps sharing work's range by their cost on large photos.
ColorResult run_color(const cv::Mat& img, const ColorRunParams& p, const Palette& palette,
                      const WorkControl& work);

}  // namespace tessaro
