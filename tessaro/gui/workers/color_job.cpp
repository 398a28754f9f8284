// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/workers/color_job.h"

#include <algorithm>
#include <exception>

#include "tessaro/core/colorize/controlled.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/export/master.h"
#include "tessaro/core/export/zone_lines.h"
#include "tessaro/core/user_message.h"
#include "tessaro/gui/views/color_pictures.h"

namespace tessaro {

std::shared_ptr<const ColorOutcome> run_color_job(const cv::Mat& source, const InputKey& key,
                                                  const ColorRunParams& params,
                                                  const Palette& palette, int zone_grey,
                                                  const WorkControl& work) {
  const char* step = "extracting the tints";
  // The run has most of the bar; the pictures take the rest.
  constexpr double RUN_SHARE = 0.9;
  try {
    auto outcome = std::make_shared<ColorOutcome>();
    outcome->key = key;
    const QRect& crop = key.crop;
    // Intersection with the photo: in a 100 × 80 photo, a 30 × 30 crop at (90, 70) becomes 10 ×
    // 10. A crop wholly outside becomes empty, which selects the whole photo below.
    const cv::Rect r = cv::Rect(crop.x(), crop.y(), crop.width(), crop.height()) &
                       cv::Rect(0, 0, source.cols, source.rows);
    outcome->result =
        run_color(r.empty() ? source : source(r), params, palette, work.part(0.0, RUN_SHARE));
    work.check("cancelled");
    step = "preparing the Zones and Tints pictures";
    const WorkControl pictures = work.part(RUN_SHARE, 1.0);
    outcome->posterized = posterized_image(outcome->result.qr);
    work.check("cancelled");
    pictures.report(0.4);
    {
      // The lines of the printed guide, at the photo's scale.
      const cv::Mat& labels = outcome->result.qr.labels;
      const double print_h = outcome->result.print_height_mm;
      // At least two pixels, as the photo's pixels beside an edge.
      const double line_px =
          print_h > 0 ? std::max(2.0, ZONE_LINE_MM * labels.rows / print_h) : 2.0;
      outcome->boundary_mask = zone_line_mask(labels, labels.cols, labels.rows, line_px);
    }
    work.check("cancelled");
    pictures.report(0.7);
    outcome->zones_grey = zone_grey;
    outcome->zones = toned_zones_image(outcome->boundary_mask, zone_grey);
    work.check("cancelled");
    pictures.report(1.0);
    return outcome;
  } catch (const Cancelled&) {
    throw;
  } catch (const std::exception& e) {
    // An error that arrives after cancelling ends as Cancelled, not as a failure report.
    work.check("cancelled");
    throw ColorRunFailed(QStringLiteral("Colour run failed while %1.\n%2")
                             .arg(QString::fromUtf8(step), QString::fromStdString(user_message(e)))
                             .toStdString());
  }
}

}  // namespace tessaro
