// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/document.h"

#include "tessaro/gui/workers/color_job.h"

namespace tessaro {

Document::Document() = default;
Document::~Document() = default;

void Document::set_photo(cv::Mat img) {
  photo_ = std::move(img);
  ++photo_serial_;
  crop_ = QRect(0, 0, photo_.cols, photo_.rows);
}

InputKey Document::key() const {
  return {photo_serial_, crop_ ? *crop_ : QRect(0, 0, photo_.cols, photo_.rows)};
}

std::optional<cv::Mat> Document::cropped() const {
  if (photo_.empty()) return std::nullopt;
  if (!crop_) return photo_;
  const cv::Rect whole(0, 0, photo_.cols, photo_.rows);
  // Clip to the photo: with 100 columns, a crop at x 90 and 30 wide keeps 10. One wholly outside
  // gives the whole photo.
  const cv::Rect crop = cv::Rect(crop_->x(), crop_->y(), crop_->width(), crop_->height()) & whole;
  if (crop.empty()) return photo_;
  return photo_(crop);
}

bool Document::outlines_current() const {
  return has_photo() && !outlines_.svg.empty() && outlines_.key == key();
}

void Document::set_colour(std::shared_ptr<const ColorOutcome> colour) {
  colour_ = std::move(colour);
}

std::shared_ptr<const ColorOutcome> Document::current_colour() const {
  if (!colour_ || !has_photo() || colour_->key != key()) return nullptr;
  return colour_;
}

}  // namespace tessaro
