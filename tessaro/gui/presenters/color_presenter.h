// SPDX-License-Identifier: GPL-3.0-or-later
// The colour workspace: wires "4. Tints & acrylics" to the document, runs the
// colour runs (500 ms debounce, one at a time, the latest inputs next) and
// the Zones re-toning on stage runners of their own, keeps the palette in use
// (built-ins, stored palette files, the edited palette; "Edit…", "Load
// JSON…", delete) and fills the Zones and Tints tabs and the group's status
// line. GUI thread only.
//
// The status bar's progress bar follows the colour run: 0 when a run starts,
// rising with the work the run has done, 100 when its result is shown, back
// to 0 when it fails or the tints are switched off; while bar_taken() says
// another owns the bar (an export), it is left alone.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "tessaro/core/palette/palette.h"

class QGraphicsItemGroup;
class QLabel;
class QProgressBar;
class QSlider;
class QTimer;
class QWidget;

namespace tessaro {

class Dialogs;
class Document;
class PanelingGroup;
class StageRunner;
class TintsGroup;
class TintsTab;
class ZoomView;
struct ColorOutcome;
struct ColorResult;

// Colour debounce: longer than the line art's, so spin-box scrolling gives one run.
inline constexpr int COLOR_DEBOUNCE_MS = 500;

class ColorPresenter : public QObject {
  Q_OBJECT

 public:
  // What the presenter shows and reads besides its group.
  struct Views {
    TintsGroup& group;
    TintsTab& tints_tab;
    ZoomView& zones;          // the Zones tab's picture
    QSlider& zone_grey;       // the Zones tab's tone
    PanelingGroup& paneling;  // the subject's height sizes the regions
    QProgressBar& progress;
  };

  // Every reference must outlive the presenter; dialog_parent parents the
  // dialogs and messages.
  ColorPresenter(Views views, Document& doc, Dialogs& dialogs, std::function<bool()> bar_taken,
                 QWidget* dialog_parent);

  bool enabled() const;
  // A run now (or as soon as the one going on ends), when tints are on.
  void run();
  // A run after the debounce, when tints are on and a photo is open.
  void schedule();
  // Stops a run going on and any due (closing); nothing more is shown.
  void cancel();
  // cancel(), then waits for the runs still going on.
  void shut_down();
  // Shows the Zones picture in the slider's tone (re-toned off the GUI
  // thread when it is not the tone the run made it in).
  void render_zones();

  // The colour result of the photo and crop shown now, when tints are on.
  std::shared_ptr<const ColorOutcome> current_outcome() const;
  // Its ColorResult (sharing the outcome's ownership), or null.
  std::shared_ptr<const ColorResult> export_result() const;
  const Palette& palette() const { return palette_; }
  StageRunner* runner() const { return runner_; }
  StageRunner* zone_tone_runner() const { return zone_tone_runner_; }
  QTimer* debounce_timer() const { return debounce_; }
  // The tone of the Zones picture shown; absent while none is.
  const std::optional<int>& shown_zone_grey() const { return shown_zone_grey_; }
  // A run is going on or waiting, or due after the debounce.
  bool pending() const;

 signals:
  // A colour run was started.
  void started();
  // A colour run ended (shown or not), or a due one did not start.
  void ended();

 private:
  void on_enable_toggled(bool on);
  void show_progress(int percent);
  void on_done(std::shared_ptr<const ColorOutcome> outcome);
  void on_fail(const QString& report);
  void show_zones_picture(const QImage& picture, int grey);
  // The region numbers over the Zones picture, as the sheets print them:
  // circles of the sheets' size at the printed scale. None without a result.
  void show_zone_numbers(const ColorOutcome* outcome);

  // The palette drop-down and its buttons.
  void populate_palette_combo();
  void update_palette_delete_button();
  void select_palette_entry_quietly(int index);
  void on_palette_combo_changed(int idx);
  void open_palette_editor();
  void refresh_tints_hint();
  // Writes palette_ into the user palette folder and selects its entry;
  // false (told in an "Error" box) when it cannot be written.
  bool store_edited_palette();
  void load_palette_json();
  void delete_current_palette();

  Views v_;
  Document& doc_;
  Dialogs& dialogs_;
  const std::function<bool()> bar_taken_;
  QWidget* const dialog_parent_;
  StageRunner* runner_;
  StageRunner* zone_tone_runner_;
  QTimer* debounce_;
  std::optional<int> shown_zone_grey_;
  QGraphicsItemGroup* zone_numbers_ = nullptr;  // in the Zones view's scene, or none
  const ColorOutcome* numbered_outcome_ = nullptr;

  Palette palette_;
  std::optional<Palette> edited_palette_;  // the editor's last result
  int palette_index_ = 0;                  // the drop-down entry of palette_
};

}  // namespace tessaro
