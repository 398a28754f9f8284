#include "tessaro/core/colorize/components.h"

#include <numeric>

#include "tessaro/core/errors.h"

namespace tessaro::colorize_internal {

namespace {

int32_t find_root(std::vector<int32_t>& parent, int32_t a) {
  while (parent[a] != a) {
    parent[a] = parent[parent[a]];
    a = parent[a];
  }
  return a;
}

}  // namespace

Components find_components(const cv::Mat& labels) {
  if (labels.type() != CV_32S || labels.dims != 2) {
    throw InvalidArgument("label map must be a non-negative CV_32S image");
  }
  Components c;
  c.rows = labels.rows;
  c.cols = labels.cols;
  std::vector<int32_t> run_tint, parent;
  int prev_begin = 0, prev_end = 0;
  for (int y = 0; y < labels.rows; ++y) {
    const int32_t* row = labels.ptr<int32_t>(y);
    const int begin = static_cast<int>(c.run_y.size());
    for (int x = 0; x < labels.cols;) {
      const int32_t t = row[x];
      if (t < 0) throw InvalidArgument("label map must be a non-negative CV_32S image");
      int e = x + 1;
      while (e < labels.cols && row[e] == t) ++e;
      c.run_y.push_back(y);
      c.run_x0.push_back(x);
      c.run_x1.push_back(e);
      run_tint.push_back(t);
      parent.push_back(static_cast<int32_t>(parent.size()));
      x = e;
    }
    const int end = static_cast<int>(c.run_y.size());
    // Join runs of this row to the overlapping runs of equal tint above them.
    int a = prev_begin;
    for (int b = begin; b < end && a < prev_end;) {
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
        if (ra < rb) parent[rb] = ra;
        else if (rb < ra) parent[ra] = rb;
      }
      if (c.run_x1[a] < c.run_x1[b]) ++a;
      else ++b;
    }
    prev_begin = begin;
    prev_end = end;
  }

  const size_t n_runs = c.run_y.size();
  c.run_comp.resize(n_runs);
  for (size_t r = 0; r < n_runs; ++r) {
    const int32_t root = find_root(parent, static_cast<int32_t>(r));
    if (root == static_cast<int32_t>(r)) {
      const auto id = static_cast<int32_t>(c.tint.size());
      c.run_comp[r] = id;
      c.tint.push_back(run_tint[r]);
      c.area.push_back(0);
      c.left.push_back(c.run_x0[r]);
      c.right.push_back(c.run_x1[r] - 1);
      c.top.push_back(c.run_y[r]);
      c.bottom.push_back(c.run_y[r]);
    } else {
      c.run_comp[r] = c.run_comp[root];  // roots come first, so theirs is set
    }
    const int32_t id = c.run_comp[r];
    c.area[id] += c.run_x1[r] - c.run_x0[r];
    c.left[id] = std::min(c.left[id], c.run_x0[r]);
    c.right[id] = std::max(c.right[id], c.run_x1[r] - 1);
    c.bottom[id] = c.run_y[r];
  }

  const int n = c.count();
  c.run_start.assign(static_cast<size_t>(n) + 1, 0);
  for (size_t r = 0; r < n_runs; ++r) ++c.run_start[c.run_comp[r] + 1];
  std::partial_sum(c.run_start.begin(), c.run_start.end(), c.run_start.begin());
  c.runs.resize(n_runs);
  std::vector<int32_t> fill(c.run_start.begin(), c.run_start.end() - 1);
  for (size_t r = 0; r < n_runs; ++r) c.runs[fill[c.run_comp[r]]++] = static_cast<int32_t>(r);
  return c;
}

cv::Mat component_image(const Components& comps, const std::vector<int32_t>& ids) {
  cv::Mat out(comps.rows, comps.cols, CV_32S);
  for (size_t r = 0; r < comps.run_y.size(); ++r) {
    int32_t* row = out.ptr<int32_t>(comps.run_y[r]);
    const int32_t id = ids[comps.run_comp[r]];
    std::fill(row + comps.run_x0[r], row + comps.run_x1[r], id);
  }
  return out;
}

}  // namespace tessaro::colorize_internal
