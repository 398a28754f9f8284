// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: a sidebar of five numbered groups beside five preview tabs.
// It holds the frame, the document (photo, crop and results) and the wiring:
// each workspace's presenter (presenters/) ties its group to the document, its
// tabs and its background runs. main_window_source.cpp reads photos and
// follows the crop; main_window_settings.cpp saves and loads settings.
// GUI thread only: background jobs report back through their stage runners.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tessaro/core/mat_fwd.h"
#include "tessaro/core/outline_ink.h"
#include "tessaro/core/palette/palette.h"
#include "tessaro/core/pipeline_params.h"
#include "tessaro/core/settings.h"
#include "tessaro/gui/views/sidebar_layout.h"
#include "tessaro/gui/window_state.h"

class QAction;
class QFormLayout;
class QMenu;
class QSplitter;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class QVBoxLayout;

namespace tessaro {

class CropView;
class Dialogs;
class ExportGroup;
class ColorPresenter;
class ExportPresenter;
class GridOverlayView;
class LineArtPresenter;
class OutlineGroup;
class PanelingPresenter;
class Document;
class StageRunner;
struct ColorOutcome;
struct LoadedPhoto;
struct ColorResult;
class PanelingGroup;
class SettingsRow;
class TintsGroup;
class TintsTab;
class ZoomView;

inline constexpr std::array<int, 2> MAIN_SPLITTER_INITIAL_SIZES = {320, 880};

// The window's opening size for a primary screen whose available area is
// available_px (absent: no screen): min(1200, 92 % of the width) by
// min(760, 90 % of the height), truncated, with a minimum of 820 x 520;
// without a screen 1180 x 740 and no minimum.
struct WindowSizing {
  QSize size;
  std::optional<QSize> minimum;
};
WindowSizing initial_window_sizing(std::optional<QSize> available_px);

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  struct Options {
    // Message boxes and file dialogs go through this; null means Qt's own.
    std::shared_ptr<Dialogs> dialogs;
    // The primary screen's available size; null means ask the real screen.
    std::function<std::optional<QSize>()> available_screen;
    // Opens as the last run left it: the window's place and size, the
    // splitter and (when "Reopen the last photo at start" is on) the last
    // photo with its crop. The program asks for it; tests mostly do not.
    bool restore_session = false;
    // A photo to open at once (the command line's); it is opened in place of
    // the last one.
    QString photo;
  };

  MainWindow();
  explicit MainWindow(Options options);
  // Stops every background job (a photo being read, a line-art, colour or
  // zone-tone run, an export) and waits for it; results are dropped, so no
  // job outlives the window its results would reach.
  ~MainWindow() override;

  // Closes the window as the user would, for a signal from the system: a
  // settings file that cannot be written is told on standard error instead
  // of in a box nobody may be there to answer.
  void close_for_signal();

  // ---- Frame widgets ----
  QPushButton* btn_help = nullptr;
  QLabel* lbl_file = nullptr;
  QTabWidget* tabs = nullptr;
  CropView* view_src = nullptr;
  ZoomView* view_zones = nullptr;
  ZoomView* view_vec = nullptr;
  GridOverlayView* view_grid = nullptr;
  ZoomView* view_tints = nullptr;  // the Tints tab's picture view (tints_tab->view)
  QSlider* sld_zone_grey = nullptr;
  QLabel* lbl_zone_grey = nullptr;
  QSlider* sld_outline_grey = nullptr;
  QLabel* lbl_outline_grey = nullptr;
  QProgressBar* progress = nullptr;
  QLabel* status_msg = nullptr;
  // "Stop" on the status bar, shown while a line-art run is going on.
  QPushButton* btn_stop_trace = nullptr;
  // "Warning: the photo is damaged: {reason}" while such a photo is open;
  // hidden otherwise.
  QLabel* lbl_photo_warning = nullptr;

  // Sidebar groups, in order, and the layouts later rows go into.
  QGroupBox* grp_source = nullptr;
  QGroupBox* grp_outline = nullptr;
  QGroupBox* grp_paneling = nullptr;
  QGroupBox* grp_tints = nullptr;
  QGroupBox* grp_export = nullptr;
  QFormLayout* form_paneling = nullptr;
  // "3. A4 paneling" (also grp_paneling): its controls, lengths and layout.
  PanelingGroup* paneling = nullptr;
  QFormLayout* form_tints = nullptr;
  QVBoxLayout* box_export = nullptr;
  // The last row of "5. Export": "Save settings…" and "Load settings…".
  SettingsRow* settings_row = nullptr;
  // "5. Export": the PDF and SVG buttons (in box_export).
  ExportGroup* export_group = nullptr;

  // ---- The menu bar (main_menu.cpp) ----
  QMenu* menu_file = nullptr;
  QMenu* menu_recent = nullptr;  // "Open Recent": rebuilt whenever it opens
  QMenu* menu_view = nullptr;
  QMenu* menu_help = nullptr;
  QAction* act_open = nullptr;
  QAction* act_export_pdf = nullptr;
  QAction* act_save_svg = nullptr;
  QAction* act_save_settings = nullptr;
  QAction* act_load_settings = nullptr;
  QAction* act_reopen_last_photo = nullptr;  // checkable; a stored setting
  QAction* act_quit = nullptr;
  QAction* act_zoom_in = nullptr;
  QAction* act_zoom_out = nullptr;
  QAction* act_zoom_fit = nullptr;
  QAction* act_help = nullptr;
  QAction* act_about = nullptr;
  // The preview of the tab shown, which the View menu zooms.
  ZoomView* current_view() const;
  // The photos opened last, newest first (at most RECENT_PHOTOS_MAX).
  const QStringList& recent_photos() const { return state_.recent_photos; }
  // The file of the photo open now; "" for none.
  const QString& photo_path() const { return photo_path_; }

  // ---- "1. Source image": open button and crop row ----
  QPushButton* btn_open_image = nullptr;
  QPushButton* btn_reset_crop = nullptr;
  QLabel* lbl_crop = nullptr;

  // ---- "2. Outline extraction" (also grp_outline) ----
  OutlineGroup* outline = nullptr;
  // The line-art runs and the Vector tab (LineArtPresenter).
  LineArtPresenter* line_art = nullptr;

  // ---- "4. Tints & acrylics" and the Tints tab ----
  std::unique_ptr<TintsGroup> tints;
  TintsTab* tints_tab = nullptr;

  // "4. Tints & acrylics" with the Zones and Tints tabs (ColorPresenter).
  ColorPresenter* colors = nullptr;

  // ---- Working state (read only from outside) ----
  // The photo, its crop and the results, each with the key of its input.
  const Document& document() const { return *doc_; }
  // The runner that reads photos, and whether a photo is still being read.
  StageRunner* photo_runner() const { return photo_runner_; }
  bool loading() const;
  Dialogs& dialogs() const { return *dialogs_; }

  // ---- Settings (main_window_settings.cpp) ----
  // Every stored parameter as the controls show it; lengths in canonical
  // units (cm, mm) whatever units are shown.
  Settings collect_settings() const;
  // Sets every control from s, in the settings file's order (line art,
  // sheets, tints), as a user would: signals are not blocked, so runs,
  // the layout and the previews follow; a control whose value does not
  // change emits nothing. Lengths go into the units shown.
  void apply_settings(const Settings& s);
  // Reads the settings file at path on top of the controls' values, the
  // lengths as the controls take them in the units shown. Throws as
  // read_settings_file does; FileNotFound carries the system's reason.
  Settings read_settings_for_window(const std::filesystem::path& path,
                                    std::vector<std::string>* notes = nullptr) const;

  // Reads a photo on a worker, then shows it and starts a line-art run; on
  // failure an "Error" box "Cannot open:\n{message}" and nothing else
  // changes. Asked again while a photo is being read, only the last path asked
  // for is read next. Every preview's file_dropped reaches here.
  void load_image_path(const QString& path);
  // "Open image…" and Ctrl+O: asks for a photo (filtered to the kinds a drop
  // takes, starting in the folder last used, else Pictures, else home) and
  // loads it as a drop does.
  void open_image();
  // The folder the next "Open image…" starts in.
  QString open_image_start_dir() const;

  // "5. Export": the PDF export and the SVG save (ExportPresenter).
  ExportPresenter* exports = nullptr;

  // A crop rectangle in fractional pixels -> whole pixels within a
  // max_w x max_h image: each edge rounded on its own (ties to even), x and y
  // at least 0, width and height at least 1 and never past the border.
  static QRect qrect_to_px(const QRectF& rect, int max_w, int max_h);
  // Outline preview size for a w x h mask: the longer side at most
  // PREVIEW_MAX_SIDE_PX, never scaled up, each side at least 1.
  static QSize preview_size(int w, int h);

 signals:
  // A line-art worker was started.
  void pipeline_started();
  // A colour worker was started.
  void colorize_started();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Frame and wiring (main_window.cpp): the groups, then the tabs, then the
  // presenters that wire each group to the document and its tabs.
  void build_ui();
  QWidget* build_sidebar();
  QWidget* build_tabs();
  void build_status_bar();
  void build_presenters();
  void on_outline_grey_changed(int value);
  void on_zone_grey_changed(int value);
  void open_help();  // "HELP" button
  void build_menu_bar();
  void rebuild_recent_menu();
  void show_about();

  // What is remembered apart from the settings (main_window_state.cpp).
  void restore_window_state(const Options& options);
  void save_window_state();
  WindowState state_;
  QSplitter* splitter_ = nullptr;
  QString photo_path_;
  // The crop to show once this photo is read (the last run's).
  std::optional<std::pair<QString, QRect>> pending_crop_;

  // "1. Source image": reading a photo and cropping (main_window_source.cpp).
  void build_source_group(QGroupBox* group);
  void on_image_loaded(const QString& path, const LoadedPhoto& photo);
  void on_image_load_failed(const QString& path, const QString& message);
  void on_file_refused(const QString& path);
  void on_crop_changed(const QRectF& rect);
  void on_crop_preview(const QRectF& rect);
  // Pins the photo's colour around at (photo px, averaged over 5 x 5 px) as a
  // tint; says so on the status line when it can't.
  void pin_colour_at(const QPointF& at);
  void reset_crop();
  void refresh_crop_label();

  // "Save settings…" and "Load settings…" (main_window_settings.cpp).
  SettingsRow* build_settings_row();
  void save_settings();
  void load_settings();
  // The standard settings file: applied as the last step of building the
  // window (a refused file or a note on it said in a box), written when it
  // closes.
  void auto_load_settings();
  void save_settings_on_close();
  bool closing_for_signal_ = false;
  // The standard settings file could not be read, nor moved aside: closing
  // does not write over it.
  bool settings_file_kept_ = false;

  std::shared_ptr<Dialogs> dialogs_;

  std::unique_ptr<Document> doc_;
  QString last_image_dir_;               // folder of the last photo opened or dropped
  QString photo_title_;                  // the photo's file name without its extension
  StageRunner* photo_runner_ = nullptr;  // reads photos (workers/stage_runner.h)
  QString status_before_load_;
  PanelingPresenter* paneling_presenter_ = nullptr;
};

}  // namespace tessaro
