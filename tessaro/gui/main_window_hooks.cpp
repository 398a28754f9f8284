// Where the features still to come join the window. Each function below is
// already called at its moment by the frame, the line-art loop and the crop
// handlers; the feature that owns it replaces its body (or moves it into its
// own main_window_<area>.cpp) when it lands.
#include <QLabel>

#include "tessaro/gui/main_window.h"
#include "tessaro/gui/views/zoom_view.h"

namespace tessaro {

// Subject size: recompute the width from the height and the crop's aspect.
void MainWindow::sync_width_from_height() {}

// A4 paneling: recompute the layout, its summary and the A4 grid overlay.
void MainWindow::update_layout() {}

// Export: enable the PDF and SVG buttons after a line-art result.
void MainWindow::enable_outputs() {}

// Reference grid: draw it into the tinted outline preview when switched on.
void MainWindow::draw_grid_on_preview(cv::Mat& /*tinted_rgba*/) {}

// A4 grid tab: its base picture (the overlay view's set_base once it lands).
void MainWindow::show_on_grid_view(const QPixmap& px) { view_grid->set_pixmap(px); }

// Settings: apply the standard settings file, silently, at the end of
// construction. Use usable_settings_path(): a read-only home gives none.
void MainWindow::auto_load_settings() {}

// Settings: write the standard settings file, silently, when the window
// closes.
void MainWindow::save_settings_on_close() {}


}  // namespace tessaro
