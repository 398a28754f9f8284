// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/outline_band.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "tessaro/core/render.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaro {

namespace {

// Distances along a row are held in 8 bits, squared distances in an int.
constexpr double MAX_BAND_PX = 180.0;

constexpr uint64_t ONES = 0x0101010101010101ULL;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ULL;

// Rows are looked at in blocks of this many pixels: blocks of paper, most of
// a guide, are passed over after one look, and blocks where no ink lies deep
// enough along the row to be hollowed are not hollowed.
constexpr int BLOCK = 64;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are read little-endian");

uint64_t word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

template <int CN>
bool is_ink(const uint8_t* p) {
  if constexpr (CN == 1) {
    return p[0] < INK_LEVEL;
  } else {
    return std::min({p[0], p[1], p[2]}) < INK_LEVEL;
  }
}

// A share as the warning shows it: whole percents, one decimal under 1 %.
std::string percent_text(double share) {
  const double pct = share * 100.0;
  char buf[32];
  const auto res =
      pct < 1.0
          ? std::to_chars(buf, buf + sizeof buf, pct, std::chars_format::fixed, 1)
          : std::to_chars(buf, buf + sizeof buf, std::nearbyint(pct), std::chars_format::fixed, 0);
  return std::string(buf, res.ptr) + " %";
}

// "a, b or c".
std::string one_of(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace

int band_reach_px(double band_px) {
  if (!(band_px > 0.0)) return 0;
  const double b = std::min(band_px, MAX_BAND_PX);
  return static_cast<int>(std::ceil(b + 1.0)) - 1;
}

OutlineBander::OutlineBander(double band_px)
    : band_px_(band_px > 0.0 ? std::min(band_px, MAX_BAND_PX) : 0.0),
      reach_(band_reach_px(band_px_)) {
  const int max_d2 = (reach_ + 1) * (reach_ + 1);
  keep_.resize(static_cast<size_t>(max_d2) + 1);
  deep_ = max_d2;
  for (int d2 = 0; d2 <= max_d2; ++d2) {
    const double k = std::clamp(band_px_ + 1.0 - std::sqrt(static_cast<double>(d2)), 0.0, 1.0);
    keep_[d2] = static_cast<float>(k);
    if (keep_[d2] >= 1.0f) deep_ = d2;
  }
  while ((shallow_ + 1) * (shallow_ + 1) <= deep_) ++shallow_;
  const int cap = reach_ + 1;
  for (int d = 1; d <= cap; ++d) ramp_.push_back(static_cast<uint8_t>(d));
  for (int d = cap; d >= 1; --d) ramp_.push_back(static_cast<uint8_t>(d));
}

template <int CN>
void OutlineBander::row_distances(const cv::Mat& img, int y) {
  const uint8_t* p = img.ptr<uint8_t>(y);
  const size_t slot = static_cast<size_t>(y % (2 * reach_ + 1));
  uint8_t* out = ring_.data() + slot * cols_;
  uint8_t* inked = inked_.data() + slot * blocks_;
  uint8_t* deep = deep_blocks_.data() + slot * blocks_;
  uint8_t* solid = solid_blocks_.data() + slot * blocks_;
  std::memset(deep, 0, static_cast<size_t>(blocks_));
  // Which blocks hold ink, and which are ink throughout. The distances of
  // blocks without ink are all 0: a block that held ink in the row the slot
  // had before is cleared.
  for (int b = 0; b < blocks_; ++b) {
    const int x0 = b * BLOCK, x1 = std::min(cols_, x0 + BLOCK);
    bool ink = false;
    solid[b] = 0;
    if constexpr (CN == 1) {
      if (x1 - x0 == BLOCK) {
        uint64_t all = HIGH_BITS, any = 0;
        for (int k = 0; k < BLOCK; k += 8) {
          const uint64_t w = word(p + x0 + k);
          all &= w;
          any |= w;
        }
        ink = all != HIGH_BITS;
        solid[b] = (any & HIGH_BITS) == 0;
      }
    }
    if (CN != 1 || x1 - x0 < BLOCK) {
      for (int x = x0; x < x1 && !ink; ++x) ink = is_ink<CN>(p + static_cast<size_t>(x) * CN);
    }
    if (!ink && inked[b]) std::memset(out + x0, 0, static_cast<size_t>(x1 - x0));
    inked[b] = ink;
  }
  // Runs of blocks with ink, paper (or the raster's edge) on either side.
  for (int b = 0; b < blocks_;) {
    if (!inked[b]) {
      ++b;
      continue;
    }
    int e = b + 1;
    while (e < blocks_ && inked[e]) ++e;
    stretch_distances<CN>(p, out, deep, b * BLOCK, std::min(cols_, e * BLOCK));
    b = e;
  }
}

template <int CN>
void OutlineBander::stretch_distances(const uint8_t* p, uint8_t* out, uint8_t* deep, int begin,
                                      int end) {
  const int cap = reach_ + 1;
  const int shallow = shallow_;
  // The first pixel from x on (before end) that is ink, or that is paper.
  auto next = [p, end](int x, bool ink) {
    if constexpr (CN == 1) {
      for (; x + 8 <= end; x += 8) {
        const uint64_t high = word(p + x) & HIGH_BITS;  // set on paper
        if (const uint64_t hit = ink ? high ^ HIGH_BITS : high) {
          return x + __builtin_ctzll(hit) / 8;
        }
      }
    }
    while (x < end && is_ink<CN>(p + static_cast<size_t>(x) * CN) != ink) ++x;
    return x;
  };
  // Runs of ink one after the other: the distance of a run's pixel is that
  // to its nearer end, up to the cap; paper between runs is at 0.
  for (int x = begin; x < end;) {
    const int a = next(x, true);
    std::memset(out + x, 0, static_cast<size_t>(a - x));
    if (a == end) break;
    const int b = next(a + 1, false);
    const int n = b - a;
    uint8_t* o = out + a;
    if (n >= 2 * cap) {
      std::memcpy(o, ramp_.data(), static_cast<size_t>(cap));
      std::memset(o + cap, cap, static_cast<size_t>(n - 2 * cap));
      std::memcpy(o + n - cap, ramp_.data() + cap, static_cast<size_t>(cap));
    } else {
      for (int i = 0; i < n; ++i) o[i] = static_cast<uint8_t>(std::min({i + 1, n - i, cap}));
    }
    // Pixels deeper than shallow along the row: a + shallow to b - shallow.
    if (n > 2 * shallow) {
      for (int k = (a + shallow) / BLOCK; k <= (b - shallow - 1) / BLOCK; ++k) deep[k] = 1;
    }
    x = b;
  }
}

template <int CN>
void OutlineBander::apply_cn(const cv::Mat& img, const cv::Rect& inner, cv::Mat& out) {
  const int k_rows = 2 * reach_ + 1;
  const int cap = reach_ + 1;
  const int n = inner.width;
  cols_ = img.cols;
  blocks_ = (cols_ + BLOCK - 1) / BLOCK;
  ring_.assign(static_cast<size_t>(k_rows) * cols_, 0);
  inked_.assign(static_cast<size_t>(k_rows) * blocks_, 0);
  deep_blocks_.assign(static_cast<size_t>(k_rows) * blocks_, 0);
  solid_blocks_.assign(static_cast<size_t>(k_rows) * blocks_, 0);
  run_.assign(static_cast<size_t>(n), 0);
  run_blocks_.assign(static_cast<size_t>(blocks_), 0);
  near_.resize(static_cast<size_t>(k_rows));
  // A pixel whose distance along its row is at most shallow_ keeps its ink.
  const int shallow = shallow_;
  // Runs are counted up to 2 × reach + 1 rows where that fits in a byte;
  // wider bands look at the rows around every pixel.
  const auto full = static_cast<uint8_t>(std::min(k_rows, 255));
  const bool deep_known = k_rows <= 255;
  // Eight distances at a time: whether any is above shallow (byte-wise
  // test, exact for thresholds below 128).
  const bool by_word = shallow < 128;
  const uint64_t add = ONES * static_cast<uint64_t>(by_word ? 127 - shallow : 0);
  const uint64_t all_cap = ONES * static_cast<uint64_t>(cap);
  const uint64_t full_word = ONES * full;
  // The blocks of the raster inner's columns fall in, and their part of
  // inner (inner's coordinates).
  const int first_block = inner.x / BLOCK;
  const int last_block = (inner.x + n - 1) / BLOCK;
  auto block_span = [&](int blk) {
    return std::pair{std::max(blk * BLOCK, inner.x) - inner.x,
                     std::min((blk + 1) * BLOCK, inner.x + n) - inner.x};
  };

  int next = std::max(0, inner.y - reach_);  // the next row whose distances are wanted
  for (int y = inner.y; y < inner.y + inner.height; ++y) {
    // Rows are hollowed from the top, in place when out is img(inner): each
    // row's distances are taken before it changes. run_ counts, by column,
    // the rows up to the last one taken whose pixels lie at least cap from
    // paper along them; run_blocks_ marks the blocks where it may not be 0.
    for (const int last = std::min(img.rows - 1, y + reach_); next <= last; ++next) {
      row_distances<CN>(img, next);
      const size_t slot = static_cast<size_t>(next % k_rows);
      const uint8_t* g = ring_.data() + slot * cols_ + inner.x;
      const uint8_t* deep = deep_blocks_.data() + slot * blocks_;
      uint8_t* run = run_.data();
      for (int blk = first_block; blk <= last_block; ++blk) {
        const auto [b0, b1] = block_span(blk);
        if (deep[blk]) {
          int i = b0;
#if defined(__SSE2__)
          // Sixteen columns at a time (the compiler leaves this loop scalar).
          const __m128i cap_v = _mm_set1_epi8(static_cast<char>(cap));
          const __m128i full_v = _mm_set1_epi8(static_cast<char>(full));
          const __m128i one_v = _mm_set1_epi8(1);
          for (; i + 16 <= b1; i += 16) {
            auto* r_p = reinterpret_cast<__m128i*>(run + i);
            const __m128i r = _mm_loadu_si128(r_p);
            const __m128i up = _mm_add_epi8(r, _mm_andnot_si128(_mm_cmpeq_epi8(r, full_v), one_v));
            const __m128i at_cap =
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i)), cap_v);
            _mm_storeu_si128(r_p, _mm_and_si128(up, at_cap));
          }
#endif
          for (; i < b1; ++i) {
            const uint8_t r = run[i];
            run[i] = g[i] == cap ? static_cast<uint8_t>(r + (r < full)) : 0;
          }
          run_blocks_[blk] = 1;
        } else if (run_blocks_[blk]) {
          std::memset(run + b0, 0, static_cast<size_t>(b1 - b0));
          run_blocks_[blk] = 0;
        }
      }
    }
    // Pixels with every row within reach at least cap from paper along it
    // lie farther than the band from paper and lose all ink: with rows below
    // the raster as paper, only where reach rows follow.
    const bool deep_rows = deep_known && y + reach_ < img.rows;
    const size_t own_slot = static_cast<size_t>(y % k_rows);
    const uint8_t* own = ring_.data() + own_slot * cols_ + inner.x;
    const uint8_t* own_deep = deep_blocks_.data() + own_slot * blocks_;
    const uint8_t* own_solid = solid_blocks_.data() + own_slot * blocks_;
    bool rows_known = false;
    const uint8_t* run = run_.data();
    const uint8_t* src = img.ptr<uint8_t>(y) + static_cast<size_t>(inner.x) * CN;
    uint8_t* p = out.ptr<uint8_t>(y - inner.y);
    if (p != src) std::memcpy(p, src, static_cast<size_t>(n) * CN);
    // Blocks without ink deeper than shallow along the row stay as they are.
    for (int blk = first_block; blk <= last_block; ++blk) {
      if (!own_deep[blk]) continue;
      const auto [b0, end] = block_span(blk);
      if (CN == 1 && by_word && deep_rows && own_solid[blk] && end - b0 == BLOCK) {
        // Deep inside an area of ink, as a whole block: every distance at
        // the cap, in rows that all are.
        uint64_t differ = 0;
        for (int k = 0; k < BLOCK; k += 8) {
          differ |= (word(own + b0 + k) ^ all_cap) | (word(run + b0 + k) ^ full_word);
        }
        if (differ == 0) {
          std::memset(p + b0, 255, BLOCK);
          continue;
        }
      }
      for (int i = b0; i < end;) {
        if (by_word && i + 32 <= end) {
          const uint64_t w0 = word(own + i), w1 = word(own + i + 8), w2 = word(own + i + 16),
                         w3 = word(own + i + 24);
          const uint64_t above =
              (w0 + add) | w0 | (w1 + add) | w1 | (w2 + add) | w2 | (w3 + add) | w3;
          if ((above & HIGH_BITS) == 0) {  // all shallow
            i += 32;
            continue;
          }
        }
        if (by_word && i + 8 <= end) {
          uint64_t w;
          std::memcpy(&w, own + i, 8);
          if ((((w + add) | w) & HIGH_BITS) == 0) {  // all shallow
            i += 8;
            continue;
          }
          if constexpr (CN == 1) {
            uint64_t r;
            std::memcpy(&r, run + i, 8);
            if (w == all_cap && deep_rows && r == full_word) {
              std::memset(p + i, 255, 8);
              i += 8;
              continue;
            }
          }
        }
        const int g0 = own[i];
        if (g0 > shallow) {
          int d2 = cap * cap;
          if (!(deep_rows && run[i] == full)) {
            if (!rows_known) {
              // The distances of the rows within reach, none beyond the raster.
              for (int dy = -reach_; dy <= reach_; ++dy) {
                const int yy = y + dy;
                near_[static_cast<size_t>(dy + reach_)] =
                    yy < 0 || yy >= img.rows
                        ? nullptr
                        : ring_.data() + static_cast<size_t>(yy % k_rows) * cols_ + inner.x;
              }
              rows_known = true;
            }
            // Nearer rows first: a row dy away is no nearer than dy.
            d2 = g0 * g0;
            const uint8_t* const* rows = near_.data() + reach_;
            for (int dy = 1; dy <= reach_ && dy * dy < d2; ++dy) {
              for (const uint8_t* row : {rows[-dy], rows[dy]}) {
                const int h = row ? row[i] : 0;
                d2 = std::min(d2, h * h + dy * dy);
              }
            }
          }
          if (d2 > deep_) {
            const float k = keep_[d2];
            uint8_t* q = p + static_cast<size_t>(i) * CN;
            for (int c = 0; c < std::min(CN, 3); ++c) {
              q[c] = static_cast<uint8_t>(255.0f - (255.0f - static_cast<float>(q[c])) * k);
            }
          }
        }
        ++i;
      }
    }
  }
}

void OutlineBander::apply(const cv::Mat& img, const cv::Rect& inner, cv::Mat& out) {
  CV_Assert(img.type() == CV_8UC1 || img.type() == CV_8UC4);
  CV_Assert((inner & cv::Rect(0, 0, img.cols, img.rows)) == inner);
  out.create(inner.size(), img.type());
  if (reach_ == 0) {
    if (out.data != img(inner).data) img(inner).copyTo(out);
    return;
  }
  if (inner.empty()) return;
  if (img.channels() == 1) {
    apply_cn<1>(img, inner, out);
  } else {
    apply_cn<4>(img, inner, out);
  }
}

double ink_share(const cv::Mat& img) {
  CV_Assert(img.depth() == CV_8U && (img.channels() == 1 || img.channels() >= 3));
  if (img.empty()) return 0.0;
  double paper = 0.0;  // sum of the smallest of R, G, B
  const int cn = img.channels();
  for (int y = 0; y < img.rows; ++y) {
    const uint8_t* p = img.ptr<uint8_t>(y);
    uint64_t row = 0;
    for (int x = 0; x < img.cols; ++x, p += cn) {
      row += cn == 1 ? p[0] : std::min({p[0], p[1], p[2]});
    }
    paper += static_cast<double>(row);
  }
  return 1.0 - paper / (255.0 * static_cast<double>(img.total()));
}

OutlineInk outline_ink(const std::string& svg_text, int crop_w_px, int crop_h_px,
                       double subject_w_mm, double band_mm, int max_side_px) {
  const double scale =
      std::min(1.0, static_cast<double>(max_side_px) / std::max(crop_w_px, crop_h_px));
  const int w = std::max(1, static_cast<int>(crop_w_px * scale));
  const int h = std::max(1, static_cast<int>(crop_h_px * scale));
  cv::Mat render = render_svg_to_rgba(svg_text, w, h);
  return hollow_outline_render(render, subject_w_mm > 0.0 ? band_mm * w / subject_w_mm : 0.0);
}

OutlineInk hollow_outline_render(cv::Mat& render, double band_px) {
  OutlineInk ink;
  ink.solid = ink.hollowed = ink_share(render);
  OutlineBander bander(band_px);
  if (bander.reach_px() > 0) {
    bander.apply(render);
    ink.hollowed = ink_share(render);
  }
  return ink;
}

std::string ink_warning(const OutlineInk& ink, int outline_grey, double band_mm,
                        const PipelineParams& p) {
  const bool edges = p.mode == "edges";
  const bool drawing = p.mode == "drawing";
  const double printed = ink.hollowed * (255 - std::clamp(outline_grey, 0, 255)) / 255.0;
  std::vector<std::string> advice;
  std::string share;
  if (printed > INK_SHARE_HIGH) {
    share = percent_text(printed);
    if (drawing) {
      advice.emplace_back("less detail");
    } else if (edges) {
      advice.emplace_back(p.auto_canny ? "the \"drawing\" mode" : "higher Canny thresholds");
    } else {
      advice.emplace_back("the \"edges\" mode");
    }
    advice.emplace_back("a lighter outline tone");
    if (!edges) {
      advice.emplace_back(band_mm > 0.0 ? "a narrower band for solid areas as outlines"
                                        : "solid areas as outlines");
    }
  } else if (ink.solid < INK_SHARE_LOW) {
    // Judged before hollowing: a silhouette printed as its outline is a
    // light guide, not a blank one.
    share = percent_text(ink.hollowed);
    if (drawing) {
      advice.emplace_back("more detail");
      advice.emplace_back("the \"combined\" mode");
    } else if (edges) {
      if (!p.auto_canny) advice.emplace_back("lower Canny thresholds");
      advice.emplace_back("the \"combined\" mode");
    } else {
      if (!p.auto_threshold) {
        advice.emplace_back(p.invert ? "a lower threshold" : "a higher threshold");
        advice.emplace_back("the \"auto\" threshold");
      }
      advice.emplace_back("the \"edges\" mode");
      advice.emplace_back(p.invert ? "unticking invert" : "invert");
    }
  } else {
    return {};
  }
  return share + " of the subject prints as ink: try " + one_of(advice);
}

}  // namespace tessaro
