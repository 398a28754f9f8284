#include "tessaro/core/percentages.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tessaro {

std::vector<int> largest_remainder_percentages(const std::vector<double>& shares) {
  const int n = static_cast<int>(shares.size());
  std::vector<int> pct(n);
  std::vector<double> frac(n);
  int sum = 0;
  for (int i = 0; i < n; ++i) {
    // A share that is not a number, or out of range, must not make the cast undefined.
    const double raw = std::isfinite(shares[i]) ? std::clamp(shares[i], 0.0, 1.0) * 100.0 : 0.0;
    const double whole = std::trunc(raw);
    pct[i] = static_cast<int>(whole);
    frac[i] = raw - whole;
    sum += pct[i];
  }
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return frac[a] > frac[b]; });
  const int shortfall = std::clamp(100 - sum, 0, n);
  for (int k = 0; k < shortfall; ++k) ++pct[order[k]];
  return pct;
}

}  // namespace tessaro
