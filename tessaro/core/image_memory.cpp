// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/image_memory.h"

#include <opencv2/core.hpp>

#include "tessaro/core/colorize/big_alloc.h"

namespace tessaro {

void use_big_pages_for_images() {
  cv::Mat::setDefaultAllocator(colorize_internal::big_mat_allocator());
}

}  // namespace tessaro
