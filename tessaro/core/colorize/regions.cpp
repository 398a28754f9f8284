// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colorize/regions.h"

#include "tessaro/core/colorize/controlled.h"

#include <algorithm>
#include <bitset>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "tessaro/core/colorize/chamfer.h"
#include "tessaro/core/colorize/components.h"
#include "tessaro/core/colorize/two_lanes.h"
#include "tessaro/core/errors.h"

namespace tessaro {

using colorize_internal::big_mat;
using colorize_internal::BigVector;
using colorize_internal::Components;
using colorize_internal::find_components;
using colorize_internal::IntVec;

namespace {

constexpr int32_t MAX_TINTS = 65536;
constexpr const char* CANCELLED = "colour run cancelled";
constexpr int ROWS_PER_CHECK = 64;

int tint_count(const IntVec& tints) {
  int32_t k = 0;
  for (int32_t t : tints) k = std::max(k, t + 1);
  if (k > MAX_TINTS) throw InvalidArgument("label map holds more than 65536 tints");
  return k;
}

// The order the tints are numbered in, given each one's pixel count: by
// ascending L of centers_lab (K x 3; equal L: more pixels first, then lower
// index), or by index when centers_lab has fewer rows than the tints.
std::vector<int> painting_order(const std::vector<int64_t>& counts, const cv::Mat& centers_lab) {
  const int k = static_cast<int>(counts.size());
  std::vector<int> order(static_cast<size_t>(k));
  std::iota(order.begin(), order.end(), 0);
  if (!centers_lab.empty() && centers_lab.rows >= k) {
    cv::Mat lab;
    centers_lab.convertTo(lab, CV_32F);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const float la = lab.at<float>(a, 0), lb = lab.at<float>(b, 0);
      if (la != lb) return la < lb;
      return counts[a] > counts[b];
    });
  }
  return order;
}

// Absorption of small components. The components are found once; a merge
// only ever joins the merged component to the components of its new tint
// that it touches by an edge, so later passes follow the changes with a
// union-find over the first pass's components instead of labelling again.
// Only components that start small can ever be merged (a union with a large
// one is large), so only their runs are gathered, side by side in memory; the
// ring is marked in a buffer the size of the component's window, and
// neighbours are found among the runs of the rows above and below. The work
// per component thus stays near its own pixels however many there are. The
// tints are kept per first-pass component, so a vote reads one map (the
// first-pass components) and the label map is written once, at the end.
class Merger {
 public:
  // core: when given (CV_8U, the size of labels), a component that holds no
  // non-zero pixel of it counts as small too, however large it is. Its values
  // are levels of room (the largest in a component is the component's room);
  // a component whose room is below max_need may be asked for more room
  // later (raise_needs), so its runs are kept too.
  Merger(cv::Mat& labels, int k, int min_area_px, const WorkControl& work,
         const cv::Mat* core = nullptr, uint8_t max_need = 1)
      : labels_(labels),
        k_(k),
        rows_(labels.rows),
        cols_(labels.cols),
        min_area_px_(min_area_px),
        work_(work) {
    Components c = find_components(labels, work);
    const int n = c.count();
    max_need = std::max<uint8_t>(max_need, 1);
    room_.assign(static_cast<size_t>(n), core ? 0 : max_need);
    need_.assign(static_cast<size_t>(n), 1);
    if (core) {
      for (size_t r = 0; r < c.run_comp.size(); ++r) {
        uint8_t& room = room_[c.run_comp[r]];
        if (room >= max_need) continue;
        const uint8_t* m = core->ptr<uint8_t>(c.run_y[r]);
        for (int x = c.run_x0[r]; x < c.run_x1[r]; ++x) room = std::max(room, m[x]);
      }
    }
    const auto starts_small = [&](int32_t comp) {
      return c.area[comp] < min_area_px || room_[comp] < max_need;
    };
    // Runs of the small components, grouped by component in raster order.
    seg_start_.assign(static_cast<size_t>(n) + 1, 0);
    for (size_t r = 0; r < c.run_comp.size(); ++r) {
      if (starts_small(c.run_comp[r])) ++seg_start_[c.run_comp[r] + 1];
    }
    std::partial_sum(seg_start_.begin(), seg_start_.end(), seg_start_.begin());
    runs_.resize(static_cast<size_t>(seg_start_[n]));
    {
      IntVec fill(seg_start_.begin(), seg_start_.end() - 1);
      for (size_t r = 0; r < c.run_comp.size(); ++r) {
        const int32_t comp = c.run_comp[r];
        if (starts_small(comp)) {
          runs_[fill[comp]++] = {c.run_y[r], c.run_x0[r], c.run_x1[r]};
        }
      }
    }
    IntVec().swap(c.run_y);  // not needed any more: its memory goes before the map's comes
    IntVec ids(static_cast<size_t>(n));
    std::iota(ids.begin(), ids.end(), 0);
    first_comp_ = colorize_internal::component_image(c, ids, work);
    row_start_ = std::move(c.row_start);
    run_x0_ = std::move(c.run_x0);
    run_x1_ = std::move(c.run_x1);
    run_comp_ = std::move(c.run_comp);
    parent_.resize(n);
    std::iota(parent_.begin(), parent_.end(), 0);
    now_tint_ = c.tint;
    changed_.assign(static_cast<size_t>(n), 0);
    tint_ = std::move(c.tint);
    area_ = std::move(c.area);
    left_ = std::move(c.left);
    top_ = std::move(c.top);
    right_ = std::move(c.right);
    bottom_ = std::move(c.bottom);
    first_ = std::move(c.first);
    head_.resize(n);
    std::iota(head_.begin(), head_.end(), 0);
    tail_ = head_;
    next_.assign(n, -1);
  }

  // Returns the components merged, or -1 when there was no small component.
  int pass() {
    std::vector<int32_t> small = small_in_order();
    if (small.empty()) return -1;
    struct Merge {
      int32_t comp, tint;
      size_t nb_begin, nb_end;  // its edge neighbours in neighbours_
    };
    std::vector<Merge> merges;
    neighbours_.clear();
    // The votes of a batch are taken on all threads under the tints the
    // batch starts with, then gone through in order: a vote whose ring holds
    // no component merged earlier in the batch stands, the others are taken
    // again. So every vote sees the tints it would see one after the other.
    const int lanes = std::max(1, std::min(cv::getNumThreads(), MAX_LANES));
    if (static_cast<int>(lanes_.size()) < lanes) lanes_.resize(static_cast<size_t>(lanes));
    constexpr size_t AHEAD = 12;
    // A batch gives each lane as many votes however many lanes there are, so
    // the lanes are not woken for a handful of specks each.
    const size_t batch = BATCH_PER_LANE * static_cast<size_t>(lanes);
    for (size_t b0 = 0; b0 < small.size(); b0 += batch) {
      work_.check(CANCELLED);
      const size_t b1 = std::min(small.size(), b0 + batch);
      cv::parallel_for_(cv::Range(0, lanes), [&](const cv::Range& range) {
        for (int l = range.start; l < range.end; ++l) {
          Lane& lane = lanes_[static_cast<size_t>(l)];
          lane.clear();
          const size_t i0 = b0 + (b1 - b0) * static_cast<size_t>(l) / lanes;
          const size_t i1 = b0 + (b1 - b0) * static_cast<size_t>(l + 1) / lanes;
          for (size_t i = i0; i < std::min(i1, i0 + 2 * AHEAD); ++i) prefetch_window(small[i]);
          for (size_t i = i0; i < std::min(i1, i0 + AHEAD); ++i) prefetch_ring(small[i]);
          for (size_t i = i0; i < i1; ++i) {
            if (i + 2 * AHEAD < i1) prefetch_window(small[i + 2 * AHEAD]);
            if (i + AHEAD < i1) prefetch_ring(small[i + AHEAD]);
            // A component with a large window is left to the pass in order,
            // so the lanes hold no more memory than one vote does.
            const int32_t c = small[i];
            if (window_of(c).pixels() > BIG_WINDOW) {
              lane.votes.push_back(NOT_TAKEN);
            } else {
              const size_t nb0 = lane.neighbours.size(), ring0 = lane.ring.size();
              lane.votes.push_back(vote(c, lane.scratch, lane.neighbours, &lane.ring));
              // Each component once, sorted, here rather than in the pass in order.
              sort_unique(lane.neighbours, nb0);
              sort_unique(lane.ring, ring0);
            }
            lane.ends.push_back({lane.neighbours.size(), lane.ring.size()});
          }
        }
      });
      for (int l = 0; l < lanes; ++l) {
        const Lane& lane = lanes_[static_cast<size_t>(l)];
        const size_t i0 = b0 + (b1 - b0) * static_cast<size_t>(l) / lanes;
        for (size_t j = 0; j < lane.votes.size(); ++j) {
          const int32_t c = small[i0 + j];
          const size_t nb0 = j > 0 ? lane.ends[j - 1].first : 0, nb1 = lane.ends[j].first;
          const size_t ring0 = j > 0 ? lane.ends[j - 1].second : 0, ring1 = lane.ends[j].second;
          const size_t nb_begin = neighbours_.size();
          int32_t best = lane.votes[j];
          bool stands = best != NOT_TAKEN;
          for (size_t r = ring0; r < ring1 && stands; ++r) {
            const int32_t s = lane.ring[r];
            stands = !in_batch_filter_.test(filter_bit(s)) || !(changed_[s] & IN_BATCH);
          }
          if (stands) {
            if (best >= 0) {
              neighbours_.insert(neighbours_.end(), lane.neighbours.begin() + nb0,
                                 lane.neighbours.begin() + nb1);
            }
          } else {
            best = vote(c, lanes_[0].scratch, neighbours_, nullptr);
            // Each neighbour once: a border meets the same few components many times.
            sort_unique(neighbours_, nb_begin);
          }
          if (best < 0) {
            neighbours_.resize(nb_begin);
            continue;
          }
          for (int32_t s = head_[c];; s = next_[s]) {
            now_tint_[s] = best;
            changed_[s] = CHANGED | IN_BATCH;
            in_batch_filter_.set(filter_bit(s));
            batch_merged_.push_back(s);
            if (s == tail_[c]) break;
          }
          merges.push_back({c, best, nb_begin, neighbours_.size()});
        }
      }
      for (int32_t s : batch_merged_) {
        changed_[s] = CHANGED;
        in_batch_filter_.reset(filter_bit(s));
      }
      batch_merged_.clear();
    }
    // A merged component joins the components of its new tint that it
    // touches by an edge, tints being those at the end of the pass.
    // Every first-pass component's tint (now_tint_) is its root's, and
    // unions join only components of one tint, so the neighbours of other
    // tints are set aside on all threads first and the unions in order see
    // only those they join.
    colorize_internal::parallel_rows(static_cast<int>(merges.size()), work_,
                                     [&](const cv::Range& range) {
                                       for (int j = range.start; j < range.end; ++j) {
                                         Merge& m = merges[static_cast<size_t>(j)];
                                         tint_[m.comp] = m.tint;
                                         size_t kept = m.nb_begin;
                                         for (size_t i = m.nb_begin; i < m.nb_end; ++i) {
                                           if (now_tint_[neighbours_[i]] == m.tint)
                                             neighbours_[kept++] = neighbours_[i];
                                         }
                                         m.nb_end = kept;
                                       }
                                     });
    constexpr size_t NB_AHEAD = 16;
    for (const Merge& m : merges) {
      for (size_t i = m.nb_begin; i < m.nb_end; ++i) {
        // The neighbours lie scattered over the tables: fetched ahead.
        if (i + NB_AHEAD < neighbours_.size()) prefetch(&parent_[neighbours_[i + NB_AHEAD]]);
        unite(m.comp, neighbours_[i]);
      }
    }
    return static_cast<int>(merges.size());
  }

  // The small components, smallest first; equal counts by tint, then in
  // OpenCV's numbering order (first pixel in raster order). A root is the
  // lowest first-pass component of its set, whose first pixel comes first, so
  // that order is the roots' own: a counting sort by count and tint over the
  // roots in ascending order gives it, unless the counts run too high.
  std::vector<int32_t> small_in_order() const {
    const auto is_small = [&](int32_t c) {
      return parent_[c] == c && (area_[c] < min_area_px_ || room_[c] < need_[c]);
    };
    const int32_t n = static_cast<int32_t>(parent_.size());
    size_t count = 0;
    int64_t max_area = 0;
    for (int32_t c = 0; c < n; ++c) {
      if (is_small(c)) {
        ++count;
        max_area = std::max<int64_t>(max_area, area_[c]);
      }
    }
    std::vector<int32_t> small(count);
    const int64_t keys = (max_area + 1) * k_;
    if (k_ <= 0 || keys > std::max<int64_t>(int64_t{1} << 16, static_cast<int64_t>(count))) {
      small.clear();
      for (int32_t c = 0; c < n; ++c) {
        if (is_small(c)) small.push_back(c);
      }
      std::sort(small.begin(), small.end(), [&](int32_t a, int32_t b) {
        if (area_[a] != area_[b]) return area_[a] < area_[b];
        if (tint_[a] != tint_[b]) return tint_[a] < tint_[b];
        return first_[a] < first_[b];
      });
      return small;
    }
    const auto key = [&](int32_t c) {
      return static_cast<size_t>(static_cast<int64_t>(area_[c]) * k_ + tint_[c]);
    };
    std::vector<size_t> start(static_cast<size_t>(keys) + 1, 0);
    for (int32_t c = 0; c < n; ++c) {
      if (is_small(c)) ++start[key(c) + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    for (int32_t c = 0; c < n; ++c) {
      if (is_small(c)) small[start[key(c)]++] = c;
    }
    return small;
  }

  // The components left, in the component map's order: by tint, then by
  // first pixel.
  std::vector<int32_t> sorted_roots() const {
    std::vector<int32_t> roots;
    for (int32_t c = 0; c < static_cast<int32_t>(parent_.size()); ++c) {
      if (parent_[c] == c) roots.push_back(c);
    }
    std::sort(roots.begin(), roots.end(), [&](int32_t a, int32_t b) {
      if (tint_[a] != tint_[b]) return tint_[a] < tint_[b];
      return first_[a] < first_[b];
    });
    return roots;
  }

  // Numbers the components as region_centroids will number the absorbed map
  // (min_area_px and centers_lab as there), leaving out those without room
  // for their number: a number of d digits needs room need_by_digits[d - 1]
  // (the last entry for longer numbers). Raises the need of each left out to
  // its number's, so the next passes absorb it. Returns how many it raised.
  int raise_needs(const std::vector<uint8_t>& need_by_digits, const cv::Mat& centers_lab) {
    const std::vector<int32_t> roots = sorted_roots();
    int32_t k = 0;
    for (int32_t c : roots) k = std::max(k, tint_[c] + 1);
    std::vector<int64_t> counts(static_cast<size_t>(k), 0);
    std::vector<std::vector<int32_t>> kept(static_cast<size_t>(k));
    for (int32_t c : roots) {
      counts[tint_[c]] += area_[c];
      if (area_[c] >= min_area_px_) kept[tint_[c]].push_back(c);
    }
    const std::vector<int> order = painting_order(counts, centers_lab);
    // In painting order, each region takes the next number if it has room
    // for it; one without gives up its number to the next (its absorption
    // moves the numbers after it down).
    int numbered = 0, raised = 0;
    for (int t : order) {
      std::vector<int32_t>& list = kept[t];
      std::stable_sort(list.begin(), list.end(),
                       [&](int32_t a, int32_t b) { return area_[a] > area_[b]; });
      for (int32_t c : list) {
        size_t digits = 1;
        for (int v = numbered + 1; v >= 10; v /= 10) ++digits;
        const uint8_t need = need_by_digits[std::min(digits, need_by_digits.size()) - 1];
        if (room_[c] >= need) {
          ++numbered;
        } else if (need_[c] < need) {
          need_[c] = need;
          ++raised;
        }
      }
    }
    return raised;
  }

  // Component ids 1..C by tint, then by first pixel in raster order, written
  // over the first-pass component map (the merger is done with then); the
  // merged pixels of labels take their new tints.
  cv::Mat component_map() {
    const std::vector<int32_t> roots = sorted_roots();
    IntVec id(parent_.size(), 0);
    for (size_t i = 0; i < roots.size(); ++i) id[roots[i]] = static_cast<int32_t>(i) + 1;
    for (int32_t c = 0; c < static_cast<int32_t>(id.size()); ++c) id[c] = id[find(c)];
    cv::Mat out = std::move(first_comp_);
    cv::parallel_for_(cv::Range(0, rows_), [&](const cv::Range& range) {
      for (int y = range.start; y < range.end; ++y) {
        if (y % ROWS_PER_CHECK == 0 && work_.cancelled()) return;
        int32_t* row = out.ptr<int32_t>(y);
        int32_t* l = labels_.ptr<int32_t>(y);
        for (int32_t r = row_start_[y]; r < row_start_[y + 1]; ++r) {
          const int32_t c = run_comp_[r];
          std::fill(row + run_x0_[r], row + run_x1_[r], id[c]);
          if (changed_[c]) std::fill(l + run_x0_[r], l + run_x1_[r], now_tint_[c]);
        }
      }
    });
    work_.check(CANCELLED);
    return out;
  }

 private:
  struct Run {
    int32_t y, x0, x1;
  };

  // Calls f on the runs of the first-pass components head, next_[head], ...,
  // tail.
  template <typename F>
  void for_each_run(int32_t head, int32_t tail, F&& f) const {
    for (int32_t s = head;; s = next_[s]) {
      for (int32_t i = seg_start_[s]; i < seg_start_[s + 1]; ++i) f(runs_[i]);
      if (s == tail) break;
    }
  }

  int32_t find(int32_t a) {
    while (parent_[a] != a) {
      parent_[a] = parent_[parent_[a]];
      a = parent_[a];
    }
    return a;
  }

  // The pixels a vote on component c looks at: its box and a pixel around
  // it, within the picture; columns [x0, x1), rows [y0, y1).
  struct Window {
    int x0, y0, x1, y1;
    size_t pixels() const { return static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0); }
  };
  Window window_of(int32_t c) const {
    return {std::max(left_[c] - 1, 0), std::max(top_[c] - 1, 0), std::min(right_[c] + 2, cols_),
            std::min(bottom_[c] + 2, rows_)};
  }

  // Sorts v from begin on and keeps each value once.
  static void sort_unique(std::vector<int32_t>& v, size_t begin) {
    const auto from = v.begin() + static_cast<std::ptrdiff_t>(begin);
    std::sort(from, v.end());
    v.erase(std::unique(from, v.end()), v.end());
  }

  static void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
  }

  // The components come in order of size, scattered over the image, so the
  // pixels around the next ones are fetched into the cache ahead of time.
  void prefetch_window(int32_t c) const {
#if defined(__GNUC__) || defined(__clang__)
    const Window w = window_of(c);
    if (w.pixels() > 4096) return;
    for (int y = w.y0; y < w.y1; ++y) {
      const int32_t* fc = first_comp_.ptr<int32_t>(y);
      for (int x = w.x0; x < w.x1 + 16; x += 16) __builtin_prefetch(fc + std::min(x, w.x1 - 1));
    }
    if (area_[c] > 1) __builtin_prefetch(&seg_start_[head_[c]]);
#else
    (void)c;
#endif
  }

  // Then, a few components before its vote, its runs and, for a small
  // window, the tints of the components in it (the window's pixels have
  // arrived by then).
  void prefetch_ring(int32_t c) const {
    if (area_[c] > 1) prefetch(&runs_[static_cast<size_t>(seg_start_[head_[c]])]);
    const Window w = window_of(c);
    if (w.pixels() > 64) return;
    for (int y = w.y0; y < w.y1; ++y) {
      const int32_t* fc = first_comp_.ptr<int32_t>(y);
      for (int x = w.x0; x < w.x1; ++x) prefetch(&now_tint_[fc[x]]);
    }
  }

  // What a vote needs of its own: the component's window and the counts.
  struct Scratch {
    std::vector<uint8_t> window;
    std::vector<int32_t> votes;
  };
  // A lane's votes of a batch: each vote, and where its neighbours and ring
  // end in the lane's lists.
  struct Lane {
    Scratch scratch;
    std::vector<int32_t> votes, neighbours, ring;
    std::vector<std::pair<size_t, size_t>> ends;
    void clear() {
      votes.clear();
      neighbours.clear();
      ring.clear();
      ends.clear();
    }
  };
  static constexpr size_t BATCH_PER_LANE = 256;
  static constexpr int MAX_LANES = 8;
  static constexpr size_t BIG_WINDOW = size_t{1} << 20;
  static constexpr int32_t NOT_TAKEN = -2;
  // changed_: whether a merge changed a first-pass component's tint, and
  // whether one did so in the batch of votes being gone through.
  static constexpr uint8_t CHANGED = 1, IN_BATCH = 2;

  // The tint most frequent on the ring of component c under the current
  // tints (lowest on equal counts), or -1 when no other tint touches it.
  // Appends the first-pass components beside c by an edge to neighbours
  // and, when ring is given, those of every ring pixel (each run of repeats
  // once). Reads the merger only, so votes may be taken on several threads.
  int32_t vote(int32_t c, Scratch& scratch, std::vector<int32_t>& neighbours,
               std::vector<int32_t>* ring) const {
    if (area_[c] == 1) return vote_on_pixel(c, neighbours, ring);
    const Window w = window_of(c);
    const int wx0 = w.x0, wy0 = w.y0, wx1 = w.x1, wy1 = w.y1, ww = wx1 - wx0;
    std::vector<uint8_t>& window = scratch.window;
    std::vector<int32_t>& votes = scratch.votes;
    window.assign(w.pixels(), 0);
    constexpr uint8_t MASK = 2, RING = 1;
    for_each_run(head_[c], tail_[c], [&](const Run& r) {
      uint8_t* m = window.data() + static_cast<size_t>(r.y - wy0) * ww - wx0;
      std::fill(m + r.x0, m + r.x1, MASK);
    });
    const int32_t own = tint_[c];
    votes.assign(static_cast<size_t>(k_), 0);
    const size_t nb_begin = neighbours.size();
    const size_t ring_begin = ring ? ring->size() : 0;
    for_each_run(head_[c], tail_[c], [&](const Run& r) {
      const int x0 = std::max(r.x0 - 1, wx0), x1 = std::min(r.x1 + 1, wx1);
      for (int y = std::max(r.y - 1, wy0); y < std::min(r.y + 2, wy1); ++y) {
        uint8_t* m = window.data() + static_cast<size_t>(y - wy0) * ww - wx0;
        const int32_t* fc = first_comp_.ptr<int32_t>(y);
        for (int x = x0; x < x1; ++x) {
          if (m[x] == MASK) continue;
          // Beside, above or below this run: the pixel touches the component
          // by an edge (a pixel first met at a corner of another run may
          // touch this one by an edge, so this comes before the ring test).
          const bool edge = y == r.y || (x >= r.x0 && x < r.x1);
          if (edge && (neighbours.size() == nb_begin || neighbours.back() != fc[x])) {
            neighbours.push_back(fc[x]);
          }
          if (m[x] == RING) continue;
          m[x] = RING;
          if (ring && (ring->size() == ring_begin || ring->back() != fc[x])) ring->push_back(fc[x]);
          const int32_t t = now_tint_[fc[x]];
          if (t != own && t >= 0 && t < k_) ++votes[t];
        }
      }
    });
    if (votes.empty()) return -1;
    const auto best = std::max_element(votes.begin(), votes.end());
    return *best > 0 ? static_cast<int32_t>(best - votes.begin()) : -1;
  }

  // vote for a component of one pixel (most of them on a busy photo): its
  // ring is the pixels around it, read straight from the component map.
  int32_t vote_on_pixel(int32_t c, std::vector<int32_t>& neighbours,
                        std::vector<int32_t>* ring) const {
    const int y = static_cast<int>(first_[c] / cols_), x = static_cast<int>(first_[c] % cols_);
    const int32_t own = tint_[c];
    constexpr int MAX_STACK_TINTS = 64;
    int32_t stack_votes[MAX_STACK_TINTS] = {};
    std::vector<int32_t> heap_votes;
    int32_t* votes = stack_votes;
    if (k_ > MAX_STACK_TINTS) {
      heap_votes.assign(static_cast<size_t>(k_), 0);
      votes = heap_votes.data();
    }
    for (int yy = std::max(y - 1, 0); yy < std::min(y + 2, rows_); ++yy) {
      const int32_t* fc = first_comp_.ptr<int32_t>(yy);
      for (int xx = std::max(x - 1, 0); xx < std::min(x + 2, cols_); ++xx) {
        if (yy == y && xx == x) continue;
        const int32_t f = fc[xx];
        if (yy == y || xx == x) neighbours.push_back(f);
        if (ring) ring->push_back(f);
        const int32_t t = now_tint_[f];
        if (t != own && t >= 0 && t < k_) ++votes[t];
      }
    }
    if (k_ <= 0) return -1;
    const int32_t* best = std::max_element(votes, votes + k_);
    return *best > 0 ? static_cast<int32_t>(best - votes) : -1;
  }

  void unite(int32_t a, int32_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (b < a) std::swap(a, b);
    parent_[b] = a;
    area_[a] += area_[b];
    room_[a] = std::max(room_[a], room_[b]);
    need_[a] = 1;  // until raise_needs looks again
    first_[a] = std::min(first_[a], first_[b]);
    left_[a] = std::min(left_[a], left_[b]);
    top_[a] = std::min(top_[a], top_[b]);
    right_[a] = std::max(right_[a], right_[b]);
    bottom_[a] = std::max(bottom_[a], bottom_[b]);
    next_[tail_[a]] = head_[b];
    tail_[a] = tail_[b];
  }

  cv::Mat& labels_;  // written by component_map()
  const int k_, rows_, cols_, min_area_px_;
  const WorkControl work_;
  // All runs in raster order (row y: row_start_[y] .. row_start_[y + 1]).
  IntVec row_start_, run_x0_, run_x1_, run_comp_;
  cv::Mat first_comp_;   // first-pass component of every pixel
  BigVector<Run> runs_;  // runs of the small first-pass components, grouped
  IntVec seg_start_;     // runs_ of first-pass component c: seg_start_[c]..[c + 1]
  // Union-find over first-pass components; the fields hold for roots.
  IntVec parent_, tint_, area_, left_, top_, right_, bottom_;
  // The highest level of the core mask a component holds (all at the top
  // level without a core mask), and the level it needs: 1, or more once
  // raise_needs has found its number too long for its room.
  std::vector<uint8_t> room_, need_;
  // The tint of every first-pass component as the merges so far leave it, and
  // whether a merge changed it: labels follows only in component_map().
  IntVec now_tint_;
  std::vector<uint8_t> changed_;
  BigVector<int64_t> first_;         // raster index of the first pixel
  IntVec head_, tail_, next_;        // each root's list of first-pass components
  std::vector<int32_t> neighbours_;  // first-pass components beside merged ones
  // The first-pass components merged in the batch of votes being gone
  // through (also marked IN_BATCH in changed_).
  std::vector<int32_t> batch_merged_;
  // A bit per hash of each of them, small enough to stay in the cache: a
  // component whose bit is clear was not merged in the batch, so changed_,
  // spread over the whole picture, is read only on a hit.
  static constexpr size_t FILTER_BITS = size_t{1} << 15;
  static size_t filter_bit(int32_t s) { return static_cast<uint32_t>(s) % FILTER_BITS; }
  std::bitset<FILTER_BITS> in_batch_filter_;
  std::vector<Lane> lanes_;
};

// Fixed-point weights of OpenCV's 3 x 3 DIST_L2 chamfer (0.955 and 1.3693 in
// 16.16), so the label points equal those of cv::distanceTransform.
constexpr uint32_t HV_DIST = 62587;
constexpr uint32_t DIAG_DIST = 89738;
constexpr float DIST_SCALE = 1.0f / 65536.0f;

// For every component id 0..n-1 of cid, the first pixel in raster order of
// greatest chamfer distance to any pixel outside the component, the image
// border counting as outside: the distance transform of each component's box
// padded by one background pixel, done for all components in one two-pass
// sweep (a pixel of another component plays the part of a background pixel).
struct LabelPoint {
  cv::Point at;
  float dist = -1.0f;  // chamfer distance to the nearest pixel outside, px
};

std::vector<LabelPoint> label_points(const cv::Mat& cid, int n, const WorkControl& work) {
  const int rows = cid.rows, cols = cid.cols;
  BigVector<uint32_t> dist(static_cast<size_t>(rows) * cols);
  const auto forward_row = [&](int /*lane*/, int y, int x0, int x1) {
    const int32_t* c = cid.ptr<int32_t>(y);
    const int32_t* cu = y > 0 ? cid.ptr<int32_t>(y - 1) : nullptr;
    uint32_t* d = dist.data() + static_cast<size_t>(y) * cols;
    const uint32_t* du = y > 0 ? d - cols : nullptr;
    for (int x = x0; x < x1; ++x) {
      const int32_t me = c[x];
      uint32_t t = (x > 0 && c[x - 1] == me) ? d[x - 1] + HV_DIST : HV_DIST;
      if (cu) {
        t = std::min(t, cu[x] == me ? du[x] + HV_DIST : HV_DIST);
        t = std::min(t, (x > 0 && cu[x - 1] == me) ? du[x - 1] + DIAG_DIST : DIAG_DIST);
        t = std::min(t, (x + 1 < cols && cu[x + 1] == me) ? du[x + 1] + DIAG_DIST : DIAG_DIST);
      } else {
        t = std::min(t, HV_DIST);  // the padding row above
      }
      d[x] = t;
    }
  };
  if (!colorize_internal::two_lane_sweep(rows, cols, 1, true, forward_row, work)) {
    throw Cancelled(CANCELLED);
  }
  // Each lane keeps its own best points, joined below.
  std::vector<LabelPoint> best[2] = {std::vector<LabelPoint>(static_cast<size_t>(n)),
                                     std::vector<LabelPoint>()};
  if (cv::getNumThreads() >= 2 && !work.one_thread) best[1].resize(static_cast<size_t>(n));
  const auto backward_row = [&](int lane, int y, int x0, int x1) {
    LabelPoint* lane_best = best[lane].data();
    const int32_t* c = cid.ptr<int32_t>(y);
    const int32_t* cb = y + 1 < rows ? cid.ptr<int32_t>(y + 1) : nullptr;
    uint32_t* d = dist.data() + static_cast<size_t>(y) * cols;
    const uint32_t* db = cb ? d + cols : nullptr;
    for (int x = x1 - 1; x >= x0; --x) {
      const int32_t me = c[x];
      uint32_t t = d[x];
      t = std::min(t, (x + 1 < cols && c[x + 1] == me) ? d[x + 1] + HV_DIST : HV_DIST);
      if (cb) {
        t = std::min(t, cb[x] == me ? db[x] + HV_DIST : HV_DIST);
        t = std::min(t, (x > 0 && cb[x - 1] == me) ? db[x - 1] + DIAG_DIST : DIAG_DIST);
        t = std::min(t, (x + 1 < cols && cb[x + 1] == me) ? db[x + 1] + DIAG_DIST : DIAG_DIST);
      } else {
        t = std::min(t, HV_DIST);  // the padding row below
      }
      d[x] = t;
      // The first maximum in raster order: a lane does not sweep its pixels
      // in strict reverse raster order (the head of a block comes first).
      const float v = static_cast<float>(t) * DIST_SCALE;
      LabelPoint& b = lane_best[me];
      if (v > b.dist || (v == b.dist && (y < b.at.y || (y == b.at.y && x < b.at.x)))) {
        b = {cv::Point(x, y), v};
      }
    }
  };
  if (!colorize_internal::two_lane_sweep(rows, cols, 1, false, backward_row, work)) {
    throw Cancelled(CANCELLED);
  }
  if (!best[1].empty()) {
    // The greater distance; of equal ones, the first in raster order.
    for (int c = 0; c < n; ++c) {
      const LabelPoint& a = best[0][c];
      const LabelPoint& b = best[1][c];
      if (b.dist > a.dist ||
          (b.dist == a.dist && (b.at.y < a.at.y || (b.at.y == a.at.y && b.at.x < a.at.x)))) {
        best[0][c] = b;
      }
    }
  }
  return std::move(best[0]);
}

// Numbers the components of cid, whose ids 0..n-1 follow OpenCV's order within
// each tint; ids without pixels are skipped.
std::vector<Region> number_regions(const cv::Mat& cid, const IntVec& tint, const IntVec& area,
                                   int min_area_px, const cv::Mat& centers_lab,
                                   const WorkControl& work = {}) {
  const int n = static_cast<int>(tint.size());
  const int k = tint_count(tint);
  std::vector<int64_t> counts(static_cast<size_t>(k), 0);
  std::vector<std::vector<int32_t>> kept(static_cast<size_t>(k));
  for (int c = 0; c < n; ++c) {
    if (area[c] == 0) continue;
    counts[tint[c]] += area[c];
    if (area[c] >= min_area_px) kept[tint[c]].push_back(c);
  }
  const std::vector<int> order = painting_order(counts, centers_lab);
  const std::vector<LabelPoint> points = label_points(cid, n, work);
  std::vector<Region> out;
  for (int t : order) {
    std::vector<int32_t>& list = kept[t];
    std::stable_sort(list.begin(), list.end(),
                     [&](int32_t a, int32_t b) { return area[a] > area[b]; });
    for (int32_t c : list) {
      Region r;
      r.region_id = static_cast<int>(out.size()) + 1;
      r.cluster = t;
      r.centroid_xy = points[c].at;
      // The region's edge lies half a pixel short of the nearest pixel outside.
      r.clearance_px = std::max(0.5f, points[c].dist - 0.5f);
      r.area_px = area[c];
      out.push_back(r);
    }
  }
  return out;
}

}  // namespace

cv::Mat label_components(const cv::Mat& labels) {
  const Components comps = find_components(labels);
  const int k = tint_count(comps.tint);
  std::vector<int32_t> next(static_cast<size_t>(k) + 1, 0);
  for (int32_t t : comps.tint) ++next[t + 1];
  std::partial_sum(next.begin(), next.end(), next.begin());
  IntVec ids(static_cast<size_t>(comps.count()));
  for (int c = 0; c < comps.count(); ++c) ids[c] = ++next[comps.tint[c]];
  return colorize_internal::component_image(comps, ids);
}

MergeResult merge_small_regions(const QuantizeResult& qr, int min_area_px, int max_iters) {
  return merge_small_regions(qr, min_area_px, max_iters, WorkControl{});
}

MergeResult merge_small_regions(const QuantizeResult& qr, int min_area_px, int max_iters,
                                const WorkControl& work) {
  cv::Mat labels = big_mat(qr.labels.rows, qr.labels.cols, qr.labels.type());
  for (int y = 0; y < labels.rows; y += ROWS_PER_CHECK) {
    work.check(CANCELLED);
    const cv::Range rows(y, std::min(y + ROWS_PER_CHECK, labels.rows));
    qr.labels.rowRange(rows).copyTo(labels.rowRange(rows));
  }
  return colorize_internal::merge_small_in_place(std::move(labels), qr.centers_rgb.rows,
                                                 min_area_px, max_iters, work);
}

MergeResult colorize_internal::merge_small_in_place(cv::Mat labels, int n_tints, int min_area_px,
                                                    int max_iters, const WorkControl& work) {
  MergeResult res;
  res.labels = std::move(labels);
  if (min_area_px <= 1 || res.labels.empty()) {
    res.comp_map = label_components(res.labels);
    return res;
  }
  // Labelling the first components, then the passes (the first does most of
  // the merging), then the final component map.
  Merger merger(res.labels, n_tints, min_area_px, work);
  work.check("colour run cancelled");
  work.report(0.3);
  for (int pass = 0; pass < max_iters; ++pass) {
    const int merged = merger.pass();
    work.check("colour run cancelled");
    work.report(0.3 + 0.5 * (pass + 1) / max_iters);
    if (merged < 0) break;
    res.merged_per_pass.push_back(merged);
    if (merged == 0) break;
  }
  work.report(0.8);
  res.comp_map = merger.component_map();
  work.check("colour run cancelled");
  work.report(1.0);
  return res;
}

MergeResult absorb_narrow_parts(const cv::Mat& labels, int n_tints, double min_diameter_px,
                                int min_area_px) {
  return absorb_narrow_parts(labels, n_tints, min_diameter_px, min_area_px, WorkControl{});
}

MergeResult absorb_narrow_parts(const cv::Mat& labels, int n_tints, double min_diameter_px,
                                int min_area_px, const WorkControl& work) {
  if (labels.type() != CV_32SC1) {
    throw InvalidArgument("label map must be a non-negative CV_32S image");
  }
  cv::Mat copy = big_mat(labels.rows, labels.cols, CV_32S);
  labels.copyTo(copy);
  return colorize_internal::absorb_narrow_in_place(std::move(copy), n_tints, min_diameter_px,
                                                   min_area_px, work);
}

MergeResult colorize_internal::absorb_narrow_in_place(cv::Mat labels, int n_tints,
                                                      double min_diameter_px, int min_area_px,
                                                      const WorkControl& work,
                                                      const NumberRoom* room) {
  if (labels.type() != CV_32SC1) {
    throw InvalidArgument("label map must be a non-negative CV_32S image");
  }
  MergeResult res;
  res.labels = std::move(labels);
  const double radius = min_diameter_px / 2.0;
  if (!(radius > 0.5) || res.labels.empty()) {
    res.comp_map = label_components(res.labels);
    return res;
  }
  // Distance of every pixel to the nearest pixel with another tint beside it
  // (or on the picture's edge): the region's edge lies half a pixel beyond
  // that pixel's centre. Core pixels are the centres of discs of the given
  // diameter that lie wholly in their region.
  // With room for the numbers, the core's levels are the distinct radii a
  // region may have to hold, smallest (the brush's) first.
  std::vector<double> radii{radius};
  std::vector<uint8_t> need_by_digits;
  if (room) {
    for (double r : room->radius_px) radii.push_back(std::max(r, radius));
    std::sort(radii.begin(), radii.end());
    radii.erase(std::unique(radii.begin(), radii.end()), radii.end());
    if (radii.size() > 255) throw InvalidArgument("too many sizes of number");
    for (double r : room->radius_px) {
      const auto at = std::lower_bound(radii.begin(), radii.end(), std::max(r, radius));
      need_by_digits.push_back(static_cast<uint8_t>(at - radii.begin() + 1));
    }
  }
  std::vector<float> min_dists;
  for (double r : radii) min_dists.push_back(static_cast<float>(r - 0.5));
  bool any_core = false;
  const cv::Mat core = colorize_internal::disc_levels(res.labels, min_dists, &any_core, work);
  if (!any_core) {
    // Nothing in the picture is wide enough: it stays as it is.
    res.comp_map = label_components(res.labels);
    return res;
  }
  work.report(0.3);
  // Every pixel takes the tint of the nearest core pixel: a part of a region
  // that no such disc covers goes to the regions around it, a thin neck
  // splits a region in two, and a patch with no core at all is shared out
  // among its neighbours. Pixels within a disc keep their tint, since the
  // disc's own centre is nearer than any core of another tint.
  colorize_internal::spread_nearest(core, res.labels, work);
  work.check(CANCELLED);
  work.report(0.5);
  // The few pieces the sharing leaves without a core of their own (and any
  // below the smallest area) are absorbed, pass after pass, until none is left.
  Merger merger(res.labels, n_tints, min_area_px, work, &core, static_cast<uint8_t>(radii.size()));
  const auto absorb = [&] {
    constexpr int MAX_PASSES = 64;
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
      const int merged = merger.pass();
      work.check(CANCELLED);
      if (merged < 0) break;
      res.merged_per_pass.push_back(merged);
      if (merged == 0) break;
    }
  };
  absorb();
  // A region whose number is too long for it is absorbed in turn. That moves
  // the numbers after it, so the regions are numbered again until every
  // number has its room; each round absorbs at least one region or stops.
  while (room && merger.raise_needs(need_by_digits, room->centers_lab) > 0) absorb();
  work.report(0.8);
  res.comp_map = merger.component_map();
  work.report(1.0);
  return res;
}

std::vector<Region> region_centroids(const cv::Mat& comp_map, const cv::Mat& labels,
                                     int min_area_px, const cv::Mat& centers_lab) {
  return region_centroids(comp_map, labels, min_area_px, centers_lab, WorkControl{});
}

std::vector<Region> region_centroids(const cv::Mat& /*comp_map*/, const cv::Mat& labels,
                                     int min_area_px, const cv::Mat& centers_lab,
                                     const WorkControl& work) {
  if (labels.empty()) return {};
  const Components comps = find_components(labels, work);
  IntVec ids(static_cast<size_t>(comps.count()));
  std::iota(ids.begin(), ids.end(), 0);
  return number_regions(colorize_internal::component_image(comps, ids, work), comps.tint,
                        comps.area, min_area_px, centers_lab, work);
}

namespace colorize_internal {

std::vector<Region> regions_of_component_map(const cv::Mat& comp_map, const cv::Mat& labels,
                                             int min_area_px, const cv::Mat& centers_lab,
                                             const WorkControl& work) {
  if (labels.empty()) return {};
  double max_id = 0.0;
  cv::minMaxLoc(comp_map, nullptr, &max_id);
  // Ids are 1..n; entry 0 stays empty and gets no region.
  const int n = static_cast<int>(max_id) + 1;
  IntVec tint(static_cast<size_t>(n), 0), area(static_cast<size_t>(n), 0);
  // Stripes of rows on all cores, each with counts of its own.
  const int stripes = std::max(1, std::min(cv::getNumThreads(), comp_map.rows / 64));
  std::vector<IntVec> areas(static_cast<size_t>(stripes) - 1), tints(areas.size());
  cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
    for (int s = range.start; s < range.end; ++s) {
      IntVec& own = s == 0 ? area : areas[s - 1];
      IntVec& own_tint = s == 0 ? tint : tints[s - 1];
      if (s > 0) {
        own.assign(static_cast<size_t>(n), 0);
        own_tint.assign(static_cast<size_t>(n), 0);
      }
      const int y0 = static_cast<int>(static_cast<int64_t>(comp_map.rows) * s / stripes);
      const int y1 = static_cast<int>(static_cast<int64_t>(comp_map.rows) * (s + 1) / stripes);
      for (int y = y0; y < y1; ++y) {
        if (y % ROWS_PER_CHECK == 0 && work.cancelled()) return;
        const int32_t* c = comp_map.ptr<int32_t>(y);
        const int32_t* l = labels.ptr<int32_t>(y);
        for (int x = 0; x < comp_map.cols; ++x) {
          own_tint[c[x]] = l[x];
          ++own[c[x]];
        }
      }
    }
  });
  work.check(CANCELLED);
  for (size_t s = 0; s < areas.size(); ++s) {
    for (int c = 0; c < n; ++c) {
      if (areas[s][c] == 0) continue;
      area[c] += areas[s][c];
      tint[c] = tints[s][c];
    }
  }
  const cv::Mat& cid = comp_map;
  return number_regions(cid, tint, area, min_area_px, centers_lab, work);
}

}  // namespace colorize_internal

}  // namespace tessaro
