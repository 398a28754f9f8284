#include "tessaro/core/errors.h"
#include "tessaro/core/user_message.h"

#include <opencv2/core.hpp>

namespace tessaro {

std::string describe_failure(const std::exception& e) {
  if (const auto* err = dynamic_cast<const Error*>(&e)) {
    return std::string(err->kind()) + ": " + err->what();
  }
  if (const auto* cv_err = dynamic_cast<const cv::Exception*>(&e)) {
    return "OpenCVError: " + cv_err->msg;
  }
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "MemoryError: out of memory";
  return std::string("Error: ") + e.what();
}

std::string user_message(const std::exception& e) {
  if (const auto* cv_err = dynamic_cast<const cv::Exception*>(&e)) {
    return cv_err->err.empty() ? cv_err->msg : cv_err->err;
  }
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "out of memory";
  return e.what();
}

}  // namespace tessaro
