// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colorize/components.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <utility>

#include "tessaro/core/colorize/two_lanes.h"
#include "tessaro/core/errors.h"

namespace tessaro::colorize_internal {

namespace {

int32_t find_root(IntVec& parent, int32_t a) {
  while (parent[a] != a) {
    parent[a] = parent[parent[a]];
    a = parent[a];
  }
  return a;
}

constexpr const char* CANCELLED = "colour run cancelled";
constexpr int ROWS_PER_CHECK = 64;

}  // namespace

Components find_components(const cv::Mat& labels, const WorkControl& work) {
  if (labels.type() != CV_32S || labels.dims != 2) {
    throw InvalidArgument("label map must be a non-negative CV_32S image");
  }
  Components c;
  c.rows = labels.rows;
  c.cols = labels.cols;
  const int rows = labels.rows, cols = labels.cols;

  // Runs per row, counted and then written on all cores, into arrays sized once.
  IntVec row_start(static_cast<size_t>(rows) + 1, 0);
  std::atomic<bool> negative{false};
  parallel_rows(rows, work, [&](const cv::Range& range) {
    for (int y = range.start; y < range.end; ++y) {
      if (y % ROWS_PER_CHECK == 0 && work.cancelled()) return;
      const int32_t* row = labels.ptr<int32_t>(y);
      int32_t n = cols > 0 ? 1 : 0;
      bool neg = cols > 0 && row[0] < 0;
      for (int x = 1; x < cols; ++x) {
        n += row[x] != row[x - 1];
        neg |= row[x] < 0;
      }
      row_start[y + 1] = n;
      if (neg) negative = true;
    }
  });
  work.check(CANCELLED);
  if (negative) throw InvalidArgument("label map must be a non-negative CV_32S image");
  std::partial_sum(row_start.begin(), row_start.end(), row_start.begin());
  c.row_start = row_start;
  const size_t n_runs = static_cast<size_t>(row_start[rows]);
  c.run_y.resize(n_runs);
  c.run_x0.resize(n_runs);
  c.run_x1.resize(n_runs);
  IntVec run_tint(n_runs);
  parallel_rows(rows, work, [&](const cv::Range& range) {
    for (int y = range.start; y < range.end; ++y) {
      if (y % ROWS_PER_CHECK == 0 && work.cancelled()) return;
      const int32_t* row = labels.ptr<int32_t>(y);
      int32_t r = row_start[y];
      for (int x = 0; x < cols;) {
        int e = x + 1;
        while (e < cols && row[e] == row[x]) ++e;
        c.run_y[r] = y;
        c.run_x0[r] = x;
        c.run_x1[r] = e;
        run_tint[r] = row[x];
        ++r;
        x = e;
      }
    }
  });

  work.check(CANCELLED);

  // Join every run to the overlapping runs of equal tint in the row above.
  // A union keeps the lower root, so every component ends with its first run
  // as root whatever the order of the unions: the two halves of the rows are
  // joined on two cores (each touches only its own runs), then the row
  // between them.
  IntVec parent(n_runs);
  std::iota(parent.begin(), parent.end(), 0);
  const auto join_rows = [&](int y_begin, int y_end) {
    for (int y = y_begin; y < y_end; ++y) {
      if (y % ROWS_PER_CHECK == 0 && work.cancelled()) return;
      int a = row_start[y - 1];
      const int prev_end = row_start[y], end = row_start[y + 1];
      for (int b = row_start[y]; b < end && a < prev_end;) {
        if (c.run_x1[a] <= c.run_x0[b]) {
          ++a;
          continue;
        }
        if (c.run_x1[b] <= c.run_x0[a]) {
          ++b;
          continue;
        }
        if (run_tint[a] == run_tint[b]) {
          const int32_t ra = find_root(parent, a), rb = find_root(parent, b);
          if (ra < rb)
            parent[rb] = ra;
          else if (rb < ra)
            parent[ra] = rb;
        }
        if (c.run_x1[a] < c.run_x1[b])
          ++a;
        else
          ++b;
      }
    }
  };
  const int seam = rows / 2;
  if (rows >= 256 && cv::getNumThreads() >= 2 && !work.one_thread) {
    cv::parallel_for_(cv::Range(0, 2), [&](const cv::Range& range) {
      for (int half = range.start; half < range.end; ++half) {
        if (half == 0)
          join_rows(1, seam);
        else
          join_rows(seam + 1, rows);
      }
    });
    join_rows(seam, seam + 1);
  } else {
    join_rows(1, rows);
  }

  // Roots come before the runs they hold, so one pass in order flattens the trees.
  work.check(CANCELLED);
  size_t n_comps = 0;
  for (size_t r = 0; r < n_runs; ++r) {
    if (parent[r] == static_cast<int32_t>(r))
      ++n_comps;
    else
      parent[r] = parent[parent[r]];
  }
  // Each run's component replaces its parent in place (the parents still to
  // be read lie after it; its root's entry, before it, is a component by then).
  c.tint.reserve(n_comps);
  c.area.reserve(n_comps);
  c.left.reserve(n_comps);
  c.right.reserve(n_comps);
  c.top.reserve(n_comps);
  c.bottom.reserve(n_comps);
  c.first.reserve(n_comps);
  for (size_t r = 0; r < n_runs; ++r) {
    if (r % (size_t{1} << 18) == 0) work.check(CANCELLED);
    const int32_t root = parent[r];
    if (root == static_cast<int32_t>(r)) {
      parent[r] = static_cast<int32_t>(c.tint.size());
      c.tint.push_back(run_tint[r]);
      c.area.push_back(0);
      c.left.push_back(c.run_x0[r]);
      c.right.push_back(c.run_x1[r] - 1);
      c.top.push_back(c.run_y[r]);
      c.bottom.push_back(c.run_y[r]);
      c.first.push_back(static_cast<int64_t>(c.run_y[r]) * cols + c.run_x0[r]);
    } else {
      parent[r] = parent[root];
    }
    const int32_t id = parent[r];
    c.area[id] += c.run_x1[r] - c.run_x0[r];
    c.left[id] = std::min(c.left[id], c.run_x0[r]);
    c.right[id] = std::max(c.right[id], c.run_x1[r] - 1);
    c.bottom[id] = c.run_y[r];
  }
  c.run_comp = std::move(parent);
  return c;
}

cv::Mat component_image(const Components& comps, const IntVec& ids, const WorkControl& work) {
  cv::Mat out = big_mat(comps.rows, comps.cols, CV_32S);
  parallel_rows(comps.rows, work, [&](const cv::Range& range) {
    for (int y0 = range.start; y0 < range.end; y0 += ROWS_PER_CHECK) {
      if (work.cancelled()) return;
      const int y1 = std::min(y0 + ROWS_PER_CHECK, range.end);
      for (int y = y0; y < y1; ++y) {
        int32_t* row = out.ptr<int32_t>(y);
        for (int32_t r = comps.row_start[y]; r < comps.row_start[y + 1]; ++r) {
          std::fill(row + comps.run_x0[r], row + comps.run_x1[r], ids[comps.run_comp[r]]);
        }
      }
    }
  });
  work.check(CANCELLED);
  return out;
}

}  // namespace tessaro::colorize_internal
