// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "tessaro/core/controls.h"
#include "tessaro/core/paneling.h"
#include "tessaro/core/paths.h"
#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/dialogs/help_dialog.h"
#include "tessaro/gui/document.h"
#include "tessaro/gui/groups/export_group.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/groups/settings_row.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/presenters/color_presenter.h"
#include "tessaro/gui/presenters/export_presenter.h"
#include "tessaro/gui/presenters/line_art_presenter.h"
#include "tessaro/gui/presenters/paneling_presenter.h"
#include "tessaro/gui/views/accessible_names.h"
#include "tessaro/gui/views/control_widgets.h"
#include "tessaro/gui/views/crop_view.h"
#include "tessaro/gui/views/form_rows.h"
#include "tessaro/gui/views/grid_overlay_view.h"
#include "tessaro/gui/views/tints_tab.h"
#include "tessaro/gui/views/zoom_view.h"
#include "tessaro/gui/workers/color_job.h"
#include "tessaro/gui/workers/line_art_job.h"
#include "tessaro/gui/workers/stage_runner.h"

namespace tessaro {

namespace {

// The vertical padding is zero because build_ui fixes the button at 20 px high, which leaves
// little room around the 10 px text.
const char* const HELP_BUTTON_QSS =
    "QPushButton { background: #4a90e2; color: white; font-weight: bold; font-size: 10px;"
    " padding: 0px 9px; border-radius: 3px; border: none; }"
    " QPushButton:hover { background: #66a6f0; }"
    " QPushButton:pressed { background: #3a7bc8; }";

const char* const SIDEBAR_QSS =
    "QGroupBox { margin-top: 5px; padding-top: 3px; } QFormLayout { vertical-spacing: 8px; }";

// Gives the area left free by task bars and the like. Without a primary screen the result is
// empty, and initial_window_sizing then falls back to a fixed size.
std::optional<QSize> real_available_screen() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    return screen->availableGeometry().size();
  }
  return std::nullopt;
}

// A group box whose title is shown exactly as given ("&" is no shortcut).
QGroupBox* sidebar_group(QString title) {
  // QString title is a copy, so replacing in place leaves the caller's text alone. "4. Tints &
  // acrylics" becomes "4. Tints && acrylics", which Qt draws with a single ampersand.
  return new QGroupBox(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
}

// The sidebar's scroll area. It is at least SIDEBAR_MIN_WIDTH_PX wide, and
// asks to be never narrower than its groups need (plus a vertical scroll
// bar): with wider fonts the spin boxes' arrows would otherwise be cut off.
// Where the window cannot give that much, a horizontal scroll bar appears.
class SidebarScroll : public QScrollArea {
 public:
  QSize minimumSizeHint() const override {
    // The height stays as QScrollArea computes it; only the width is replaced.
    QSize hint = QScrollArea::minimumSizeHint();
    int needed = SIDEBAR_MIN_WIDTH_PX;
    // No widget is set until the end of build_sidebar, and a layout may ask for the hint before
    // that.
    if (widget() != nullptr) {
      // The scroll bar's width is counted even while it is hidden, so its appearance does not
      // cover the controls. Content needing 300 px with a 15 px bar and no frame gives 315 px,
      // unless SIDEBAR_MIN_WIDTH_PX is larger.
      needed = std::max(needed, widget()->minimumSizeHint().width() +
                                    verticalScrollBar()->sizeHint().width() + 2 * frameWidth());
    }
    hint.setWidth(needed);
    return hint;
  }
};

}  // namespace

// Derives the first size from the free screen area, capped at 1200 x 760. An area of 1366 x 728
// gives 1200 x 655: 92 % of the width exceeds the cap, while 90 % of the height is 655.2, cut to
// 655. With no known screen the size is fixed and no minimum is imposed.
WindowSizing initial_window_sizing(std::optional<QSize> available_px) {
  if (!available_px) return {QSize(1180, 740), std::nullopt};
  const int w = std::min(1200, static_cast<int>(available_px->width() * 0.92));
  const int h = std::min(760, static_cast<int>(available_px->height() * 0.9));
  return {QSize(w, h), QSize(820, 520)};
}

MainWindow::MainWindow() : MainWindow(Options{}) {}

MainWindow::MainWindow(Options options)
    : dialogs_(std::move(options.dialogs)), doc_(std::make_unique<Document>()) {
  if (!dialogs_) dialogs_ = std::make_shared<QtDialogs>();

  setWindowTitle(QString::fromUtf8(APP_TITLE));
  const WindowSizing sizing = initial_window_sizing(
      options.available_screen ? options.available_screen() : real_available_screen());
  if (sizing.minimum) setMinimumSize(*sizing.minimum);
  resize(sizing.size);

  build_ui();
  build_menu_bar();
  name_form_controls(this);

  auto_load_settings();
  restore_window_state(options);
}

QSize MainWindow::preview_size(int w, int h) { return preview_size_for(w, h, PREVIEW_MAX_SIDE_PX); }
bool MainWindow::loading() const { return photo_runner_->busy(); }

void MainWindow::open_help() { HelpDialog::open_for(this, QStringLiteral("overview")); }

void MainWindow::build_presenters() {
  // The millimetre controls of the other groups show inches with the sizes.
  connect(paneling, &PanelingGroup::units_changed, this, [this](bool imperial) {
    const LengthUnits u = imperial ? LengthUnits::imperial : LengthUnits::metric;
    show_length_in(outline->spn_solid_outline, controls::SOLID_AS_OUTLINE, u);
    show_length_in(tints->spn_min_region, controls::MIN_REGION_MM, u);
  });
  photo_runner_ = new StageRunner(this);
  paneling_presenter_ = new PanelingPresenter(*paneling, *view_grid, *doc_, this);
  line_art = new LineArtPresenter(
      {*outline, *view_vec, *view_grid, *sld_outline_grey, *paneling, *status_msg, *btn_stop_trace},
      *doc_, *dialogs_, this);
  colors = new ColorPresenter(
      {*tints, *tints_tab, *view_zones, *sld_zone_grey, *paneling, *progress}, *doc_, *dialogs_,
      // From the moment an export is asked for until it ends, the bar is the
      // export's.
      [this] { return exports && exports->busy(); }, this);
  ExportPresenter::Sources sources;
  sources.results_pending = [this] {
    return loading() || line_art->runner()->busy() || line_art->debounce_timer()->isActive() ||
           colors->pending();
  };
  sources.colour_on = [this] { return colors->enabled(); };
  sources.colour = [this] { return colors->export_result(); };
  sources.settings = [this] { return collect_settings(); };
  sources.photo_path = [this] { return photo_path_; };
  sources.title = [this] { return photo_title_.toStdString(); };
  exports = new ExportPresenter(*export_group, *doc_, *dialogs_, *status_msg, *progress,
                                std::move(sources), this);

  // "Ready." only once the tints are made too: while a colour run goes on
  // the status line says so, whichever run ended last.
  const auto refresh_idle_status = [this](bool colour_running) {
    const QString extracting = QStringLiteral("Extracting tints\u2026");
    const QString now = status_msg->text();
    if (now != QStringLiteral("Ready.") && now != extracting) return;
    status_msg->setText(colour_running ? extracting : QStringLiteral("Ready."));
  };
  const auto after_a_run = [this, refresh_idle_status] {
    refresh_idle_status(colors->runner()->busy());
  };
  connect(line_art, &LineArtPresenter::ended, this, after_a_run);
  connect(colors, &ColorPresenter::started, this,
          [refresh_idle_status] { refresh_idle_status(true); });
  connect(colors, &ColorPresenter::ended, this, after_a_run);
  connect(line_art, &LineArtPresenter::started, this, &MainWindow::pipeline_started);
  connect(colors, &ColorPresenter::started, this, &MainWindow::colorize_started);
  connect(line_art, &LineArtPresenter::outlines_changed, this, [this] {
    export_group->enable_outputs();
    paneling_presenter_->follow_crop(false);
  });
  // Each end may let an export waiting for results start.
  connect(photo_runner_, &StageRunner::ended, exports, &ExportPresenter::try_start);
  connect(line_art, &LineArtPresenter::ended, exports, &ExportPresenter::try_start);
  connect(colors, &ColorPresenter::ended, exports, &ExportPresenter::try_start);
}

// The handler uses line_art, which build_presenters creates after the slider, so the slider's
// value must not change before then. The grey is applied by drawing the preview again.
void MainWindow::on_outline_grey_changed(int value) {
  lbl_outline_grey->setText(QString::number(value));
  line_art->render_preview(true);
  line_art->show_ink_warning(false);
}

void MainWindow::on_zone_grey_changed(int value) {
  lbl_zone_grey->setText(QString::number(value));
  colors->render_zones();
}

// The jobs have to end in this body, while doc_, dialogs_ and the widgets still exist. The
// presenters hold references to them and are children of the window, so Qt deletes the presenters
// only after the members of this class are gone.
MainWindow::~MainWindow() {
  // Every job still going on is stopped and awaited rather than abandoned:
  // potrace is ended and its temporary directory removed, an export leaves
  // no file, and no result reaches the window being destroyed. The window is
  // already hidden by then.
  line_art->shut_down();
  photo_runner_->shut_down();
  colors->shut_down();
  exports->stop();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  save_settings_on_close();
  save_window_state();
  // A colour run stops now rather than after the window is gone, and no
  // further one starts.
  colors->cancel();
  // An export stops too: no file is left, an existing one stays as it was.
  exports->stop();
  QMainWindow::closeEvent(event);
}

void MainWindow::build_ui() {
  auto* central = new QWidget;
  auto* root = new QVBoxLayout(central);
  root->setContentsMargins(6, 6, 6, 6);
  root->setSpacing(4);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(6);
  top->addStretch(1);
  btn_help = new QPushButton(QStringLiteral("HELP"));
  btn_help->setToolTip(
      QStringLiteral("Open the help wiki (concepts, controls, step-by-step guide)"));
  btn_help->setFixedHeight(20);
  btn_help->setStyleSheet(QString::fromUtf8(HELP_BUTTON_QSS));
  connect(btn_help, &QPushButton::clicked, this, &MainWindow::open_help);
  top->addWidget(btn_help);
  root->addLayout(top);

  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter_ = splitter;
  root->addWidget(splitter, 1);
  QWidget* sidebar = build_sidebar();
  splitter->addWidget(sidebar);
  splitter->addWidget(build_tabs());
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 3);
  splitter->setHandleWidth(5);
  splitter->setCollapsible(0, false);
  splitter->setSizes({MAIN_SPLITTER_INITIAL_SIZES[0], MAIN_SPLITTER_INITIAL_SIZES[1]});

  setCentralWidget(central);
  build_status_bar();
  build_presenters();
}

QWidget* MainWindow::build_sidebar() {
  auto* scroll = new SidebarScroll;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // When the window is too narrow for the sidebar (the smallest window, a
  // large desktop font) a scroll bar reaches what would be cut off.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  auto* content = new QWidget;
  content->setStyleSheet(QString::fromUtf8(SIDEBAR_QSS));
  auto* v = new QVBoxLayout(content);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);

  grp_source = sidebar_group(QStringLiteral("1. Source image"));
  build_source_group(grp_source);
  outline = new OutlineGroup;
  grp_outline = outline;
  paneling = new PanelingGroup(*dialogs_);
  grp_paneling = paneling;
  form_paneling = paneling->form;
  grp_tints = sidebar_group(QStringLiteral("4. Tints & acrylics"));
  form_tints = new_group_form(grp_tints);
  tints = std::make_unique<TintsGroup>(form_tints);
  grp_export = sidebar_group(QStringLiteral("5. Export"));
  box_export = new_group_box(grp_export);
  export_group = new ExportGroup;
  box_export->addWidget(export_group);
  box_export->addWidget(build_settings_row());

  for (QGroupBox* g : {grp_source, grp_outline, grp_paneling, grp_tints, grp_export}) {
    v->addWidget(g);
  }
  v->addStretch(1);
  scroll->setWidget(content);
  wheel_only_with_focus(content, scroll);
  return scroll;
}

QWidget* MainWindow::build_tabs() {
  auto* pane = new QWidget;
  auto* v = new QVBoxLayout(pane);
  v->setContentsMargins(0, 0, 0, 0);
  tabs = new QTabWidget;
  v->addWidget(tabs);

  view_src = new CropView;
  tabs->addTab(view_src, QStringLiteral("Source"));

  view_zones = new ZoomView;
  view_zones->set_placeholder(QString());
  const TonedViewTab zones =
      toned_view_tab(view_zones, QStringLiteral("Zone tone:"), controls::ZONE_TONE.initial_int(),
                     QStringLiteral("Grey of the zone boundaries (0 = black, 255 = white)"),
                     [this](int value) { on_zone_grey_changed(value); });
  sld_zone_grey = zones.slider;
  lbl_zone_grey = zones.value_label;
  tabs->addTab(zones.tab, QStringLiteral("Zones"));

  view_vec = new ZoomView;
  view_vec->set_placeholder(QString());
  const TonedViewTab vec = toned_view_tab(
      view_vec, QStringLiteral("Outline tone:"), controls::OUTLINE_TONE.initial_int(),
      QStringLiteral("Grey of the outlines (0 = black, 255 = white)"),
      [this](int value) { on_outline_grey_changed(value); });
  sld_outline_grey = vec.slider;
  lbl_outline_grey = vec.value_label;
  tabs->addTab(vec.tab, QStringLiteral("Vector"));

  tints_tab = new TintsTab;
  view_tints = tints_tab->view;
  tabs->addTab(tints_tab, QStringLiteral("Tints"));

  view_grid = new GridOverlayView;
  view_grid->set_placeholder(QString());
  tabs->addTab(view_grid, QStringLiteral("A4 grid"));
  // The tab is named after the paper chosen ("Letter grid", "A3 grid").
  connect(paneling->cmb_paper, &QComboBox::currentIndexChanged, this, [this] {
    const Paper* p = find_paper(paneling->paper());
    const QString name = QString::fromUtf8(p ? p->short_name : A4_PAPER.short_name);
    tabs->setTabText(tabs->indexOf(view_grid), name + QStringLiteral(" grid"));
    export_group->set_paper_name(name);
  });

  // Ctrl+Tab and Ctrl+Shift+Tab turn the tabs from anywhere in the window,
  // not only once a preview has the focus.
  const auto turn_tabs = [this](int by) {
    const int n = tabs->count();
    if (n > 0) tabs->setCurrentIndex((tabs->currentIndex() + by + n) % n);
  };
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this), &QShortcut::activated, this,
          [turn_tabs] { turn_tabs(1); });
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this),
          &QShortcut::activated, this, [turn_tabs] { turn_tabs(-1); });

  connect(view_src, &CropView::crop_changed, this, &MainWindow::on_crop_changed);
  connect(view_src, &CropView::crop_preview, this, &MainWindow::on_crop_preview);
  connect(view_src, &CropView::colour_point_picked, this, &MainWindow::pin_colour_at);
  connect(tints->btn_pin_colour, &QPushButton::clicked, this, [this] {
    if (!doc_->has_photo()) return;
    tabs->setCurrentWidget(view_src);
    view_src->set_picking(true);
    statusBar()->showMessage(QStringLiteral("Click the photo where the colour to pin is"));
  });
  for (ZoomView* view : {static_cast<ZoomView*>(view_src), view_zones, view_vec,
                         static_cast<ZoomView*>(view_grid), view_tints}) {
    connect(view, &ZoomView::file_dropped, this, &MainWindow::load_image_path);
    connect(view, &ZoomView::file_refused, this, &MainWindow::on_file_refused);
  }
  return pane;
}

void MainWindow::build_status_bar() {
  progress = new QProgressBar;
  progress->setMaximumWidth(260);
  progress->setRange(0, 100);
  progress->setValue(0);
  // The bar's "0%" said nothing while idle: its figure shows only while it
  // counts.
  progress->setTextVisible(false);
  connect(progress, &QProgressBar::valueChanged, progress,
          [bar = progress](int value) { bar->setTextVisible(value > 0); });
  status_msg = new QLabel(QStringLiteral("Ready."));
  status_msg->setTextFormat(Qt::PlainText);  // shows file names and messages from outside
  statusBar()->addWidget(status_msg);
  // Stays beside the messages as long as the damaged photo is the one open.
  lbl_photo_warning = new QLabel;
  lbl_photo_warning->setTextFormat(Qt::PlainText);
  lbl_photo_warning->setStyleSheet(QStringLiteral("color: #b34700;"));
  lbl_photo_warning->hide();
  statusBar()->addWidget(lbl_photo_warning, 1);
  btn_stop_trace = new QPushButton(QStringLiteral("Stop"));
  btn_stop_trace->setToolTip(QStringLiteral("Stop tracing the outlines"));
  btn_stop_trace->hide();
  statusBar()->addPermanentWidget(btn_stop_trace);
  statusBar()->addPermanentWidget(progress);
}

}  // namespace tessaro
