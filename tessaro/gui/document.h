// SPDX-License-Identifier: GPL-3.0-or-later
// The photo the window works on, its crop, and the results made from them.
// Every result is tagged with the key of the input it was made from, so a
// result is only ever shown as current, or exported, with its own photo and
// crop. GUI thread only: background jobs get copies of what they read
// (cv::Mat shares its pixels, which nothing changes in place).
#pragma once

#include <QRect>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>

namespace tessaro {

struct ColorOutcome;

// Which input a result was made from.
struct InputKey {
  int photo = 0;  // the photos loaded, counted from 1 (0: none yet)
  QRect crop;     // in image pixels

  friend bool operator==(const InputKey& a, const InputKey& b) {
    return a.photo == b.photo && a.crop == b.crop;
  }
  friend bool operator!=(const InputKey& a, const InputKey& b) { return !(a == b); }
};

class Document {
 public:
  // The line-art result: the mask (CV_8UC1, 255 = ink, the crop's size), the
  // traced SVG and its preview render (RGBA, untinted; may be empty).
  struct Outlines {
    InputKey key;
    cv::Mat mask;
    std::string svg;
    cv::Mat preview_rgba;
  };

  Document();
  ~Document();

  // The photo exactly as loaded (1, 3 or 4 channels, BGR(A)); empty before.
  const cv::Mat& photo() const { return photo_; }
  bool has_photo() const { return !photo_.empty(); }
  // A new photo: the next photo key, the crop the whole photo. The results of
  // the photo before stay, with their keys, until replaced.
  void set_photo(cv::Mat img);
  // The file the photo was read from ("" before), which no save replaces.
  const std::string& photo_file() const { return photo_file_; }
  void set_photo_file(std::string path) { photo_file_ = std::move(path); }

  // The crop in whole image pixels; absent until a photo is loaded.
  const std::optional<QRect>& crop() const { return crop_; }
  void set_crop(QRect crop) { crop_ = crop; }
  // The current photo and crop (the whole photo without a crop).
  InputKey key() const;
  // The cropped photo (rows and columns of the crop; shares the pixels), or
  // absent before a photo is loaded.
  std::optional<cv::Mat> cropped() const;

  const Outlines& outlines() const { return outlines_; }
  void set_outlines(Outlines outlines) { outlines_ = std::move(outlines); }
  // There are outlines, traced from the current photo and crop.
  bool outlines_current() const;

  // The last colour result (null before the first and after tints go off).
  const std::shared_ptr<const ColorOutcome>& colour() const { return colour_; }
  void set_colour(std::shared_ptr<const ColorOutcome> colour);
  // The colour result when it was computed for the current photo and crop.
  std::shared_ptr<const ColorOutcome> current_colour() const;

 private:
  cv::Mat photo_;
  std::string photo_file_;
  int photo_serial_ = 0;
  std::optional<QRect> crop_;
  Outlines outlines_;
  std::shared_ptr<const ColorOutcome> colour_;
};

}  // namespace tessaro
