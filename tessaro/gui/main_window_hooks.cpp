// Where the features still to come join the window. Each function below is
// already called at its moment by the frame, the line-art loop and the crop
// handlers; the feature that owns it replaces its body (or moves it into its
// own main_window_<area>.cpp) when it lands.
#include <QLabel>

#include "tessaro/gui/main_window.h"
#include "tessaro/gui/views/zoom_view.h"

namespace tessaro {

// Export: enable the PDF and SVG buttons after a line-art result.
void MainWindow::enable_outputs() {}

}  // namespace tessaro
