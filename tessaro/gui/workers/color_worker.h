// ColorWorker: one colour run (tints, regions, paint matches) on its own
// thread, plus the pictures the Zones and Tints tabs show, made there too so
// the GUI thread only hands them to the views. It gets the cropped photo, the
// parameters and the palette when it is made, touches no window state, and
// reports by signals that reach the GUI thread queued.
#pragma once

#include <QImage>
#include <QMetaType>
#include <QRect>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>

#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/palette/palette.h"

namespace tessaro {

// A finished colour run and what it was computed for. Never changed after
// it is sent; the window replaces it whole.
struct ColorOutcome {
  ColorResult result;  // qr.labels is the absorbed map
  // The photo (shares its pixels, so its identity stays valid) and the crop
  // in image pixels the run used: a result is only ever paired with them.
  cv::Mat source;
  QRect crop;
  QImage posterized;      // the Tints tab's picture, RGB32
  cv::Mat boundary_mask;  // the zone lines' coverage (zone_line_mask) at the photo's size
  QImage zones;           // the Zones picture toned at zones_grey
  int zones_grey = 40;
};

class ColorWorker : public QThread {
  Q_OBJECT

 public:
  // source: the whole photo as loaded; crop: the rectangle of it to use
  // (image pixels; the part inside the photo is used, the whole photo when
  // none is), recorded as given in the outcome. zone_grey: tone of the first Zones
  // picture. Nothing is copied: the window never changes these in place.
  ColorWorker(cv::Mat source, QRect crop, ColorRunParams params, Palette palette, int zone_grey,
              QObject* parent = nullptr);

  // Asks the run to stop; it then ends with neither signal. Any thread.
  void cancel() { cancel_.store(true); }
  bool cancelled() const { return cancel_.load(); }

 signals:
  // percent: 0..100, of the run and the pictures together; rises only.
  // Sent from the worker's threads, at most once per percent.
  void progress(int percent);
  void finished_ok(std::shared_ptr<const ColorOutcome> outcome);
  // A report: what failed, then on its last line the reason as a user reads it
  // (user_message).
  void failed(const QString& report);

 protected:
  void run() override;

 private:
  const cv::Mat source_;
  const QRect crop_;
  const ColorRunParams params_;
  const Palette palette_;
  const int zone_grey_;
  std::atomic<bool> cancel_{false};
  std::mutex percent_mutex_;
  int percent_ = 0;  // the last percent sent; under percent_mutex_
};

}  // namespace tessaro

Q_DECLARE_METATYPE(std::shared_ptr<const tessaro::ColorOutcome>)
