// ImageLoadWorker: reads and decodes one dropped photo on its own thread and
// makes its display picture, so a 17-megapixel photo never holds up the
// window. It touches no window state and reports by signals that reach the
// GUI thread queued.
#pragma once

#include <QImage>
#include <QString>
#include <QThread>
#include <opencv2/core.hpp>

#include "tessaro/gui/workers/metatypes.h"

namespace tessaro {

// The photo in the pixel layout the screen uses (QImage::Format_RGB32): alpha
// dropped, grey expanded. Making a pixmap of it on the GUI thread copies no
// pixels and converts nothing. Safe on any thread.
// img: CV_8U with 1, 3 or 4 channels, BGR(A). Throws InvalidArgument for other
// rasters.
QImage display_image(const cv::Mat& img);

class ImageLoadWorker : public QThread {
  Q_OBJECT

 public:
  explicit ImageLoadWorker(QString path, QObject* parent = nullptr);

  const QString& path() const { return path_; }

 signals:
  // image: the photo exactly as read (1, 3 or 4 channels, BGR(A)); shown: its
  // display picture (display_image); damage: the decoder's words when the
  // photo is damaged but still decoded, else "".
  void finished_ok(const QString& path, const cv::Mat& image, const QImage& shown,
                   const QString& damage);
  // The failure's message: for a file that cannot be read or decoded, the path.
  void failed(const QString& path, const QString& message);

 protected:
  void run() override;

 private:
  const QString path_;
};

}  // namespace tessaro
