// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/presenters/color_presenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsEllipseItem>
#include <QGraphicsItemGroup>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QPen>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <exception>
#include <filesystem>
#include <system_error>

#include "tessaro/core/export/number_badge.h"
#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/core/palette/palette_library.h"
#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/dialogs/palette_editor.h"
#include "tessaro/gui/document.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/user_files.h"
#include "tessaro/gui/views/color_pictures.h"
#include "tessaro/gui/views/tints_tab.h"
#include "tessaro/gui/views/zoom_view.h"
#include "tessaro/gui/workers/color_job.h"
#include "tessaro/gui/workers/stage_runner.h"

namespace tessaro {

namespace {

const QString STATUS_NONE = QStringLiteral("Status: \u2014");

// The region numbers on the Zones tab, in screen pixels.
constexpr int ZONE_NUMBER_FONT_PX = 10;
constexpr double ZONE_NUMBER_RADIUS_PX = 8.0;

QString status_text(const ColorResult& r) {
  int matched = 0, mixes = 0, mixes3 = 0;
  for (const MatchRecord& m : r.matches) {
    matched += m.single.has_value();
    mixes += m.mix.has_value();
    mixes3 += m.mix3.has_value();
  }
  QString text =
      QStringLiteral("Status: %1 tints \u00b7 %2 regions \u00b7 %3 matched \u00b7 %4 2-mixes")
          .arg(r.qr.n_colors())
          .arg(r.regions.size())
          .arg(matched)
          .arg(mixes);
  if (mixes3 > 0) text += QStringLiteral(" \u00b7 %1 3-mixes").arg(mixes3);
  const std::string note = unpainted_note(r);
  if (!note.empty()) text += QStringLiteral(" \u00b7 ") + QString::fromStdString(note);
  return text;
}

}  // namespace

namespace fs = std::filesystem;

namespace {

// The item data of the edited palette's entry. The other entries hold a built-in's key or a file
// path, so code that treats the data as a path has to rule this one out first.
const QString EDITED = QStringLiteral("_edited");

// Both conversions go through UTF-16, so file names outside the local 8-bit encoding survive the
// round trip.
QString path_text(const fs::path& p) { return QString::fromStdU16String(p.u16string()); }

fs::path to_path(const QString& s) { return fs::path(s.toStdU16String()); }

// Null means the item is no built-in: a file, the edited palette or nothing. Callers use that as a
// test; the pointer leads into the table itself and needs no freeing.
const BuiltinPalette* builtin_for(const QString& key) {
  for (const BuiltinPalette& b : BUILTIN_PALETTES) {
    if (key == QString::fromUtf8(b.key)) return &b;
  }
  return nullptr;
}

// With the error code a path that cannot be examined counts as no file, where the other overload
// would throw.
bool is_regular_file(const QString& data) {
  std::error_code ec;
  return !data.isEmpty() && fs::is_regular_file(to_path(data), ec);
}

QString edited_caption(const Palette& p) {
  return QStringLiteral("\u23CD %1 (edited)").arg(QString::fromStdString(p.name));
}

}  // namespace

// The runners and the timer are children of this object and go with it. The views, document and
// dialogs are held by reference and have to outlive it.
ColorPresenter::ColorPresenter(Views views, Document& doc, Dialogs& dialogs,
                               std::function<bool()> bar_taken, QWidget* dialog_parent)
    : QObject(dialog_parent),
      v_(views),
      doc_(doc),
      dialogs_(dialogs),
      bar_taken_(std::move(bar_taken)),
      dialog_parent_(dialog_parent),
      runner_(new StageRunner(this)),
      zone_tone_runner_(new StageRunner(this)),
      debounce_(new QTimer(this)) {
  // Each start() begins the wait anew, so a burst of changes ends in one run, after the last of
  // them.
  debounce_->setSingleShot(true);
  debounce_->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
  debounce_->setInterval(COLOR_DEBOUNCE_MS);
  connect(debounce_, &QTimer::timeout, this, &ColorPresenter::run);
  // A debounce that ends without starting a run (a crop with fewer pixels
  // than tints) ends too: an export waiting for it looks again.
  connect(debounce_, &QTimer::timeout, this, &ColorPresenter::ended, Qt::QueuedConnection);
  // The fraction is cut, not rounded: 0.425 shows as 42.
  connect(runner_, &StageRunner::progress, this,
          [this](double fraction) { show_progress(static_cast<int>(fraction * 100.0)); });
  connect(runner_, &StageRunner::failed, this, &ColorPresenter::on_fail);
  connect(runner_, &StageRunner::ended, this, &ColorPresenter::ended);
  // The tone the slider shows when a re-toning ends gets the next one.
  connect(zone_tone_runner_, &StageRunner::ended, this, &ColorPresenter::render_zones);

  TintsGroup& g = v_.group;
  connect(&g, &TintsGroup::enable_toggled, this, &ColorPresenter::on_enable_toggled);
  connect(&g, &TintsGroup::run_changed, this, &ColorPresenter::schedule);
  // Regions are sized for the printed subject: a new height needs a new run.
  connect(&v_.paneling, &PanelingGroup::layout_updated, this, [this] {
    // Without this comparison every layout update would start a run. A stored 300.0 mm against a
    // height of 40.0 cm, which is 400.0 mm, schedules one; with no stored result there is nothing
    // to renew.
    if (doc_.colour() && doc_.colour()->result.print_height_mm != v_.paneling.height_cm() * 10.0)
      schedule();
  });

  // The palette, the list and the index are set before the drop-down is connected, so filling it
  // does not count as the user's choice.
  palette_ = builtin_maimeri_polycolor();
  populate_palette_combo();
  palette_index_ = 0;
  connect(g.cmb_palette, &QComboBox::currentIndexChanged, this,
          &ColorPresenter::on_palette_combo_changed);
  connect(g.btn_palette_edit, &QPushButton::clicked, this, &ColorPresenter::open_palette_editor);
  connect(g.btn_palette_load, &QPushButton::clicked, this, &ColorPresenter::load_palette_json);
  connect(g.btn_palette_delete, &QPushButton::clicked, this,
          &ColorPresenter::delete_current_palette);
  update_palette_delete_button();
}

bool ColorPresenter::enabled() const { return v_.group.chk_color_enable->isChecked(); }

// True also while a change is still waiting in the debounce, before the runner has anything to do.
bool ColorPresenter::pending() const {
  return enabled() && (runner_->busy() || debounce_->isActive());
}

// The timer stops first, or it could start a new run just after the cancel. A re-toning of the
// zones goes on, unlike in shut_down().
void ColorPresenter::cancel() {
  debounce_->stop();
  runner_->cancel();
}

void ColorPresenter::shut_down() {
  debounce_->stop();
  runner_->shut_down();
  zone_tone_runner_->shut_down();
}

std::shared_ptr<const ColorOutcome> ColorPresenter::current_outcome() const {
  return enabled() ? doc_.current_colour() : nullptr;
}

std::shared_ptr<const ColorResult> ColorPresenter::export_result() const {
  std::shared_ptr<const ColorOutcome> outcome = current_outcome();
  if (!outcome) return nullptr;
  // Shares the outcome's ownership: the run's copy lives as long as it.
  return std::shared_ptr<const ColorResult>(outcome, &outcome->result);
}

// Asked at every step, because an export can take the bar over in the middle of a run.
void ColorPresenter::show_progress(int percent) {
  if (!bar_taken_()) v_.progress.setValue(percent);
}

void ColorPresenter::on_enable_toggled(bool on) {
  if (on) {
    run();
    return;
  }
  debounce_->stop();
  runner_->cancel();
  doc_.set_colour(nullptr);
  show_progress(0);
  v_.tints_tab.clear_results();
  refresh_tints_hint();
  v_.group.lbl_color_info->setText(STATUS_NONE);
  render_zones();
  emit ended();
}

void ColorPresenter::schedule() {
  if (enabled() && doc_.has_photo()) debounce_->start();
}

// The Tints tab's hint while it has no picture: with a photo open and the
// tints off, how to turn them on, not how to drop a photo.
void ColorPresenter::refresh_tints_hint() {
  v_.tints_tab.view->set_placeholder(
      !doc_.has_photo() ? QStringLiteral("Drag & drop an image here")
      : enabled()       ? QStringLiteral("Extracting tints\u2026")
                        : QStringLiteral("Tints are off: tick \u201cextract tints\u201d in "
                                               "\u201c4. Tints & acrylics\u201d to see them here"));
}

void ColorPresenter::run() {
  refresh_tints_hint();
  if (!enabled() || !doc_.has_photo()) return;
  // One run at a time; the latest photo, crop, parameters and palette get
  // theirs as soon as the one going on ends: the job is made when it starts.
  runner_->request_from([this]() -> StageRunner::Job {
    if (!enabled() || !doc_.has_photo()) return {};
    const InputKey key = doc_.key();
    const ColorRunParams params = v_.group.run_params(v_.paneling.height_cm() * 10.0);
    if (static_cast<int64_t>(key.crop.width()) * key.crop.height() < params.n_colors) {
      v_.group.lbl_color_info->setText(
          QStringLiteral("Status: the crop has fewer pixels than tints; make it larger"));
      return {};
    }
    v_.group.lbl_color_info->setText(QStringLiteral("Status: extracting tints\u2026"));
    show_progress(0);
    emit started();
    return [this, photo = doc_.photo(), key, params, palette = palette_,
            grey = v_.zone_grey.value()](const StageTask& task) -> StageRunner::Delivery {
      std::shared_ptr<const ColorOutcome> outcome =
          run_color_job(photo, key, params, palette, grey, task.work);
      return [this, outcome] { on_done(outcome); };
    };
  });
}

void ColorPresenter::on_done(std::shared_ptr<const ColorOutcome> outcome) {
  // A result that arrives after the switch went off is not shown.
  if (!enabled()) return;
  doc_.set_colour(std::move(outcome));
  shown_zone_grey_.reset();
  const ColorOutcome& o = *doc_.colour();
  v_.tints_tab.set_mixing(o.result.mixing);
  v_.tints_tab.set_results(o.result.qr, o.result.matches, o.posterized,
                           v_.group.chk_allow_mix->isChecked());
  render_zones();
  v_.group.lbl_color_info->setText(status_text(o.result));
  show_progress(100);
}

// The stored outcome and the views are left alone, so the last good result stays visible. After
// the switch has gone off the failure is not reported.
void ColorPresenter::on_fail(const QString& report) {
  if (!enabled()) return;
  show_progress(0);
  v_.group.lbl_color_info->setText(QStringLiteral("Status: tint extraction error"));
  dialogs_.critical(dialog_parent_, QStringLiteral("Tint extraction error"), report);
}

void ColorPresenter::render_zones() {
  const std::shared_ptr<const ColorOutcome>& outcome = doc_.colour();
  if (!outcome || outcome->boundary_mask.empty()) {
    v_.zones.set_pixmap(QPixmap());
    shown_zone_grey_.reset();
    show_zone_numbers(nullptr);
    return;
  }
  const int grey = v_.zone_grey.value();
  if (shown_zone_grey_ == grey) return;
  if (grey == outcome->zones_grey) {
    show_zones_picture(outcome->zones, grey);
    return;
  }
  // Any other tone is made on the zone-tone runner: one at a time, and the
  // tone the slider shows when it ends gets the next one.
  if (zone_tone_runner_->running()) return;
  zone_tone_runner_->request([this, outcome, grey](const StageTask&) -> StageRunner::Delivery {
    auto picture = std::make_shared<const QImage>(toned_zones_image(outcome->boundary_mask, grey));
    return [this, outcome, grey, picture] {
      // Neither the picture of a result since replaced nor one the slider
      // has already come back from is shown.
      if (outcome != doc_.colour() || shown_zone_grey_ == v_.zone_grey.value()) return;
      show_zones_picture(*picture, grey);
    };
  });
}

void ColorPresenter::show_zones_picture(const QImage& picture, int grey) {
  v_.zones.replace_pixmap(QPixmap::fromImage(picture));
  shown_zone_grey_ = grey;
  show_zone_numbers(doc_.colour().get());
}

void ColorPresenter::show_zone_numbers(const ColorOutcome* outcome) {
  if (outcome == numbered_outcome_ && (outcome == nullptr) == (zone_numbers_ == nullptr)) return;
  delete zone_numbers_;
  zone_numbers_ = nullptr;
  numbered_outcome_ = outcome;
  if (!outcome || outcome->result.regions.empty()) return;
  const ColorResult& r = outcome->result;
  // Circles of a fixed size on the screen at every zoom, as on a map: at the
  // printed scale they would be specks on a fitted photo. Zoomed in, each
  // sits on its region's label point, as on the sheets.
  QFont font;
  font.setBold(true);
  font.setPixelSize(ZONE_NUMBER_FONT_PX);
  const QFontMetricsF metrics(font);
  zone_numbers_ = new QGraphicsItemGroup;
  const QPen pen(QColor(38, 38, 38), 0);  // cosmetic: one screen pixel
  for (const Region& region : r.regions) {
    const QString digits = QString::number(region.region_id);
    const QRectF box = metrics.tightBoundingRect(digits);
    const double radius = std::max(ZONE_NUMBER_RADIUS_PX, box.width() / 2 / NUMBER_FILL);
    auto* circle = new QGraphicsEllipseItem(-radius, -radius, 2 * radius, 2 * radius);
    circle->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    circle->setPos(region.centroid_xy.x + 0.5, region.centroid_xy.y + 0.5);
    circle->setPen(pen);
    circle->setBrush(Qt::white);
    auto* text = new QGraphicsSimpleTextItem(digits, circle);
    text->setFont(font);
    text->setBrush(QColor(26, 26, 26));
    // The item's origin is the top of the line; the box is from the baseline.
    text->setPos(-(box.left() + box.width() / 2),
                 -(metrics.ascent() + box.top() + box.height() / 2));
    zone_numbers_->addToGroup(circle);
  }
  v_.zones.scene()->addItem(zone_numbers_);
}

// Clearing and filling move the current entry, which would reach the change handler as a choice;
// hence the blocker. The old palette_index_ means nothing for the new list, so each caller sets it
// afterwards.
void ColorPresenter::populate_palette_combo() {
  QComboBox* cmb = v_.group.cmb_palette;
  const QSignalBlocker block(cmb);
  cmb->clear();
  const std::optional<fs::path> dir = usable_palette_dir();
  std::vector<PaletteChoice> choices;
  if (dir) {
    choices = palette_choices(*dir);
  } else {
    choices = palette_choices(fs::path());  // the built-ins only
  }
  for (const PaletteChoice& c : choices) {
    cmb->addItem(QString::fromStdString(c.display_name), QString::fromStdString(c.data));
  }
}

// Only an entry backed by an existing file can be deleted. The disk is asked last, after built-ins
// and the edited palette are ruled out.
void ColorPresenter::update_palette_delete_button() {
  const QString item = v_.group.cmb_palette->currentData().toString();
  v_.group.btn_palette_delete->setEnabled(builtin_for(item) == nullptr && item != EDITED &&
                                          is_regular_file(item));
}

// Moves the drop-down without running the change handler, so palette_ stays as it is. The index is
// read back from the box, which may not have accepted the one given.
void ColorPresenter::select_palette_entry_quietly(int index) {
  const QSignalBlocker block(v_.group.cmb_palette);
  v_.group.cmb_palette->setCurrentIndex(index);
  palette_index_ = v_.group.cmb_palette->currentIndex();
}

// Makes the chosen entry the palette in use and schedules a run. palette_ and palette_index_
// change together, and only once the palette is at hand, so a failed choice leaves both as they
// were.
void ColorPresenter::on_palette_combo_changed(int idx) {
  const QString item = v_.group.cmb_palette->itemData(idx).toString();
  // An index of -1, sent when nothing is selected, has no data and ends here.
  if (item.isEmpty()) return;
  if (const BuiltinPalette* b = builtin_for(item)) {
    palette_ = b->make();
    palette_index_ = idx;
    schedule();
  } else if (item == EDITED) {
    // The edited palette lives in memory only; choosing its entry again
    // brings it back.
    if (edited_palette_) {
      palette_ = *edited_palette_;
      palette_index_ = idx;
      schedule();
    }
  } else {
    try {
      Palette loaded = Palette::load(to_path(item));
      palette_ = std::move(loaded);
      palette_index_ = idx;
      schedule();
    } catch (const std::exception& e) {
      // Gone or unreadable: the drop-down goes back to the palette in use,
      // so it never names another one.
      dialogs_.critical(dialog_parent_, QStringLiteral("Error"), QString::fromStdString(e.what()));
      select_palette_entry_quietly(palette_index_);
    }
  }
  update_palette_delete_button();
}

// The edited palette is kept among the stored palettes under its name, so a
// restart, "Load JSON…" or another choice never loses the colours picked.
// Editing a stored palette writes its file again; editing a built-in or
// another one makes a new file, under a name of its own when that name is
// taken. Only when it cannot be written does it live in memory as the
// "(edited)" entry, and the user is told so.
bool ColorPresenter::store_edited_palette() {
  const std::optional<fs::path> dir = usable_palette_dir();
  QString why = QStringLiteral("the user data folder cannot be created");
  if (dir) {
    const QString item = v_.group.cmb_palette->currentData().toString();
    fs::path file;
    if (!builtin_for(item) && item != EDITED && is_regular_file(item) &&
        same_place(to_path(item).parent_path(), *dir)) {
      file = to_path(item);
    } else {
      std::string name = unused_palette_name(palette_.name, *dir, fs::path());
      for (int n = 2; fs::exists(*dir / (palette_slug(name) + ".json")); ++n) {
        name = palette_.name + " (" + std::to_string(n) + ")";
      }
      palette_.name = name;
      file = *dir / (palette_slug(name) + ".json");
    }
    try {
      palette_.save(file);
      populate_palette_combo();
      const QString stored = path_text(fs::absolute(file));
      const int index = v_.group.cmb_palette->findData(stored);
      if (index >= 0) {
        select_palette_entry_quietly(index);
        edited_palette_.reset();
        return true;
      }
      why = QStringLiteral("it could not be read back from ") + stored;
    } catch (const std::exception& e) {
      why = QString::fromStdString(e.what());
    }
  }
  dialogs_.critical(dialog_parent_, QStringLiteral("Error"),
                    QStringLiteral("Could not save palette: %1\n\nThe edited palette is kept "
                                   "until the window closes; use \"Export JSON\u2026\" in the "
                                   "editor to keep it.")
                        .arg(why));
  return false;
}

void ColorPresenter::open_palette_editor() {
  PaletteEditorDialog editor(palette_, dialogs_, dialog_parent_);
  editor.show_mixing(v_.group.run_params().mixing);
  if (editor.exec() != QDialog::Accepted) return;
  palette_ = editor.result_palette();
  if (store_edited_palette()) {
    update_palette_delete_button();
    schedule();
    return;
  }
  edited_palette_ = palette_;
  QComboBox* cmb = v_.group.cmb_palette;
  {
    const QSignalBlocker block(cmb);
    const int last = cmb->count() - 1;
    if (last < 0 || cmb->itemData(last).toString() != EDITED) {
      cmb->addItem(edited_caption(palette_), EDITED);
    } else {
      cmb->setItemText(last, edited_caption(palette_));
    }
    cmb->setCurrentIndex(cmb->count() - 1);
    palette_index_ = cmb->currentIndex();
  }
  update_palette_delete_button();
  schedule();
}

// Works in stages: plan the import, ask before replacing a saved palette, then store it. Leaving
// at any of these stages keeps the palette in use and the drop-down unchanged.
void ColorPresenter::load_palette_json() {
  const std::optional<fs::path> dir = usable_palette_dir();
  const QString chosen =
      dialogs_.open_file_name(dialog_parent_, QStringLiteral("Load palette JSON"),
                              dir ? path_text(*dir) : QString(), QStringLiteral("JSON (*.json)"));
  if (chosen.isEmpty()) return;
  PaletteImport import;
  try {
    import = plan_palette_import(to_path(chosen), dir ? *dir : fs::path());
  } catch (const std::exception& e) {
    dialogs_.critical(dialog_parent_, QStringLiteral("Error"), QString::fromStdString(e.what()));
    return;
  }
  // Looked at after the file has been planned, so an unusable file gets its own message even when
  // there is no folder to save to.
  if (!dir) {
    dialogs_.critical(dialog_parent_, QStringLiteral("Error"),
                      QStringLiteral("Could not save palette: the user data folder cannot be "
                                     "created"));
    return;
  }
  if (import.replaces &&
      !dialogs_.question(dialog_parent_, QStringLiteral("Overwrite saved palette?"),
                         QStringLiteral("A saved palette named \"%1\" already exists in your "
                                        "user data folder. Overwrite it?")
                             .arg(path_text(import.stored.filename())))) {
    return;
  }
  try {
    finish_palette_import(import);
  } catch (const std::exception& e) {
    dialogs_.critical(
        dialog_parent_, QStringLiteral("Error"),
        QStringLiteral("Could not save palette: ") + QString::fromStdString(e.what()));
    return;
  }
  const Palette& loaded = import.palette;
  const fs::path& stored = import.stored;

  palette_ = loaded;
  populate_palette_combo();
  const QString stored_abs = path_text(fs::absolute(stored));
  int index = -1;
  for (int i = 0; i < v_.group.cmb_palette->count(); ++i) {
    const QString item = v_.group.cmb_palette->itemData(i).toString();
    // The list may spell the same file differently, so a path that does not match as text is
    // compared by place. Built-in keys are kept out of that comparison, as they are not paths.
    if (item == stored_abs || (!builtin_for(item) && same_place(to_path(item), stored))) {
      index = i;
      break;
    }
  }
  if (index >= 0) {
    // Through the change handler, which reads the stored file as the
    // palette in use.
    palette_index_ = index;
    v_.group.cmb_palette->setCurrentIndex(index);
  } else {
    // Stored but not listed (unreadable right after writing): back to the
    // first built-in, so the drop-down names the palette in use.
    select_palette_entry_quietly(0);
    // Called directly because the entry was set with signals blocked; the handler is what loads
    // the palette and schedules a run.
    on_palette_combo_changed(0);
  }
  update_palette_delete_button();
  schedule();
}

void ColorPresenter::delete_current_palette() {
  const QString item = v_.group.cmb_palette->currentData().toString();
  // Checked again, since the file may have gone after the button was enabled.
  if (builtin_for(item) || item == EDITED || !is_regular_file(item)) return;
  const fs::path file = to_path(item);
  if (!dialogs_.question(dialog_parent_, QStringLiteral("Delete palette"),
                         QStringLiteral("Permanently delete \"%1\" from your user data folder?"
                                        "\n\nPath: %2")
                             .arg(path_text(file.filename()), item))) {
    return;
  }
  try {
    const std::optional<fs::path> dir = usable_palette_dir();
    delete_user_palette(file, dir ? *dir : fs::path());
  } catch (const std::exception& e) {
    dialogs_.critical(
        dialog_parent_, QStringLiteral("Error"),
        QStringLiteral("Could not delete palette: ") + QString::fromStdString(e.what()));
    return;
  }
  // The deleted palette may be the one in use, so the list is read anew and its first entry takes
  // over, which also schedules a run.
  populate_palette_combo();
  select_palette_entry_quietly(0);
  on_palette_combo_changed(0);
}

}  // namespace tessaro
