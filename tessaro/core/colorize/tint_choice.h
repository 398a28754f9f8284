// SPDX-License-Identifier: GPL-3.0-or-later
// Tints that keep what a painter sees. k-means gives the tints that fit the
// picture's pixels best on the whole, so a small colour that the eye goes to
// first (a red beetle on a green leaf, a purple patch on a white suit) is
// given to a big neighbour. choose_tints then looks for the worst-served
// patch that a brush can paint at the printed size and gives it a tint of its
// own, taken from where it matters least (two tints a painter can't tell apart
// are merged first), as long as that helps. Pure functions; any thread; the
// same result on any number of cores.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "tessaro/core/work_control.h"

namespace tessaro {

// CIE 1976 colour difference of two Lab colours in OpenCV's 8-bit encoding
// (L × 255/100, a + 128, b + 128): the distance once L is back in 0..100.
double cie_delta_e(const float* lab_a, const float* lab_b);

// A patch of connected pixels of like colour, all far from their tint.
struct ServedPatch {
  bool found = false;
  double delta_e = 0.0;  // CIE ΔE76 of its mean colour to the nearest tint
  cv::Vec3f lab;         // its mean colour (8-bit Lab encoding) where a brush fits
  int core_px = 0;       // pixels of the patch where the brush disc fits, in img px
  cv::Point at;          // one such pixel, in img px
};

struct TintChoiceParams {
  // Diameter of the smallest disc a brush paints, in pixels of the image: a
  // patch counts when such a disc fits wholly in it.
  double brush_px = 3.0;
  double target_delta_e = 12.0;     // every paintable patch within this of a tint
  double indistinct_delta_e = 5.0;  // tints closer than this look the same
  int n_fixed = 0;                  // the first n_fixed tints are pinned: never moved
};

// The worst-served paintable patch of img (CV_8U, 1, 3 or 4 channels) for the
// tints centers_lab (K x 3 CV_32F, 8-bit Lab encoding): of the patches of
// pixels farther than far_delta_e from their tint, joined where neighbours
// differ by less than a painter can see, the one whose mean colour lies
// farthest from every tint. found is false when no patch holds the disc.
ServedPatch worst_served_patch(const cv::Mat& img, const cv::Mat& centers_lab, double brush_px,
                               double far_delta_e = 6.0);

// The tints of k-means (K x 3 CV_32F, 8-bit Lab encoding; the first
// p.n_fixed rows pinned) with every paintable patch served: while the worst
// one lies farther than p.target_delta_e from every tint, it is given a tint
// of its own, taken from a tint a painter can't tell from another (the two
// merged) or else from the tint whose loss costs least, as long as the worst
// patch gets nearer. Returns K x 3 CV_32F; the input when nothing helps.
// Cancelled("colour run cancelled") once work's flag is set.
cv::Mat choose_tints(const cv::Mat& img, const cv::Mat& centers_lab, const TintChoiceParams& p,
                     const WorkControl& work = {});

}  // namespace tessaro
