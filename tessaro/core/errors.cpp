// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/errors.h"
#include "tessaro/core/user_message.h"

#include <opencv2/core.hpp>

namespace tessaro {

std::string user_message(const std::exception& e) {
  if (const auto* cv_err = dynamic_cast<const cv::Exception*>(&e)) {
    // OpenCV's msg, which what() returns, also carries source file and line; err is the bare
    // description.
    return cv_err->err.empty() ? cv_err->msg : cv_err->err;
  }
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "out of memory";
  return e.what();
}

}  // namespace tessaro
