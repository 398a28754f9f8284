// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colorize/chamfer.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "tessaro/core/colorize/big_alloc.h"
#include "tessaro/core/colorize/two_lanes.h"
#include "tessaro/core/errors.h"

namespace tessaro::colorize_internal {

namespace {

constexpr const char* CANCELLED = "colour run cancelled";

// OpenCV's weights for DIST_L2 with the 5 x 5 mask (1, 1.4, 2.1969) in 16.16
// fixed point, its value for pixels not reached yet, and its border of two
// pixels around the picture.
constexpr uint32_t HV_DIST = 65536;
constexpr uint32_t DIAG_DIST = 91750;
constexpr uint32_t LONG_DIST = 143976;
constexpr uint32_t INIT_DIST = 0x7fffffff;
constexpr float DIST_SCALE = 1.0f / 65536.0f;
constexpr int BORDER = 2;

// A pass's neighbours in the order OpenCV compares them (the first of equal
// distances wins): rows above and the pixel before for the forward pass, the
// mirror image for the backward pass.
struct Step {
  int dy, dx;
  uint32_t cost;
};
constexpr Step FORWARD[8] = {{-2, -1, LONG_DIST}, {-2, 1, LONG_DIST}, {-1, -2, LONG_DIST},
                             {-1, -1, DIAG_DIST}, {-1, 0, HV_DIST},   {-1, 1, DIAG_DIST},
                             {-1, 2, LONG_DIST},  {0, -1, HV_DIST}};
constexpr Step BACKWARD[8] = {{2, 1, LONG_DIST},  {2, -1, LONG_DIST}, {1, 2, LONG_DIST},
                              {1, 1, DIAG_DIST},  {1, 0, HV_DIST},    {1, -1, DIAG_DIST},
                              {1, -2, LONG_DIST}, {0, 1, HV_DIST}};

// The smallest candidate t[offset of s] + s.cost over the steps, and the index
// of the first step giving it (-1 when none is below t0).
inline uint32_t nearest_step(const uint32_t* t, int stride, const Step (&steps)[8], uint32_t t0,
                             int& chosen) {
  chosen = -1;
  for (int i = 0; i < 8; ++i) {
    const uint32_t v = t[steps[i].dy * stride + steps[i].dx] + steps[i].cost;
    if (t0 > v) {
      t0 = v;
      chosen = i;
    }
  }
  return t0;
}

// Fills the two border rows above and below a buffer of rows x stride.
void init_border_rows(uint32_t* buf, int rows, int stride) {
  std::fill(buf, buf + static_cast<size_t>(BORDER) * stride, INIT_DIST);
  std::fill(buf + static_cast<size_t>(rows + BORDER) * stride,
            buf + static_cast<size_t>(rows + 2 * BORDER) * stride, INIT_DIST);
}

// The pixels whose distance reaches min_dists[i - 1] (ascending) but not
// min_dists[i] get values[i]; *any tells whether one reached min_dists[0].
cv::Mat centres_by_level(const cv::Mat& labels, const std::vector<float>& min_dists,
                         const std::vector<uint8_t>& values, bool* any, const WorkControl& work) {
  const int rows = labels.rows, cols = labels.cols;
  cv::Mat out = big_mat(rows, cols, CV_8U);
  const float min_dist = min_dists.front();
  const size_t levels = min_dists.size();
  // Every row between a pixel and the edge pixel it is measured from costs at
  // least HV_DIST, so a distance below the largest min_dist comes from fewer
  // than that + 1 rows away.
  const int margin = static_cast<int>(std::ceil(std::max(min_dists.back(), 0.0f))) + 2;
  // Bands of 256 rows: the rows around a band are swept twice, so the
  // fewer bands the less work, while every core still gets several.
  const int band = std::max(256, 6 * margin);
  const int n_bands = rows > 0 ? (rows + band - 1) / band : 0;
  const int stride = cols + 2 * BORDER;
  std::atomic<bool> found{false};
  cv::parallel_for_(cv::Range(0, n_bands), [&](const cv::Range& range) {
    std::vector<uint32_t> buf;
    bool seen = false;
    for (int b = range.start; b < range.end; ++b) {
      if (work.cancelled()) return;
      const int y0 = b * band, y1 = std::min(rows, y0 + band);
      const int top = std::max(0, y0 - margin), bottom = std::min(rows, y1 + margin);
      buf.resize(static_cast<size_t>(bottom - top + 2 * BORDER) * stride);
      init_border_rows(buf.data(), bottom - top, stride);
      // Forward: edge pixels are 0, the others the nearest of the steps.
      for (int y = top; y < bottom; ++y) {
        uint32_t* t = buf.data() + static_cast<size_t>(y - top + BORDER) * stride + BORDER;
        t[-1] = t[-2] = t[cols] = t[cols + 1] = INIT_DIST;
        if (y == 0 || y + 1 == rows || cols < 3) {
          std::fill(t, t + cols, 0u);
          continue;
        }
        const int32_t* l = labels.ptr<int32_t>(y);
        const int32_t* up = labels.ptr<int32_t>(y - 1);
        const int32_t* down = labels.ptr<int32_t>(y + 1);
        t[0] = t[cols - 1] = 0;
        for (int x = 1; x + 1 < cols; ++x) {
          const int32_t me = l[x];
          if (l[x - 1] != me || l[x + 1] != me || up[x] != me || down[x] != me) {
            t[x] = 0;
          } else {
            int chosen;
            t[x] = nearest_step(t + x, stride, FORWARD, INIT_DIST, chosen);
          }
        }
      }
      // Backward, from the band's last row down to its first own row.
      for (int y = bottom - 1; y >= y0; --y) {
        uint32_t* t = buf.data() + static_cast<size_t>(y - top + BORDER) * stride + BORDER;
        uint8_t* o = y < y1 ? out.ptr<uint8_t>(y) : nullptr;
        for (int x = cols - 1; x >= 0; --x) {
          uint32_t t0 = t[x];
          if (t0 > HV_DIST) {
            int chosen;
            t0 = nearest_step(t + x, stride, BACKWARD, t0, chosen);
            t[x] = t0;
          }
          if (o) {
            const float d = static_cast<float>(t0) * DIST_SCALE;
            const bool centre = d >= min_dist;
            size_t level = centre ? 1 : 0;
            while (centre && level < levels && d >= min_dists[level]) ++level;
            o[x] = values[level];
            seen |= centre;
          }
        }
      }
    }
    if (seen) found = true;
  });
  work.check(CANCELLED);
  if (any) *any = found;
  return out;
}

}  // namespace

cv::Mat disc_centres(const cv::Mat& labels, float min_dist, bool* any, const WorkControl& work) {
  return centres_by_level(labels, std::vector<float>{min_dist}, {0, 255}, any, work);
}

cv::Mat disc_levels(const cv::Mat& labels, const std::vector<float>& min_dists, bool* any,
                    const WorkControl& work) {
  std::vector<uint8_t> values(min_dists.size() + 1);
  std::iota(values.begin(), values.end(), 0);
  return centres_by_level(labels, min_dists, values, any, work);
}

void spread_nearest(const cv::Mat& core, cv::Mat& labels, const WorkControl& work) {
  const int rows = labels.rows, cols = labels.cols;
  // The distances found so far, without OpenCV's border: the two pixels next
  // to the picture's edge look at their neighbours one by one.
  BigVector<uint32_t> buf(static_cast<size_t>(rows) * cols);
  const auto nearest_at = [&](int y, int x, const Step(&steps)[8], uint32_t t0, int& chosen) {
    uint32_t* t = buf.data() + static_cast<size_t>(y) * cols + x;
    if (y >= BORDER && y + BORDER < rows && x >= BORDER && x + BORDER < cols) {
      return nearest_step(t, cols, steps, t0, chosen);
    }
    chosen = -1;
    for (int i = 0; i < 8; ++i) {
      const int ny = y + steps[i].dy, nx = x + steps[i].dx;
      if (ny < 0 || ny >= rows || nx < 0 || nx >= cols) continue;
      const uint32_t v = t[steps[i].dy * cols + steps[i].dx] + steps[i].cost;
      if (t0 > v) {
        t0 = v;
        chosen = i;
      }
    }
    return t0;
  };
  // Both passes on two threads, each lane of columns as the one-thread sweep
  // does it.
  const auto forward_row = [&](int /*lane*/, int y, int x0, int x1) {
    uint32_t* t = buf.data() + static_cast<size_t>(y) * cols;
    const uint8_t* c = core.ptr<uint8_t>(y);
    int32_t* l = labels.ptr<int32_t>(y);
    for (int x = x0; x < x1; ++x) {
      if (c[x]) {
        t[x] = 0;
        continue;
      }
      int chosen;
      t[x] = nearest_at(y, x, FORWARD, INIT_DIST, chosen);
      // A step is only chosen from a pixel inside the picture already reached.
      l[x] = chosen < 0 ? -1 : labels.ptr<int32_t>(y + FORWARD[chosen].dy)[x + FORWARD[chosen].dx];
    }
  };
  if (!two_lane_sweep(rows, cols, BORDER, true, forward_row, work)) throw Cancelled(CANCELLED);
  const auto backward_row = [&](int /*lane*/, int y, int x0, int x1) {
    uint32_t* t = buf.data() + static_cast<size_t>(y) * cols;
    int32_t* l = labels.ptr<int32_t>(y);
    for (int x = x1 - 1; x >= x0; --x) {
      if (t[x] <= HV_DIST) continue;
      int chosen;
      t[x] = nearest_at(y, x, BACKWARD, t[x], chosen);
      if (chosen >= 0) {
        l[x] = labels.ptr<int32_t>(y + BACKWARD[chosen].dy)[x + BACKWARD[chosen].dx];
      }
    }
  };
  if (!two_lane_sweep(rows, cols, BORDER, false, backward_row, work)) throw Cancelled(CANCELLED);
}

}  // namespace tessaro::colorize_internal
