// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/zone_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/core/utility.hpp>

#include "tessaro/core/errors.h"

namespace tessaro {

namespace {

// Edges between pixels, at the points of the pixel lattice ((W + 1) x (H + 1)
// corners): the low four bits say which of the four lattice edges leaving a
// corner separate two tints, the high four how many did before the chains
// were taken apart.
constexpr uint8_t UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8;
// Passes of the [1 2 1] / 4 smoothing: a staircase of one pixel steps is
// straight after one, and eight leave no trace of steps of a few pixels while
// rounding corners by about two photo pixels.
constexpr int SMOOTHING_PASSES = 8;
// Midpoints a chain's end on the picture's edge is fitted to: a few steps of
// any staircase.
constexpr size_t END_FIT_POINTS = 16;

struct Pt {
  float x, y;
};

class Tracer {
 public:
  explicit Tracer(const cv::Mat& labels) : w_(labels.cols), h_(labels.rows) {
    const int lw = w_ + 1;
    corner_.resize(static_cast<size_t>(lw) * (h_ + 1));
    // Each row of corners from the rows of pixels above and below it, on all
    // cores.
    cv::parallel_for_(cv::Range(0, h_ + 1), [&](const cv::Range& range) {
      for (int y = range.start; y < range.end; ++y) {
        const int32_t* above = y > 0 ? labels.ptr<int32_t>(y - 1) : nullptr;
        const int32_t* below = y < h_ ? labels.ptr<int32_t>(y) : nullptr;
        uint8_t* c = corner_.data() + idx(0, y);
        for (int x = 0; x <= w_; ++x) {
          const bool inner = x > 0 && x < w_;
          uint8_t bits = 0;
          if (above && inner && above[x - 1] != above[x]) bits |= UP;
          if (below && inner && below[x - 1] != below[x]) bits |= DOWN;
          if (above && below) {
            if (x < w_ && above[x] != below[x]) bits |= RIGHT;
            if (x > 0 && above[x - 1] != below[x - 1]) bits |= LEFT;
          }
          c[x] = static_cast<uint8_t>(bits | degree(bits) << 4);
        }
      }
    });
  }

  // Calls f(points, closed, fixed_start, fixed_end) for every chain of edges:
  // from a junction or the picture's edge to the next, then the loops.
  template <typename F>
  void chains(F&& f) {
    std::vector<Pt> pts;
    const int lw = w_ + 1;
    for (int pass = 0; pass < 2; ++pass) {
      for (int y = 0; y <= h_; ++y) {
        for (int x = 0; x < lw; ++x) {
          uint8_t& c = corner_[idx(x, y)];
          if ((c & 15) == 0) continue;
          const int deg = c >> 4;
          if (pass == 0 && deg == 2) continue;  // loops after the open chains
          while (corner_[idx(x, y)] & 15) {
            pts.clear();
            pts.push_back({static_cast<float>(x), static_cast<float>(y)});
            int cx = x, cy = y;
            for (;;) {
              uint8_t& here = corner_[idx(cx, cy)];
              const uint8_t bit = static_cast<uint8_t>(here & -here & 15);
              if (!bit) break;
              here &= static_cast<uint8_t>(~bit);
              int nx = cx, ny = cy;
              uint8_t back = 0;
              if (bit == UP) --ny, back = DOWN;
              if (bit == DOWN) ++ny, back = UP;
              if (bit == LEFT) --nx, back = RIGHT;
              if (bit == RIGHT) ++nx, back = LEFT;
              corner_[idx(nx, ny)] &= static_cast<uint8_t>(~back);
              pts.push_back({static_cast<float>(nx), static_cast<float>(ny)});
              cx = nx, cy = ny;
              if ((corner_[idx(cx, cy)] >> 4) != 2) break;  // a junction or the edge
              if (cx == x && cy == y) break;                // round a loop
            }
            const bool closed = pass == 1;
            f(pts, closed);
          }
        }
      }
    }
  }

  int width() const { return w_; }
  int height() const { return h_; }
  // A chain end that may slide along the picture's edge: 1 across (x fixed),
  // 2 down (y fixed), 0 fixed.
  int slide(const Pt& p) const {
    const bool on_x = p.x == 0 || p.x == w_, on_y = p.y == 0 || p.y == h_;
    const uint8_t c = corner_[idx(static_cast<int>(p.x), static_cast<int>(p.y))];
    if ((c >> 4) != 1 || (on_x && on_y)) return 0;
    return on_x ? 1 : (on_y ? 2 : 0);
  }

 private:
  static int degree(uint8_t c) {
    return (c & 1) + ((c >> 1) & 1) + ((c >> 2) & 1) + ((c >> 3) & 1);
  }
  size_t idx(int x, int y) const { return static_cast<size_t>(y) * (w_ + 1) + x; }

  int w_, h_;
  std::vector<uint8_t> corner_;
};

// The chain through the midpoints of its edges (a staircase of single steps
// becomes a straight line), keeping the ends of an open chain, then smoothed.
std::vector<Pt> smooth_chain(const Pt* pts, size_t n, bool closed, int slide_start, int slide_end) {
  std::vector<Pt> v;
  if (!closed) v.push_back(pts[0]);
  for (size_t i = 0; i + 1 < n; ++i) {
    v.push_back({(pts[i].x + pts[i + 1].x) / 2, (pts[i].y + pts[i + 1].y) / 2});
  }
  if (!closed) v.push_back(pts[n - 1]);
  const size_t m = v.size();
  if (m < 3) return v;
  // An end on the picture's edge goes where the chain's course near it,
  // the straight line fitted to its first midpoints, meets the edge (within
  // 1.5 pixels of the lattice point): two points alone follow the staircase's
  // last step, which for any slope but 45° points off the line.
  const auto end_on_edge = [&](bool first) {
    Pt e = v[first ? 0 : m - 1];
    const int slide = first ? slide_start : slide_end;
    if (slide == 0) return e;
    const size_t k = std::min<size_t>(END_FIT_POINTS, m - 1);
    double cx = 0, cy = 0;
    for (size_t i = 1; i <= k; ++i) {
      const Pt& q = v[first ? i : m - 1 - i];
      cx += q.x;
      cy += q.y;
    }
    cx /= k;
    cy /= k;
    double sxx = 0, sxy = 0, syy = 0;
    for (size_t i = 1; i <= k; ++i) {
      const Pt& q = v[first ? i : m - 1 - i];
      sxx += (q.x - cx) * (q.x - cx);
      sxy += (q.x - cx) * (q.y - cy);
      syy += (q.y - cy) * (q.y - cy);
    }
    // The principal direction of the points.
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    const double dx = std::cos(angle), dy = std::sin(angle);
    const Pt& lattice = first ? pts[0] : pts[n - 1];
    if (slide == 1 && std::fabs(dx) > 1e-3) {
      e.y = static_cast<float>(
          std::clamp(cy + (e.x - cx) * dy / dx, lattice.y - 1.5, lattice.y + 1.5));
    }
    if (slide == 2 && std::fabs(dy) > 1e-3) {
      e.x = static_cast<float>(
          std::clamp(cx + (e.y - cy) * dx / dy, lattice.x - 1.5, lattice.x + 1.5));
    }
    return e;
  };
  std::vector<Pt> next = v;
  if (!closed) {
    next[0] = v[0] = end_on_edge(true);
    next[m - 1] = v[m - 1] = end_on_edge(false);
  }
  for (int pass = 0; pass < SMOOTHING_PASSES; ++pass) {
    const size_t lo = closed ? 0 : 1, hi = closed ? m : m - 1;
    for (size_t i = lo; i < hi; ++i) {
      const Pt& a = v[(i + m - 1) % m];
      const Pt& b = v[(i + 1) % m];
      next[i] = {(a.x + 2 * v[i].x + b.x) / 4, (a.y + 2 * v[i].y + b.y) / 4};
    }
    std::swap(v, next);
  }
  if (closed) v.push_back(v.front());
  return v;
}

}  // namespace

ZoneLines::ZoneLines(const cv::Mat& labels, int out_w, int out_h, double line_px)
    : half_(std::max(0.5, line_px / 2.0)), out_h_(out_h) {
  if (labels.empty() || labels.type() != CV_32SC1) {
    throw InvalidArgument("label map must be a non-empty CV_32S map");
  }
  if (out_w < 1 || out_h < 1) throw InvalidArgument("dimensions must be >= 1");
  const float fx = static_cast<float>(out_w) / labels.cols;
  const float fy = static_cast<float>(out_h) / labels.rows;
  // The chains are followed on one thread, then smoothed, banded and sorted
  // on all of them; the segments come out in the chains' order whatever the
  // threads.
  struct Chain {
    size_t begin, end;  // its points in points
    bool closed;
    int slide_start, slide_end;
  };
  std::vector<Pt> points;
  std::vector<Chain> chains;
  {
    Tracer tracer(labels);
    tracer.chains([&](const std::vector<Pt>& pts, bool closed) {
      const int s0 = closed ? 0 : tracer.slide(pts.front());
      const int s1 = closed ? 0 : tracer.slide(pts.back());
      chains.push_back({points.size(), points.size() + pts.size(), closed, s0, s1});
      points.insert(points.end(), pts.begin(), pts.end());
    });
  }
  constexpr size_t CHAINS_PER_PART = 4096;
  const size_t n_parts = (chains.size() + CHAINS_PER_PART - 1) / CHAINS_PER_PART;
  std::vector<std::vector<Seg>> parts(n_parts);
  cv::parallel_for_(cv::Range(0, static_cast<int>(n_parts)), [&](const cv::Range& range) {
    for (int p = range.start; p < range.end; ++p) {
      const size_t c1 = std::min(chains.size(), (static_cast<size_t>(p) + 1) * CHAINS_PER_PART);
      for (size_t c = static_cast<size_t>(p) * CHAINS_PER_PART; c < c1; ++c) {
        const Chain& ch = chains[c];
        const std::vector<Pt> v = smooth_chain(points.data() + ch.begin, ch.end - ch.begin,
                                               ch.closed, ch.slide_start, ch.slide_end);
        for (size_t i = 0; i + 1 < v.size(); ++i) {
          parts[p].push_back({v[i].x * fx, v[i].y * fy, v[i + 1].x * fx, v[i + 1].y * fy});
        }
      }
    }
  });
  std::vector<Pt>().swap(points);
  size_t n_segs = 0;
  for (const std::vector<Seg>& part : parts) n_segs += part.size();
  segs_.reserve(n_segs);
  for (std::vector<Seg>& part : parts) {
    segs_.insert(segs_.end(), part.begin(), part.end());
    std::vector<Seg>().swap(part);
  }
  tiles_.resize(static_cast<size_t>((out_h_ + TILE_ROWS - 1) / TILE_ROWS));
  const double reach = half_ + 1.0;
  // Each stripe of bands gathers its own segments, in their order.
  const int n_tiles = static_cast<int>(tiles_.size());
  const int stripes = std::max(1, std::min(cv::getNumThreads(), n_tiles));
  cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
    for (int k = range.start; k < range.end; ++k) {
      const int lo = static_cast<int>(static_cast<int64_t>(n_tiles) * k / stripes);
      const int hi = static_cast<int>(static_cast<int64_t>(n_tiles) * (k + 1) / stripes);
      for (size_t s = 0; s < segs_.size(); ++s) {
        const Seg& g = segs_[s];
        const int r0 = std::max(0, static_cast<int>(std::floor(std::min(g.ay, g.by) - reach)));
        const int r1 =
            std::min(out_h_ - 1, static_cast<int>(std::ceil(std::max(g.ay, g.by) + reach)));
        if (r0 > r1) continue;
        for (int t = std::max(lo, r0 / TILE_ROWS); t <= r1 / TILE_ROWS && t < hi; ++t) {
          tiles_[t].push_back(static_cast<int>(s));
        }
      }
    }
  });
  // Each band's segments from left to right: drawn in that order they touch
  // the rows of a wide window near where the last one did, not all over it.
  // A pixel keeps the most any segment covers it, so the order changes nothing.
  cv::parallel_for_(cv::Range(0, n_tiles), [&](const cv::Range& range) {
    for (int t = range.start; t < range.end; ++t) {
      std::sort(tiles_[t].begin(), tiles_[t].end(), [this](int a, int b) {
        const float la = std::min(segs_[a].ax, segs_[a].bx);
        const float lb = std::min(segs_[b].ax, segs_[b].bx);
        return la < lb || (la == lb && a < b);
      });
    }
  });
}

void ZoneLines::draw(int x0, int y0, int w, int h, cv::Mat& cover) const {
  cover.create(h, w, CV_8U);
  cover.setTo(0);
  const double reach = half_ + 1.0;
  const int t0 = std::max(0, y0 / TILE_ROWS);
  const int t1 = std::min(static_cast<int>(tiles_.size()) - 1, (y0 + h - 1) / TILE_ROWS);
  for (int t = t0; t <= t1; ++t) {
    const int row0 = std::max(y0, t * TILE_ROWS), row1 = std::min(y0 + h, (t + 1) * TILE_ROWS);
    for (int s : tiles_[t]) {
      const Seg& g = segs_[s];
      const int xa = std::max(x0, static_cast<int>(std::floor(std::min(g.ax, g.bx) - reach)));
      const int xb = std::min(x0 + w, static_cast<int>(std::ceil(std::max(g.ax, g.bx) + reach)));
      const int ya = std::max(row0, static_cast<int>(std::floor(std::min(g.ay, g.by) - reach)));
      const int yb = std::min(row1, static_cast<int>(std::ceil(std::max(g.ay, g.by) + reach)));
      if (xa >= xb || ya >= yb) continue;
      const double dx = g.bx - g.ax, dy = g.by - g.ay;
      const double len2 = dx * dx + dy * dy;
      // A pixel farther than the line's half-width from the segment's whole
      // line is farther from the segment: |px × dy - py × dx| is that
      // distance times the length. Only pixels clearly beyond it (by a
      // margin far above rounding) are passed over on that test alone.
      const double r = half_ + 0.5;
      const double beyond = r * r * len2 * (1.0 + 1e-9);
      // Likewise a pixel clearly nearer the line than half_ - 0.5, between
      // the segment's ends, is covered whole; and one clearly beyond an end
      // by r, along the segment, is not covered at all.
      const double core = half_ > 0.5 ? (half_ - 0.5) * (half_ - 0.5) * len2 * (1.0 - 1e-9) : -1.0;
      const double past_end = r * std::sqrt(len2) * (1.0 + 1e-9);
      for (int y = ya; y < yb; ++y) {
        uint8_t* row = cover.ptr<uint8_t>(y - y0);
        const double py = y + 0.5 - g.ay;
        for (int x = xa; x < xb; ++x) {
          if (row[x - x0] == 255) continue;  // nothing covers more
          const double px = x + 0.5 - g.ax;
          const double cross = px * dy - py * dx;
          const double cross2 = cross * cross;
          if (cross2 > beyond) continue;
          const double along = px * dx + py * dy;
          if (cross2 < core && along >= 0 && along <= len2) {
            row[x - x0] = 255;
            continue;
          }
          if (along < -past_end || along > len2 + past_end) continue;
          double u = len2 > 0 ? along / len2 : 0.0;
          u = std::clamp(u, 0.0, 1.0);
          const double ex = px - u * dx, ey = py - u * dy;
          const double c = half_ + 0.5 - std::sqrt(ex * ex + ey * ey);
          if (c <= 0) continue;
          const uint8_t v = c >= 1 ? 255 : static_cast<uint8_t>(c * 255.0 + 0.5);
          uint8_t& o = row[x - x0];
          if (v > o) o = v;
        }
      }
    }
  }
}

cv::Mat zone_line_mask(const cv::Mat& labels, int out_w, int out_h, double line_px) {
  const ZoneLines lines(labels, out_w, out_h, line_px);
  cv::Mat out(out_h, out_w, CV_8U);
  constexpr int BAND = 256;
  cv::parallel_for_(cv::Range(0, (out_h + BAND - 1) / BAND), [&](const cv::Range& r) {
    cv::Mat band;
    for (int b = r.start; b < r.end; ++b) {
      const int y = b * BAND, n = std::min(BAND, out_h - y);
      lines.draw(0, y, out_w, n, band);
      band.copyTo(out.rowRange(y, y + n));
    }
  });
  return out;
}

}  // namespace tessaro
