// "5. Export": the group and its presenter (presenters/export_presenter), and
// which outlines the export may use.
#include <QTimer>
#include <QVBoxLayout>

#include "tessaro/gui/document.h"
#include "tessaro/gui/groups/export_group.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/presenters/color_presenter.h"
#include "tessaro/gui/presenters/export_presenter.h"
#include "tessaro/gui/workers/stage_runner.h"

namespace tessaro {

// Connects the export controls to their presenter and tells it, through callbacks, what it may
// use, so an export reads the pending state, colour result and settings at the moment it asks. The
// group must be built before the presenter, which takes it by reference.
void MainWindow::build_export_group() {
  export_group = new ExportGroup;
  box_export->addWidget(export_group);
}

void MainWindow::build_export_presenter() {
  ExportPresenter::Sources sources;
  sources.results_pending = [this] {
    // A running debounce counts as pending too: a control has changed and no run has taken it up
    // yet.
    if (loading() || pipeline_busy() || debounce_->isActive()) return true;
    return colors->pending();
  };
  sources.colour_on = [this] { return color_enabled(); };
  sources.colour = [this] { return export_color_result(); };
  sources.settings = [this] { return collect_settings(); };
  exports = new ExportPresenter(*export_group, *doc_, *dialogs_, *status_msg, *progress,
                                std::move(sources), this);
}

void MainWindow::enable_outputs() { export_group->enable_outputs(); }

bool MainWindow::export_busy() const { return exports->busy(); }
StageRunner* MainWindow::export_runner() const { return exports->runner(); }

// A trace from another photo gives nothing, but after a mere crop change the rectangle returned is
// still the one traced, not the current crop.
std::optional<QRect> MainWindow::outline_crop() const {
  const Document::Outlines& o = doc_->outlines();
  if (o.svg.empty() || o.key.photo != doc_->key().photo) return std::nullopt;
  return o.key.crop;
}

}  // namespace tessaro
