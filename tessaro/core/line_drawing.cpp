// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/line_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace tessaro {

namespace {

// The drawing is made on the photo scaled so its longer side is this many px:
// the size of the features a line follows grows as detail falls, whatever
// the photo's own resolution, and a 20-megapixel photo costs no more than a
// 2-megapixel one.
int working_side_px(int detail) { return 400 + 200 * detail; }

// How far below paper an edge's response must reach to be drawn, in the
// stretched photo's grey (0-1): 0.03 at detail 1 (edges of about a third of
// the photo's contrast) down to 0.004 at 10, in equal ratios.
float edge_depth(int detail) {
  return 0.03f * static_cast<float>(std::pow(0.8, static_cast<double>(detail - 1)));
}

// A photo whose grey levels between its 1st and 99th percentiles span fewer
// than this has no edges worth drawing.
constexpr int MIN_CONTRAST_LEVELS = 8;
// The contrast is stretched at most as far as a span of this many levels
// goes: a pale or dim photo draws like a bright one, the grain of a blank
// sheet stays grain.
constexpr int MIN_STRETCH_LEVELS = 48;

// Scales of the difference of Gaussians across an edge and of the smoothing
// along it, in working px.
constexpr double CENTRE_SIGMA = 1.0;
constexpr double SURROUND_SIGMA = 1.6;
constexpr double TENSOR_SIGMA = 2.5;
constexpr float FLOW_SIGMA = 3.0f;
constexpr int FLOW_STEPS = 6;

// The grey levels at the lo and hi fractions of the pixels.
std::array<int, 2> percentiles(const cv::Mat& grey8, double lo, double hi) {
  std::array<int, 256> hist{};
  for (int y = 0; y < grey8.rows; ++y) {
    const uint8_t* p = grey8.ptr<uint8_t>(y);
    for (int x = 0; x < grey8.cols; ++x) ++hist[p[x]];
  }
  const double n = static_cast<double>(grey8.total());
  std::array<int, 2> out{0, 255};
  double seen = 0;
  bool lo_found = false;
  for (int v = 0; v < 256; ++v) {
    seen += hist[v];
    if (!lo_found && seen > lo * n) {
      out[0] = v;
      lo_found = true;
    }
    if (seen >= hi * n) {
      out[1] = v;
      break;
    }
  }
  return out;
}

// The edge tangent field: per pixel the unit direction along which the grey
// changes least, from the smoothed structure tensor.
void tangent_field(const cv::Mat& f, cv::Mat& tx, cv::Mat& ty) {
  cv::Mat smooth, dx, dy;
  cv::GaussianBlur(f, smooth, cv::Size(), 1.0);
  cv::Sobel(smooth, dx, CV_32F, 1, 0, 3, 0.125);
  cv::Sobel(smooth, dy, CV_32F, 0, 1, 3, 0.125);
  cv::Mat e = dx.mul(dx), g = dy.mul(dy), h = dx.mul(dy);
  for (cv::Mat* m : {&e, &g, &h}) cv::GaussianBlur(*m, *m, cv::Size(), TENSOR_SIGMA);
  tx.create(f.size(), CV_32F);
  ty.create(f.size(), CV_32F);
  cv::parallel_for_(cv::Range(0, f.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      const float* pe = e.ptr<float>(y);
      const float* pg = g.ptr<float>(y);
      const float* ph = h.ptr<float>(y);
      float* ptx = tx.ptr<float>(y);
      float* pty = ty.ptr<float>(y);
      for (int x = 0; x < f.cols; ++x) {
        // The gradient's orientation theta: cos 2theta = a / r, sin 2theta = b / r.
        const float a = pe[x] - pg[x], b = 2.0f * ph[x];
        const float r = std::sqrt(a * a + b * b);
        if (r < 1e-12f) {
          ptx[x] = 1.0f;
          pty[x] = 0.0f;
          continue;
        }
        const float c = std::sqrt(std::max(0.0f, 0.5f * (1.0f + a / r)));
        float s = std::sqrt(std::max(0.0f, 0.5f * (1.0f - a / r)));
        if (b < 0.0f) s = -s;
        ptx[x] = -s;  // perpendicular to (c, s)
        pty[x] = c;
      }
    }
  });
}

float bilinear(const cv::Mat& m, float x, float y) {
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, m.cols - 1), y1 = std::min(y0 + 1, m.rows - 1);
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  const float* r0 = m.ptr<float>(y0);
  const float* r1 = m.ptr<float>(y1);
  const float top = r0[x0] + (r0[x1] - r0[x0]) * fx;
  const float bottom = r1[x0] + (r1[x1] - r1[x0]) * fx;
  return top + (bottom - top) * fy;
}

// The response averaged along the flow: a Gaussian-weighted mean over the
// streamline of the tangent field through each pixel, followed both ways.
cv::Mat smooth_along_flow(const cv::Mat& d, const cv::Mat& tx, const cv::Mat& ty) {
  std::array<float, FLOW_STEPS + 1> w{};
  for (int k = 0; k <= FLOW_STEPS; ++k) {
    w[k] = std::exp(-static_cast<float>(k * k) / (2.0f * FLOW_SIGMA * FLOW_SIGMA));
  }
  cv::Mat out(d.size(), CV_32F);
  const float max_x = static_cast<float>(d.cols - 1), max_y = static_cast<float>(d.rows - 1);
  cv::parallel_for_(cv::Range(0, d.rows), [&](const cv::Range& r) {
    for (int y = r.start; y < r.end; ++y) {
      float* po = out.ptr<float>(y);
      for (int x = 0; x < d.cols; ++x) {
        float sum = w[0] * d.at<float>(y, x), weight = w[0];
        for (const float dir : {1.0f, -1.0f}) {
          float px = static_cast<float>(x), py = static_cast<float>(y);
          float vx = dir * tx.at<float>(y, x), vy = dir * ty.at<float>(y, x);
          for (int k = 1; k <= FLOW_STEPS; ++k) {
            px += vx;
            py += vy;
            if (px < 0.0f || py < 0.0f || px > max_x || py > max_y) break;
            sum += w[k] * bilinear(d, px, py);
            weight += w[k];
            const int ix = static_cast<int>(px + 0.5f), iy = static_cast<int>(py + 0.5f);
            float nx = tx.at<float>(iy, ix), ny = ty.at<float>(iy, ix);
            // The field has an orientation, not a sense: keep going the same way.
            if (nx * vx + ny * vy < 0.0f) {
              nx = -nx;
              ny = -ny;
            }
            vx = nx;
            vy = ny;
          }
        }
        po[x] = sum / weight;
      }
    }
  });
  return out;
}

// A line must reach this many times the response that the photo's grain
// alone gives, so the grain of a blank sheet or a clear sky is not drawn.
constexpr float NOISE_MARGIN = 4.0f;
// The standard deviation of the difference of Gaussians above over white
// noise of deviation 1: the square root of its kernel's energy,
// (1/s1^2 + 1/s2^2 - 4/(s1^2 + s2^2)) / (4 pi).
constexpr float DOG_NOISE_GAIN = 0.146f;

// The deviation of the pixel-to-pixel grain of f (Immerkaer's estimate: the
// mean magnitude of a Laplacian difference that cancels smooth shading).
float grain_of(const cv::Mat& f) {
  if (f.rows < 3 || f.cols < 3) return 0.0f;
  const cv::Mat kernel = (cv::Mat_<float>(3, 3) << 1, -2, 1, -2, 4, -2, 1, -2, 1);
  cv::Mat lap;
  cv::filter2D(f, lap, CV_32F, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
  const double mean_abs = cv::mean(cv::abs(lap))[0];
  return static_cast<float>(mean_abs * std::sqrt(CV_PI / 2.0) / 6.0);
}

constexpr int DEEP_CODE = 64;  // codes below: the line's full depth
constexpr int LINE_CODE = 96;  // codes below: half of it

// Hysteresis, as Canny's: a stretch of line half as deep as a line must be is
// drawn when it reaches the full depth somewhere, so lines do not break up
// where an edge fades for a moment; other stretches are cleared (code 128).
void keep_lines_reaching_depth(cv::Mat& codes) {
  cv::Mat weak = codes < LINE_CODE, labels;
  const int n = cv::connectedComponents(weak, labels, 8, CV_32S);
  std::vector<uint8_t> deep(static_cast<size_t>(n), 0);
  for (int y = 0; y < codes.rows; ++y) {
    const uint8_t* c = codes.ptr<uint8_t>(y);
    const int* l = labels.ptr<int>(y);
    for (int x = 0; x < codes.cols; ++x) {
      if (c[x] < DEEP_CODE) deep[static_cast<size_t>(l[x])] = 1;
    }
  }
  for (int y = 0; y < codes.rows; ++y) {
    uint8_t* c = codes.ptr<uint8_t>(y);
    const int* l = labels.ptr<int>(y);
    for (int x = 0; x < codes.cols; ++x) {
      if (c[x] < LINE_CODE && !deep[static_cast<size_t>(l[x])]) c[x] = 128;
    }
  }
}

// Of each line only its middle is drawn, one working px wide, whatever the
// width of the edge it follows: the pixels where the response is deepest
// across the flow (as Canny keeps the crest of a gradient) become code 0,
// the rest 128. Scaled up and cut below MIDDLE_CODE, a middle is about 1.25
// working px wide, and a diagonal step of it stays joined (its corner
// point is 64).
constexpr int MIDDLE_CODE = 80;

void keep_middles(cv::Mat& codes, const cv::Mat& response, const cv::Mat& tx, const cv::Mat& ty) {
  const float max_x = static_cast<float>(codes.cols - 1),
              max_y = static_cast<float>(codes.rows - 1);
  cv::parallel_for_(cv::Range(0, codes.rows), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      uint8_t* c = codes.ptr<uint8_t>(y);
      const float* r = response.ptr<float>(y);
      const float* ptx = tx.ptr<float>(y);
      const float* pty = ty.ptr<float>(y);
      for (int x = 0; x < codes.cols; ++x) {
        if (c[x] >= LINE_CODE) {
          c[x] = 128;
          continue;
        }
        // Across the flow: the normal of the tangent.
        const float nx = -pty[x], ny = ptx[x];
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        const float ahead =
            bilinear(response, std::clamp(fx + nx, 0.0f, max_x), std::clamp(fy + ny, 0.0f, max_y));
        const float behind =
            bilinear(response, std::clamp(fx - nx, 0.0f, max_x), std::clamp(fy - ny, 0.0f, max_y));
        c[x] = r[x] <= ahead && r[x] < behind ? 0 : 128;
      }
    }
  });
}

}  // namespace

cv::Mat line_drawing(const cv::Mat& grey, int detail, int blur) {
  CV_Assert(grey.type() == CV_8UC1);
  detail = std::clamp(detail, MIN_DETAIL, MAX_DETAIL);
  cv::Mat mask = cv::Mat::zeros(grey.size(), CV_8UC1);
  if (grey.empty()) return mask;

  cv::Mat work = grey;
  const int side = std::max(grey.cols, grey.rows);
  const int target = working_side_px(detail);
  if (side > target) {
    const double scale = static_cast<double>(target) / side;
    const cv::Size size(std::max(1, static_cast<int>(std::nearbyint(grey.cols * scale))),
                        std::max(1, static_cast<int>(std::nearbyint(grey.rows * scale))));
    cv::resize(grey, work, size, 0, 0, cv::INTER_AREA);
  }
  if (blur > 0) {
    cv::Mat smoothed;
    cv::bilateralFilter(work, smoothed, std::max(3, 2 * blur + 1), 50, 50);
    work = smoothed;
  }

  // Stretch the contrast: a pale or dim photo draws like a well-exposed one.
  const std::array<int, 2> range = percentiles(work, 0.01, 0.99);
  if (range[1] - range[0] < MIN_CONTRAST_LEVELS) return mask;
  cv::Mat f;
  const double gain = 1.0 / std::max(range[1] - range[0], MIN_STRETCH_LEVELS);
  work.convertTo(f, CV_32F, gain, -range[0] * gain);
  cv::min(cv::max(f, 0.0), 1.0, f);

  cv::Mat tx, ty;
  tangent_field(f, tx, ty);
  cv::Mat centre, surround;
  cv::GaussianBlur(f, centre, cv::Size(), CENTRE_SIGMA);
  cv::GaussianBlur(f, surround, cv::Size(), SURROUND_SIGMA);
  const cv::Mat response = smooth_along_flow(centre - surround, tx, ty);

  // As 8-bit codes, 128 for no response, below 64 for a line's depth and
  // below 96 for half of it, so the drawing can be scaled up to the photo's
  // size cheaply and smoothly.
  const float depth = std::max(edge_depth(detail), NOISE_MARGIN * DOG_NOISE_GAIN * grain_of(f));
  cv::Mat codes;
  response.convertTo(codes, CV_8U, 64.0 / depth, 128.0);
  keep_lines_reaching_depth(codes);
  keep_middles(codes, response, tx, ty);
  if (codes.size() != grey.size()) {
    cv::Mat full;
    cv::resize(codes, full, grey.size(), 0, 0, cv::INTER_LINEAR);
    codes = full;
  }
  cv::threshold(codes, mask, MIDDLE_CODE - 1, 255, cv::THRESH_BINARY_INV);
  return mask;
}

namespace {

// Labels the pieces of 255 in m (connectivity 4 or 8) and returns, per label,
// whether its extent is below min_px (label 0, the rest, is never).
std::vector<uint8_t> small_labels(const cv::Mat& m, int connectivity, double min_px,
                                  cv::Mat& labels) {
  cv::Mat stats, centroids;
  const int n = cv::connectedComponentsWithStats(m, labels, stats, centroids, connectivity, CV_32S);
  std::vector<uint8_t> small(static_cast<size_t>(n), 0);
  for (int i = 1; i < n; ++i) {
    const int extent =
        std::max(stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    small[static_cast<size_t>(i)] = static_cast<double>(extent) < min_px ? 1 : 0;
  }
  return small;
}

// Sets the pixels of mask whose label is small to value.
void set_small(cv::Mat& mask, const cv::Mat& labels, const std::vector<uint8_t>& small,
               uint8_t value) {
  cv::parallel_for_(cv::Range(0, mask.rows), [&](const cv::Range& r) {
    for (int y = r.start; y < r.end; ++y) {
      const int* l = labels.ptr<int>(y);
      uint8_t* p = mask.ptr<uint8_t>(y);
      for (int x = 0; x < mask.cols; ++x) {
        if (small[static_cast<size_t>(l[x])]) p[x] = value;
      }
    }
  });
}

}  // namespace

void drop_small_marks(cv::Mat& mask, double min_px) {
  CV_Assert(mask.type() == CV_8UC1);
  if (min_px <= 1.0 || mask.empty()) return;
  cv::Mat labels;
  set_small(mask, labels, small_labels(mask, 8, min_px, labels), 0);
  cv::Mat paper;
  cv::bitwise_not(mask, paper);
  set_small(mask, labels, small_labels(paper, 4, min_px, labels), 255);
}

int count_small_pieces(const cv::Mat& mask, double max_px) {
  CV_Assert(mask.type() == CV_8UC1);
  if (mask.empty()) return 0;
  cv::Mat labels;
  const std::vector<uint8_t> small = small_labels(mask, 8, max_px, labels);
  return static_cast<int>(std::count(small.begin(), small.end(), uint8_t(1)));
}

}  // namespace tessaro
