// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colorize/quantize.h"

#include "tessaro/core/colorize/controlled.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>

#include "tessaro/core/colorize/big_alloc.h"
#include "tessaro/core/errors.h"

namespace tessaro {

namespace {

// Unbiased draw in [0, bound) from the raw 64-bit stream; std distributions
// differ between standard libraries, this does not.
uint64_t draw_below(std::mt19937_64& gen, uint64_t bound) {
  const uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  uint64_t v;
  do {
    v = gen();
  } while (v >= limit);
  return v % bound;
}

// Restores OpenCV's per-thread generator when the call ends, so quantize
// neither depends on nor disturbs what other code drew from it.
class FixedOpenCvRng {
 public:
  explicit FixedOpenCvRng(uint64_t state) : saved_(cv::theRNG().state) {
    cv::theRNG().state = state;
  }
  ~FixedOpenCvRng() { cv::theRNG().state = saved_; }
  FixedOpenCvRng(const FixedOpenCvRng&) = delete;
  FixedOpenCvRng& operator=(const FixedOpenCvRng&) = delete;

 private:
  uint64_t saved_;
};

// Labels rows y0..y1 of an 8-bit Lab image with the nearest centre (squared
// distance in float; the lowest index wins on equal distances). Works on
// blocks of pixels centre by centre so that the compiler can vectorise it.
void assign_rows(const cv::Mat& lab8, const cv::Mat& centers, cv::Mat& labels, int y0, int y1) {
  constexpr int BLOCK = 256;
  const int k = centers.rows;
  float l[BLOCK], a[BLOCK], b[BLOCK], best_d[BLOCK];
  int32_t best[BLOCK];
  for (int y = y0; y < y1; ++y) {
    const uint8_t* src = lab8.ptr<uint8_t>(y);
    int32_t* dst = labels.ptr<int32_t>(y);
    for (int x0 = 0; x0 < lab8.cols; x0 += BLOCK) {
      const int n = std::min(BLOCK, lab8.cols - x0);
      for (int i = 0; i < n; ++i) {
        l[i] = src[3 * (x0 + i)];
        a[i] = src[3 * (x0 + i) + 1];
        b[i] = src[3 * (x0 + i) + 2];
      }
      for (int c = 0; c < k; ++c) {
        const float* ctr = centers.ptr<float>(c);
        const float c0 = ctr[0], c1 = ctr[1], c2 = ctr[2];
        for (int i = 0; i < n; ++i) {
          const float d0 = l[i] - c0, d1 = a[i] - c1, d2 = b[i] - c2;
          const float d = d0 * d0 + d1 * d1 + d2 * d2;
          const bool closer = c == 0 || d < best_d[i];
          best_d[i] = closer ? d : best_d[i];
          best[i] = closer ? c : best[i];
        }
      }
      std::copy(best, best + n, dst + x0);
    }
  }
}

}  // namespace

cv::Mat to_bgr(const cv::Mat& img) {
  if (img.channels() == 1) {
    cv::Mat out;
    cv::cvtColor(img, out, cv::COLOR_GRAY2BGR);
    return out;
  }
  if (img.channels() == 4) {
    cv::Mat out(img.size(), CV_8UC3);
    for (int y = 0; y < img.rows; ++y) {
      const uint8_t* src = img.ptr<uint8_t>(y);
      uint8_t* dst = out.ptr<uint8_t>(y);
      for (int x = 0; x < img.cols; ++x) {
        const float alpha = static_cast<float>(src[4 * x + 3]) / 255.0f;
        const float paper = 255.0f * (1.0f - alpha);
        for (int ch = 0; ch < 3; ++ch) {
          const float v = static_cast<float>(src[4 * x + ch]) * alpha + paper;
          dst[3 * x + ch] = static_cast<uint8_t>(v);
        }
      }
    }
    return out;
  }
  return img;
}

std::vector<int64_t> sample_pixel_indices(int64_t n, int sample_max, uint64_t seed) {
  std::vector<int64_t> out;
  if (n <= sample_max) {
    out.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) out[static_cast<size_t>(i)] = i;
    return out;
  }
  std::mt19937_64 gen(seed);
  std::vector<bool> taken(static_cast<size_t>(n), false);
  out.reserve(static_cast<size_t>(sample_max));
  while (static_cast<int>(out.size()) < sample_max) {
    const auto i = static_cast<int64_t>(draw_below(gen, static_cast<uint64_t>(n)));
    if (taken[static_cast<size_t>(i)]) continue;
    taken[static_cast<size_t>(i)] = true;
    out.push_back(i);
  }
  return out;
}

std::vector<float> label_coverage(const cv::Mat& labels, int k) {
  std::vector<int64_t> counts(static_cast<size_t>(k), 0);
  std::mutex counts_mutex;
  // Stripes of rows on all cores, each counting apart.
  cv::parallel_for_(cv::Range(0, labels.rows), [&](const cv::Range& range) {
    std::vector<int64_t> own(static_cast<size_t>(k), 0);
    for (int y = range.start; y < range.end; ++y) {
      const int32_t* row = labels.ptr<int32_t>(y);
      for (int x = 0; x < labels.cols; ++x) {
        if (row[x] >= 0 && row[x] < k) ++own[static_cast<size_t>(row[x])];
      }
    }
    const std::lock_guard<std::mutex> lock(counts_mutex);
    for (int i = 0; i < k; ++i) counts[static_cast<size_t>(i)] += own[static_cast<size_t>(i)];
  });
  const float total = static_cast<float>(labels.total());
  std::vector<float> out(static_cast<size_t>(k), 0.0f);
  if (labels.total() == 0) return out;
  for (int i = 0; i < k; ++i) out[static_cast<size_t>(i)] = static_cast<float>(counts[i]) / total;
  return out;
}

QuantizeResult quantize(const cv::Mat& img, int n_colors, int sample_max, int attempts,
                        uint64_t seed) {
  return quantize(img, n_colors, sample_max, attempts, seed, WorkControl{});
}

QuantizeResult quantize(const cv::Mat& img, int n_colors, int sample_max, int attempts,
                        uint64_t seed, const WorkControl& work) {
  if (n_colors < 2) throw InvalidArgument("n_colors must be \u2265 2");
  const cv::Mat centers =
      kmeans_centers(img, n_colors, sample_max, attempts, seed, work.part(0.0, 0.1));
  return label_with_centers(img, centers, work.part(0.1, 1.0));
}

namespace {

void check_image(const cv::Mat& img) {
  const int ch = img.channels();
  if (img.depth() != CV_8U || (ch != 1 && ch != 3 && ch != 4) || img.dims != 2) {
    throw InvalidArgument("image must have 8-bit samples with 1, 3 or 4 channels");
  }
}

}  // namespace

cv::Mat kmeans_centers(const cv::Mat& img, int n_colors, int sample_max, int attempts,
                       uint64_t seed, const WorkControl& work) {
  if (n_colors < 1) throw InvalidArgument("n_colors must be \u2265 1");
  check_image(img);
  // Normalising and converting to Lab work pixel by pixel, so the sample is
  // gathered first and the whole image is converted band by band later,
  // without a whole-image Lab copy.
  const int64_t n = static_cast<int64_t>(img.rows) * img.cols;
  const std::vector<int64_t> idx = sample_pixel_indices(n, sample_max, seed);
  cv::Mat picked(static_cast<int>(idx.size()), 1, img.type());
  const size_t px_size = img.elemSize();
  for (size_t r = 0; r < idx.size(); ++r) {
    const uint8_t* src = img.ptr<uint8_t>(static_cast<int>(idx[r] / img.cols)) +
                         static_cast<size_t>(idx[r] % img.cols) * px_size;
    std::copy(src, src + px_size, picked.ptr<uint8_t>(static_cast<int>(r)));
  }
  cv::Mat picked_lab, sample;
  cv::cvtColor(to_bgr(picked), picked_lab, cv::COLOR_BGR2Lab);
  picked_lab.reshape(1, static_cast<int>(idx.size())).convertTo(sample, CV_32F);

  cv::Mat centers;
  // One attempt per call, so the flag is looked at between attempts. The
  // attempts draw their seeds one after the other from the same generator
  // and the first of equal compactness wins, as in one call of all of them.
  FixedOpenCvRng fixed(0x7E55A20C0105ULL ^ seed);
  const int n_attempts = std::max(attempts, 1);
  double best = 0.0;
  for (int a = 0; a < n_attempts; ++a) {
    work.check("colour run cancelled");
    cv::Mat sample_labels, attempt_centers;
    const double compactness =
        cv::kmeans(sample, n_colors, sample_labels,
                   cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::MAX_ITER, 30, 0.5), 1,
                   cv::KMEANS_PP_CENTERS, attempt_centers);
    if (a == 0 || compactness < best) {
      best = compactness;
      centers = attempt_centers;
    }
    work.report(static_cast<double>(a + 1) / n_attempts);
  }
  centers.convertTo(centers, CV_32F);
  work.check("colour run cancelled");
  return centers;
}

QuantizeResult label_with_centers(const cv::Mat& img, const cv::Mat& centers_lab,
                                  const WorkControl& work) {
  check_image(img);
  const int n_colors = centers_lab.rows;
  cv::Mat centers;
  centers_lab.convertTo(centers, CV_32F);
  QuantizeResult qr;
  qr.labels = colorize_internal::big_mat(img.rows, img.cols, CV_32S);
  std::atomic<int> rows_done{0};
  cv::parallel_for_(cv::Range(0, img.rows), [&](const cv::Range& range) {
    constexpr int BAND = 16;
    cv::Mat lab8;
    for (int y0 = range.start; y0 < range.end; y0 += BAND) {
      if (work.cancelled()) return;
      const int y1 = std::min(y0 + BAND, range.end);
      cv::cvtColor(to_bgr(img.rowRange(y0, y1)), lab8, cv::COLOR_BGR2Lab);
      cv::Mat out = qr.labels.rowRange(y0, y1);
      assign_rows(lab8, centers, out, 0, y1 - y0);
      const int done = rows_done.fetch_add(y1 - y0) + (y1 - y0);
      work.report(static_cast<double>(done) / img.rows);
    }
  });
  work.check("colour run cancelled");
  qr.centers_lab = centers;
  qr.centers_rgb = lab_to_rgb(centers.reshape(3, n_colors)).reshape(1, n_colors);
  qr.coverage = label_coverage(qr.labels, n_colors);
  return qr;
}

cv::Mat kmeans_centers(const cv::Mat& img, int n_colors, int sample_max, int attempts,
                       uint64_t seed) {
  return kmeans_centers(img, n_colors, sample_max, attempts, seed, WorkControl{});
}

QuantizeResult label_with_centers(const cv::Mat& img, const cv::Mat& centers_lab) {
  return label_with_centers(img, centers_lab, WorkControl{});
}

cv::Mat posterize(const QuantizeResult& qr) {
  cv::Mat out(qr.labels.size(), CV_8UC3);
  const int k = qr.centers_rgb.rows;
  for (int y = 0; y < qr.labels.rows; ++y) {
    const int32_t* src = qr.labels.ptr<int32_t>(y);
    uint8_t* dst = out.ptr<uint8_t>(y);
    for (int x = 0; x < qr.labels.cols; ++x) {
      const int l = src[x] >= 0 && src[x] < k ? src[x] : 0;
      const uint8_t* c = qr.centers_rgb.ptr<uint8_t>(l);
      dst[3 * x] = c[0];
      dst[3 * x + 1] = c[1];
      dst[3 * x + 2] = c[2];
    }
  }
  return out;
}

}  // namespace tessaro
