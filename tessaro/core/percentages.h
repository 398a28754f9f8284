// SPDX-License-Identifier: GPL-3.0-or-later
// Whole percentages that add up to 100, for mix recipes and dab captions.
// Pure function; any thread.
#pragma once

#include <vector>

namespace tessaro {

// Largest-remainder rule: each share × 100 truncated, then the shortfall to
// 100 handed out one point each to the largest fractional parts (equal parts
// in list order). Shares are taken to the nearest millionth of a point
// first, so the shares of a mix grid (t = 0.35, g = 0.1: exactly 31.5 / 58.5
// / 10) are split as in exact arithmetic (32 / 58 / 10). shares should sum to 1 (the legend and the
// Tints tab pass normalised shares); for other sums the shortfall is clamped to 0..n, so no entry
// ever gets more than one extra point; shares outside 0..1 (or not a number) count as the nearest
// of 0 and 1 (or 0). Empty input gives an empty list.
std::vector<int> largest_remainder_percentages(const std::vector<double>& shares);

}  // namespace tessaro
