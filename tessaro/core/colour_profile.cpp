// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/colour_profile.h"

#include <cmath>
#include <cstdlib>
#include <opencv2/core/utility.hpp>

#include <lcms2.h>

namespace tessaro {

namespace {

struct Profile {
  cmsHPROFILE h;
  ~Profile() {
    if (h) cmsCloseProfile(h);
  }
};

struct Transform {
  cmsHTRANSFORM t;
  ~Transform() {
    if (t) cmsDeleteTransform(t);
  }
};

// True when the transform leaves every colour within one level of itself: a
// grid of 16 steps per channel and the whole grey ramp.
bool maps_to_itself(cmsHTRANSFORM t, int channels) {
  std::vector<uint8_t> in;
  const auto add = [&](int b, int g, int r) {
    in.insert(in.end(), {uint8_t(b), uint8_t(g), uint8_t(r)});
    if (channels == 4) in.push_back(255);
  };
  for (int b = 0; b < 256; b += 17)
    for (int g = 0; g < 256; g += 17)
      for (int r = 0; r < 256; r += 17) add(b, g, r);
  for (int v = 0; v < 256; ++v) add(v, v, v);
  std::vector<uint8_t> out(in.size());
  cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(in.size() / size_t(channels)));
  for (size_t i = 0; i < in.size(); ++i) {
    if (std::abs(int(in[i]) - int(out[i])) > 1) return false;
  }
  return true;
}

bool near(float a, float b) { return std::fabs(a - b) <= 0.001f; }

}  // namespace

bool is_srgb(const RgbPrimaries& p) {
  return p.curve == RgbPrimaries::Curve::srgb && near(p.red_x, 0.64f) && near(p.red_y, 0.33f) &&
         near(p.green_x, 0.30f) && near(p.green_y, 0.60f) && near(p.blue_x, 0.15f) &&
         near(p.blue_y, 0.06f) && near(p.white_x, 0.3127f) && near(p.white_y, 0.3290f);
}

std::vector<uint8_t> profile_for_primaries(const RgbPrimaries& p) {
  const float xy[] = {p.red_x,  p.red_y,  p.green_x, p.green_y,
                      p.blue_x, p.blue_y, p.white_x, p.white_y};
  for (int i = 0; i < 8; ++i) {
    const bool is_y = i % 2 == 1;
    if (!std::isfinite(xy[i]) || xy[i] < (is_y ? 0.001f : 0.0f) || xy[i] > 1.0f) return {};
  }
  const cmsCIExyY white{p.white_x, p.white_y, 1.0};
  const cmsCIExyYTRIPLE primaries{
      {p.red_x, p.red_y, 1.0}, {p.green_x, p.green_y, 1.0}, {p.blue_x, p.blue_y, 1.0}};
  cmsToneCurve* curve = nullptr;
  switch (p.curve) {
    case RgbPrimaries::Curve::srgb: {
      const cmsFloat64Number srgb[] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
      curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
      break;
    }
    case RgbPrimaries::Curve::gamma22:
      curve = cmsBuildGamma(nullptr, 2.2);
      break;
    case RgbPrimaries::Curve::gamma28:
      curve = cmsBuildGamma(nullptr, 2.8);
      break;
    case RgbPrimaries::Curve::linear:
      curve = cmsBuildGamma(nullptr, 1.0);
      break;
  }
  if (!curve) return {};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  Profile profile{cmsCreateRGBProfile(&white, &primaries, curves)};
  cmsFreeToneCurve(curve);
  cmsUInt32Number size = 0;
  if (!profile.h || !cmsSaveProfileToMem(profile.h, nullptr, &size) || size == 0) return {};
  std::vector<uint8_t> bytes(size);
  if (!cmsSaveProfileToMem(profile.h, bytes.data(), &size)) return {};
  bytes.resize(size);
  return bytes;
}

bool convert_to_srgb(cv::Mat& img, const std::vector<uint8_t>& icc) {
  if (icc.empty()) return true;
  const int channels = img.channels();
  if (img.depth() != CV_8U || (channels != 3 && channels != 4)) return true;
  Profile source{cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()))};
  if (!source.h) return false;
  const cmsColorSpaceSignature space = cmsGetColorSpace(source.h);
  if (space == cmsSigGrayData || space == cmsSigCmykData) return true;
  if (space != cmsSigRgbData) return false;
  Profile srgb{cmsCreate_sRGBProfile()};
  if (!srgb.h) return false;
  const cmsUInt32Number format = channels == 4 ? TYPE_BGRA_8 : TYPE_BGR_8;
  // No one-pixel cache: the rows are converted on several threads at once.
  const cmsUInt32Number flags = cmsFLAGS_NOCACHE | (channels == 4 ? cmsFLAGS_COPY_ALPHA : 0);
  Transform t{cmsCreateTransform(source.h, format, srgb.h, format, INTENT_PERCEPTUAL, flags)};
  if (!t.t) return false;
  if (maps_to_itself(t.t, channels)) return true;
  cv::Mat out(img.size(), img.type());
  cv::parallel_for_(
      cv::Range(0, img.rows),
      [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y)
          cmsDoTransform(t.t, img.ptr<uint8_t>(y), out.ptr<uint8_t>(y), cmsUInt32Number(img.cols));
      },
      std::max(1.0, double(img.rows) / 64.0));
  img = out;
  return true;
}

}  // namespace tessaro
