// The "HELP" button: the help window on its overview.
#include "tessaro/gui/dialogs/help_dialog.h"
#include "tessaro/gui/main_window.h"

namespace tessaro {

void MainWindow::open_help() { HelpDialog::open_for(this, QStringLiteral("overview")); }

}  // namespace tessaro
