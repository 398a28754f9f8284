// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/percentages.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tessaro {

std::vector<int> largest_remainder_percentages(const std::vector<double>& shares) {
  // Each percentage in millionths of a point, as a whole number: the mix
  // grids' shares are whole multiples of such a millionth (1/n² of 100 for n
  // up to 1000), so the split is decided in exact arithmetic. In doubles
  // 0.9 x 0.35 is 0.31499999..., whose half point would be lost to 0.585.
  constexpr long long PER_POINT = 1'000'000;
  const int n = static_cast<int>(shares.size());
  std::vector<int> pct(n);
  std::vector<long long> frac(n);
  int sum = 0;
  for (int i = 0; i < n; ++i) {
    // A share that is not a number, or out of range, must not make the cast undefined.
    const double share = std::isfinite(shares[i]) ? std::clamp(shares[i], 0.0, 1.0) : 0.0;
    const auto raw = static_cast<long long>(std::nearbyint(share * 100.0 * PER_POINT));
    pct[i] = static_cast<int>(raw / PER_POINT);
    frac[i] = raw % PER_POINT;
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
