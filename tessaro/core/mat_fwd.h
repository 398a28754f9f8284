// SPDX-License-Identifier: GPL-3.0-or-later
// OpenCV's matrix type named without its header, for headers that only
// declare functions taking or returning it: their users that never touch a
// matrix compile without OpenCV. Include <opencv2/core.hpp> to use one.
#pragma once

namespace cv {
class Mat;
}  // namespace cv
