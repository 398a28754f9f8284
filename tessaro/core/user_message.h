// SPDX-License-Identifier: GPL-3.0-or-later
// What a user reads of a failure. Safe on any thread.
#pragma once

#include <exception>
#include <string>

namespace tessaro {

// The message alone: no kind, no internal type name, no source location.
// Error subclasses and other exceptions give what(); cv::Exception gives
// OpenCV's own description of the fault; std::bad_alloc "out of memory".
std::string user_message(const std::exception& e);

}  // namespace tessaro
