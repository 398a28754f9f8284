// SPDX-License-Identifier: GPL-3.0-or-later
// Where the pixels of large images live. Call from a program's main().
#pragma once

namespace tessaro {

// From now on every cv::Mat of 4 MiB and more made by OpenCV's default
// allocator takes its pixels from pages mapped for it alone, with huge pages
// asked for, and gives them back to the system when it is freed (a few
// hundred megabytes of such blocks are kept for the next image of the same
// size: platform/memory.h).
// Smaller ones, and pixels the caller owns, stay with OpenCV's allocator.
// A 16-megapixel photo then costs a few dozen page faults to fill instead of
// twelve thousand, which on a virtual machine is much of the time its steps
// take. Call once, before any thread that makes images runs; matrices made
// before keep the allocator they were made with.
void use_big_pages_for_images();

}  // namespace tessaro
