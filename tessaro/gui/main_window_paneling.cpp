// "3. A4 paneling" in the window: the group's crop size, the layout handed to
// the A4 grid tab, and the reference grid drawn on the outline preview.
#include <QCheckBox>

#include "tessaro/core/export/master.h"
#include "tessaro/gui/document.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/views/grid_overlay_view.h"

namespace tessaro {

void MainWindow::build_paneling_group() {
  paneling = new PanelingGroup(*dialogs_);
  grp_paneling = paneling;
  form_paneling = paneling->form;
  connect(paneling, &PanelingGroup::layout_updated, this, [this] {
    view_grid->set_layout(paneling->layout());
    // The band of solid areas is shown at the preview's scale, which follows
    // the subject's size.
    if (!doc_->outlines().preview_rgba.empty() &&
        preview_band_px(doc_->outlines().preview_rgba.cols) != shown_band_px_) {
      render_outline_preview(true);
      show_ink_warning(false);
    }
  });
  connect(paneling, &PanelingGroup::grid_changed, this, [this] { render_outline_preview(true); });
}

void MainWindow::sync_width_from_height() {
  paneling->set_crop_size(crop_dims());
  paneling->sync_width_from_height();
}

void MainWindow::update_layout() {
  paneling->set_crop_size(crop_dims());
  paneling->update_layout();
}

// The preview raster spans the whole subject, so the grid's scale comes from
// the subject's true width, as in the PDF.
void MainWindow::draw_grid_on_preview(cv::Mat& tinted_rgba) {
  if (!paneling->chk_grid->isChecked()) return;
  const double spacing_mm = paneling->grid_spacing_mm();
  const double px_per_mm = paneling->preview_px_per_mm(tinted_rgba.cols);
  if (spacing_mm == 0.0 || px_per_mm == 0.0) return;
  const std::array<int, 3> c = paneling->grid_color();
  draw_reference_grid(
      tinted_rgba, spacing_mm, px_per_mm,
      {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2])});
}

void MainWindow::show_on_grid_view(const QPixmap& px, bool keep_view) {
  view_grid->set_base(px, keep_view);
}

}  // namespace tessaro
