/*
 * Redraws the zones picture in another grey on a background thread, from the finished result's
 * stored mask, and emits it once.
 */
#include "tessaro/gui/workers/zone_tone_worker.h"

#include "tessaro/gui/views/color_pictures.h"

namespace tessaro {

ZoneToneWorker::ZoneToneWorker(std::shared_ptr<const ColorOutcome> outcome, int grey,
                               QObject* parent)
    : QThread(parent), outcome_(std::move(outcome)), grey_(grey) {}

void ZoneToneWorker::run() { emit toned(toned_zones_image(outcome_->boundary_mask, grey_)); }

}  // namespace tessaro
