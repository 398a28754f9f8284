// ZoneToneWorker: re-tones the Zones picture of one colour result on its own
// thread. The boundary mask is kept in the result, so a new tone is one pass
// over it; on a big photo that pass still takes a good part of a second, too
// long for the GUI thread while the zone-tone slider moves.
#pragma once

#include <QImage>
#include <QThread>
#include <memory>

#include "tessaro/gui/workers/color_worker.h"

namespace tessaro {

class ZoneToneWorker : public QThread {
  Q_OBJECT

 public:
  // outcome: the result whose boundary_mask is toned (kept alive by the
  // worker); grey: the tone, as toned_zones_image takes it.
  ZoneToneWorker(std::shared_ptr<const ColorOutcome> outcome, int grey, QObject* parent = nullptr);

  const std::shared_ptr<const ColorOutcome>& outcome() const { return outcome_; }
  int grey() const { return grey_; }

 signals:
  // The picture toned at grey() (RGB32, null for an empty mask).
  void toned(const QImage& picture);

 protected:
  void run() override;

 private:
  const std::shared_ptr<const ColorOutcome> outcome_;
  const int grey_;
};

}  // namespace tessaro
