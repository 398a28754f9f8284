// "4. Tints & acrylics" and the Zones and Tints tabs: the group and its
// presenter (presenters/color_presenter).
#include <QLabel>
#include <QTimer>

#include "tessaro/gui/document.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/presenters/color_presenter.h"
#include "tessaro/gui/presenters/export_presenter.h"
#include "tessaro/gui/views/tints_tab.h"
#include "tessaro/gui/workers/color_job.h"
#include "tessaro/gui/workers/stage_runner.h"

namespace tessaro {

// Has to run before build_color_presenter, which dereferences this group.
void MainWindow::build_tints_group() { tints = std::make_unique<TintsGroup>(form_tints); }

// The presenter keeps references to these widgets, so each has to exist by now. The window is
// passed as the parent too, and so owns the presenter. The export presenter may still be missing:
// the callback looks at the pointer each time it is called.
void MainWindow::build_color_presenter() {
  colors = new ColorPresenter(
      {*tints, *tints_tab, *view_zones, *sld_zone_grey, *paneling, *progress}, *doc_, *dialogs_,
      // From the moment an export is asked for until
      // it ends, the bar is the export's.
      [this] { return exports && exports->busy(); }, this);
  connect(colors, &ColorPresenter::started, this, &MainWindow::colorize_started);
}

// These accessors pass straight through to the presenter and need build_color_presenter to have
// run.
bool MainWindow::color_enabled() const { return colors->enabled(); }
bool MainWindow::color_busy() const { return colors->runner()->busy(); }
bool MainWindow::zone_tone_busy() const { return colors->zone_tone_runner()->busy(); }
StageRunner* MainWindow::color_runner() const { return colors->runner(); }
StageRunner* MainWindow::zone_tone_runner() const { return colors->zone_tone_runner(); }
QTimer* MainWindow::color_debounce_timer() const { return colors->debounce_timer(); }
const Palette& MainWindow::palette() const { return colors->palette(); }
const std::optional<int>& MainWindow::shown_zone_grey() const { return colors->shown_zone_grey(); }

// Null while tints are switched off, even if a run has finished before.
std::shared_ptr<const ColorOutcome> MainWindow::current_color_outcome() const {
  return colors->current_outcome();
}

ColorSettings MainWindow::color_settings() const { return tints->values(); }

std::shared_ptr<const ColorResult> MainWindow::export_color_result() const {
  return colors->export_result();
}

// The number follows the slider at once; the picture may come later, when its re-toning ends.
void MainWindow::on_zone_grey_changed(int value) {
  lbl_zone_grey->setText(QString::number(value));
  colors->render_zones();
}

}  // namespace tessaro
