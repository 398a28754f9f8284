// SPDX-License-Identifier: GPL-3.0-or-later
// The line-art workspace: wires "2. Outline extraction" to the document,
// runs the line-art runs (350 ms debounce while auto-reprocess is on, one
// at a time, the latest inputs next) on a stage runner of its own, and shows
// the outlines as the sheets print them (solid areas hollowed, in the
// outline tone, with the reference grid) in the Vector and A4 grid tabs,
// with the ink warning on the status line. GUI thread only.
#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

#include "tessaro/core/outline_ink.h"
#include "tessaro/core/pipeline_params.h"

class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QWidget;

namespace tessaro {

class Dialogs;
class Document;
class GridOverlayView;
class OutlineGroup;
class PanelingGroup;
class StageRunner;
class ZoomView;
struct InputKey;
struct LineArt;

// Line-art debounce and the longer side of the outline preview.
inline constexpr int LINE_ART_DEBOUNCE_MS = 350;
// A run that reports no progress for this long is said to be stuck.
inline constexpr int LINE_ART_STALL_MS = 60000;
inline constexpr int PREVIEW_MAX_SIDE_PX = 1600;

class LineArtPresenter : public QObject {
  Q_OBJECT

 public:
  struct Views {
    OutlineGroup& group;
    ZoomView& vector;         // the Vector tab's picture
    GridOverlayView& grid;    // the A4 grid tab, whose base is the same picture
    QSlider& outline_grey;    // the Vector tab's tone
    PanelingGroup& paneling;  // the subject's size and the reference grid
    QLabel& status;
    QPushButton& stop;  // shown while a run goes on; stops it
  };

  // Every reference must outlive the presenter; dialog_parent parents the
  // messages it shows.
  LineArtPresenter(Views views, Document& doc, Dialogs& dialogs, QWidget* dialog_parent);

  // A run now (or as soon as the one going on ends), when a photo is open.
  void run();
  // A run after the debounce, when auto-reprocess is on and a photo is open.
  void schedule();
  // Stops the run going on and waits for it; nothing more is shown.
  void shut_down();
  // Shows the outlines again, in the tone, band and grid now set; keep_view:
  // the same outlines, so the views keep their zoom.
  void render_preview(bool keep_view);
  // The status line's warning when the ink of the outlines shown earns one,
  // else "Ready." (replacing only "Ready." or an earlier warning unless
  // after_trace).
  void show_ink_warning(bool after_trace);

  StageRunner* runner() const { return runner_; }
  QTimer* debounce_timer() const { return debounce_; }
  // Fires when a run has reported no progress for LINE_ART_STALL_MS.
  QTimer* stall_timer() const { return stall_; }
  // "Stop": ends the run going on (potrace with it) and drops the next.
  void stop();
  // Shares of the subject the outlines shown cover with ink (outline_ink),
  // and the warning they earn (ink_warning), empty when none.
  const OutlineInk& ink_shown() const { return ink_shown_; }
  const QString& ink_warning_shown() const { return ink_warning_shown_; }
  const QPixmap& preview_px() const { return preview_px_; }

 signals:
  // A line-art run was started.
  void started();
  // New outlines are in the document.
  void outlines_changed();
  // A run ended (shown or not).
  void ended();

 private:
  void on_done(const LineArt& result, const InputKey& key, const PipelineParams& params);
  void on_fail(const QString& report);
  // The band of solid areas in px of a preview raster w px wide.
  double band_px(int preview_w_px) const;

  Views v_;
  Document& doc_;
  Dialogs& dialogs_;
  QWidget* const dialog_parent_;
  StageRunner* runner_;
  QTimer* debounce_;
  QTimer* stall_;
  QPixmap preview_px_;
  double shown_band_px_ = 0.0;     // the band of the outlines shown, preview px
  double traced_height_mm_ = 0.0;  // the printed height the last run was asked for
  OutlineInk ink_shown_;
  QString ink_warning_shown_;
};

}  // namespace tessaro
