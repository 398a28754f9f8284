// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/dialogs/palette_editor.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <set>

#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/user_files.h"
#include "tessaro/gui/views/swatch.h"
#include "tessaro/gui/views/symbol_icons.h"

namespace tessaro {

namespace fs = std::filesystem;

namespace {

// The values are table column indexes and must keep the order of the header labels set in the
// constructor.
enum Column { COL_NAME = 0, COL_BRAND = 1, COL_CODE = 2, COL_COLOUR = 3 };

const char* const PICK_TOOLTIP =
    "Click anywhere on screen to read the RGB of that pixel \u2014 useful to pull tube colours "
    "from a PDF colour chart or a reference photo open beside the app.\n\n"
    "macOS uses the system loupe (no Screen Recording permission needed). Press Esc to cancel.";

const char* const NEW_TOOLTIP =
    "Clear all rows and start a blank palette. Use after a fresh import or to start a custom set "
    "from scratch.";

QString qstr(const std::string& s) { return QString::fromStdString(s); }

// Goes through UTF-16, as to_path does, so names with non-ASCII letters survive whatever the
// platform's narrow encoding is.
QString path_text(const fs::path& p) { return QString::fromStdU16String(p.u16string()); }

fs::path to_path(const QString& s) { return fs::path(s.toStdU16String()); }

// Empty when there is no usable folder; export_json then proposes a bare file name.
QString palette_start_dir() {
  const std::optional<fs::path> dir = usable_palette_dir();
  return dir ? path_text(*dir) : QString();
}

QString cell_text(const QTableWidget* table, int row, int col) {
  const QTableWidgetItem* item = table->item(row, col);
  // A cell may have no item at all, which reads as empty text. Trimming makes a name of blanks
  // count as empty in read_back.
  return item ? item->text().trimmed() : QString();
}

}  // namespace

QColor readable_text_color(const QColor& bg) {
  // Weighted brightness from 0 to 255. Grey (200, 200, 200) gives 200 and gets black text; pure
  // blue gives about 29 and gets white.
  const double luma = 0.299 * bg.red() + 0.587 * bg.green() + 0.114 * bg.blue();
  return luma > 140.0 ? QColor(Qt::black) : QColor(Qt::white);
}

PaletteEditorDialog::PaletteEditorDialog(const Palette& palette, Dialogs& dialogs, QWidget* parent,
                                         PickServices services)
    : QDialog(parent),
      palette_{palette.name, palette.paints},
      dialogs_(dialogs),
      services_(std::move(services)) {
  if (!services_.capture) {
    services_.capture = [] { return grab_screen(QGuiApplication::primaryScreen()); };
  }
  if (!services_.sampler_available) services_.sampler_available = mac_color_sampler::available;
  if (!services_.sampler_pick) services_.sampler_pick = mac_color_sampler::pick;

  setWindowTitle(QStringLiteral("Acrylic palette editor"));
  resize(640, 520);
  auto* v = new QVBoxLayout(this);

  auto* name_row = new QHBoxLayout;
  name_row->addWidget(new QLabel(QStringLiteral("Palette name:")));
  ed_name = new QLineEdit(qstr(palette_.name));
  name_row->addWidget(ed_name, 1);
  v->addLayout(name_row);

  table = new QTableWidget(0, 4);
  table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Brand"),
                                    QStringLiteral("Code"), QStringLiteral("Colour")});
  QHeaderView* header = table->horizontalHeader();
  header->setSectionResizeMode(COL_NAME, QHeaderView::Stretch);
  for (int c : {COL_BRAND, COL_CODE, COL_COLOUR}) {
    header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  }
  table->verticalHeader()->setVisible(false);
  v->addWidget(table, 1);

  auto* button_row = new QHBoxLayout;
  btn_add = new QPushButton(QStringLiteral("+ Add"));
  btn_pick = new QPushButton;
  set_symbol_text(btn_pick, QStringLiteral("\u2316 Pick from screen\u2026"));
  btn_pick->setToolTip(QString::fromUtf8(PICK_TOOLTIP));
  btn_remove = new QPushButton(QStringLiteral("\u2212 Remove"));
  btn_new = new QPushButton(QStringLiteral("\u270E New empty palette"));
  btn_new->setToolTip(QString::fromUtf8(NEW_TOOLTIP));
  btn_import = new QPushButton(QStringLiteral("Import JSON\u2026"));
  btn_export = new QPushButton(QStringLiteral("Export JSON\u2026"));
  for (QPushButton* b : {btn_add, btn_pick, btn_remove, btn_new, btn_import, btn_export}) {
    b->setAutoDefault(false);
    button_row->addWidget(b);
  }
  button_row->addStretch(1);
  v->addLayout(button_row);

  lbl_mixing = new QLabel(mixing_note(MixingModel::paint));
  lbl_mixing->setWordWrap(true);
  lbl_mixing->setTextFormat(Qt::PlainText);
  lbl_mixing->setStyleSheet(QStringLiteral("color: #888;"));
  v->addWidget(lbl_mixing);

  buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  v->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(btn_add, &QPushButton::clicked, this, &PaletteEditorDialog::add_row);
  connect(btn_pick, &QPushButton::clicked, this, &PaletteEditorDialog::pick_from_screen);
  connect(btn_remove, &QPushButton::clicked, this, &PaletteEditorDialog::remove_selected);
  connect(btn_new, &QPushButton::clicked, this, &PaletteEditorDialog::new_empty_palette);
  connect(btn_import, &QPushButton::clicked, this, &PaletteEditorDialog::import_json);
  connect(btn_export, &QPushButton::clicked, this, &PaletteEditorDialog::export_json);
  connect(table, &QTableWidget::cellDoubleClicked, this, &PaletteEditorDialog::cell_double_clicked);

  populate();
}

void PaletteEditorDialog::show_mixing(MixingModel model) {
  lbl_mixing->setText(mixing_note(model));
}

PaletteEditorDialog::~PaletteEditorDialog() {
  // An overlay still open answers nobody once the editor is gone.
  if (eyedropper_) {
    // Closing an unanswered overlay emits canceled, which would call on_pick_canceled on an editor
    // already being destroyed. The connection therefore goes first.
    disconnect(eyedropper_, nullptr, this, nullptr);
    eyedropper_->close();
  }
}

// Rebuilds the table from palette_. Edits made in the table are not in palette_, so calling this
// discards them.
void PaletteEditorDialog::populate() {
  table->setRowCount(0);
  for (const AcrylicPaint& paint : palette_.paints) append_row(paint);
}

void PaletteEditorDialog::append_row(const AcrylicPaint& paint) {
  const int row = table->rowCount();
  table->insertRow(row);
  table->setItem(row, COL_NAME, new QTableWidgetItem(qstr(paint.name)));
  table->setItem(row, COL_BRAND, new QTableWidgetItem(qstr(paint.brand)));
  table->setItem(row, COL_CODE, new QTableWidgetItem(qstr(paint.code)));
  auto* colour = new QTableWidgetItem;
  // Not editable as text: the hex code shown has to match the background, and a double click opens
  // the colour dialog instead.
  colour->setFlags(colour->flags() & ~Qt::ItemIsEditable);
  table->setItem(row, COL_COLOUR, colour);
  set_row_color(row, QColor(paint.rgb[0], paint.rgb[1], paint.rgb[2]));
}

// The background holds the row's colour, and read_back takes it from there. The text is for
// display, so both are changed together here. The row must already have its colour item.
void PaletteEditorDialog::set_row_color(int row, const QColor& color) {
  QTableWidgetItem* item = table->item(row, COL_COLOUR);
  // A throwaway paint, made to format the text with the same hex() that paints use.
  const AcrylicPaint as_paint{"", "", "", {color.red(), color.green(), color.blue()}};
  item->setText(qstr(as_paint.hex()));
  item->setBackground(color);
  item->setForeground(readable_text_color(color));
}

void PaletteEditorDialog::open_name_editor(int row) {
  // Earlier selections are dropped, so that Remove pressed next acts on this row alone.
  table->clearSelection();
  table->selectRow(row);
  QTableWidgetItem* item = table->item(row, COL_NAME);
  table->setCurrentItem(item);
  table->scrollToItem(item);
  table->editItem(item);
}

void PaletteEditorDialog::cell_double_clicked(int row, int col) {
  if (col != COL_COLOUR) return;  // the other columns edit in place
  QTableWidgetItem* item = table->item(row, col);
  if (item == nullptr) return;
  const QColor chosen =
      dialogs_.color(this, item->background().color(), QStringLiteral("Pick colour"));
  // An invalid colour means the dialog was cancelled, and the row keeps its colour.
  if (chosen.isValid()) set_row_color(row, chosen);
}

void PaletteEditorDialog::add_row() {
  append_row(AcrylicPaint{"New", "", "", {200, 200, 200}});
  open_name_editor(table->rowCount() - 1);
}

void PaletteEditorDialog::remove_selected() {
  // The selection lists cells, and several may share a row; the set keeps each row once and in
  // ascending order.
  std::set<int> rows;
  for (const QModelIndex& index : table->selectionModel()->selectedIndexes()) {
    rows.insert(index.row());
  }
  // Removed from the bottom up, since removing a row shifts those below it. With rows 1 and 3
  // selected, taking 1 first would turn row 3 into row 2 and the wrong row would go.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) table->removeRow(*it);
}

void PaletteEditorDialog::new_empty_palette() {
  // An empty table has nothing to lose, so the question is skipped.
  if (table->rowCount() > 0 &&
      !dialogs_.question(this, QStringLiteral("New empty palette"),
                         QStringLiteral("Discard the current rows and start an empty palette?"))) {
    return;
  }
  table->setRowCount(0);
  ed_name->setText(QStringLiteral("New palette"));
  ed_name->selectAll();
  ed_name->setFocus();
}

void PaletteEditorDialog::import_json() {
  const QString path =
      dialogs_.open_file_name(this, QStringLiteral("Import palette JSON"), palette_start_dir(),
                              QStringLiteral("JSON (*.json)"));
  if (path.isEmpty()) return;
  // Loaded into a local palette first, so a file that fails to load leaves the name and the rows
  // as they were.
  Palette loaded;
  try {
    loaded = Palette::load(to_path(path));
  } catch (const std::exception& e) {
    dialogs_.critical(this, QStringLiteral("Error"), QString::fromStdString(e.what()));
    return;
  }
  palette_ = std::move(loaded);
  ed_name->setText(qstr(palette_.name));
  populate();
}

void PaletteEditorDialog::export_json() {
  const QString dir = palette_start_dir();
  const QString preset =
      dir.isEmpty() ? QStringLiteral("palette.json") : dir + QStringLiteral("/palette.json");
  const QString path = dialogs_.save_file_name(this, QStringLiteral("Export palette JSON"), preset,
                                               QStringLiteral("JSON (*.json)"));
  if (path.isEmpty()) return;
  try {
    // Saves what the table shows now, not palette_, which lacks the edits. A failure is shown and
    // the editor stays open with its rows.
    read_back().save(to_path(path));
  } catch (const std::exception& e) {
    dialogs_.critical(this, QStringLiteral("Error"), QString::fromStdString(e.what()));
  }
}

// Builds a palette from the name field and the rows in table order. A blank palette name becomes
// "Custom".
Palette PaletteEditorDialog::read_back() const {
  Palette out;
  const QString name = ed_name->text().trimmed();
  out.name = name.isEmpty() ? std::string("Custom") : name.toStdString();
  for (int row = 0; row < table->rowCount(); ++row) {
    const QString paint_name = cell_text(table, row, COL_NAME);
    // A row without a name is left out, even if it has a brand, code or colour. A picked colour is
    // thus lost unless its row is given a name.
    if (paint_name.isEmpty()) continue;
    AcrylicPaint paint;
    paint.name = paint_name.toStdString();
    paint.brand = cell_text(table, row, COL_BRAND).toStdString();
    paint.code = cell_text(table, row, COL_CODE).toStdString();
    if (const QTableWidgetItem* c = table->item(row, COL_COLOUR)) {
      const QColor color = c->background().color();
      paint.rgb = {color.red(), color.green(), color.blue()};
    }
    out.paints.push_back(std::move(paint));
  }
  return out;
}

Palette PaletteEditorDialog::result_palette() const { return read_back(); }

// ---- Screen pick ----

void PaletteEditorDialog::pick_from_screen() {
  // One pick at a time. pick_pending_ covers the whole span from the click to the answer,
  // including the delay before an overlay exists.
  if (eyedropper_ || pick_pending_) return;
  pick_pending_ = true;
  // Transparent rather than hidden: hiding a modal dialog would end it.
  setWindowOpacity(0.0);
  // The delay lets the desktop redraw without the editor, which would otherwise still be in the
  // captured picture.
  if (services_.sampler_available()) {
    QTimer::singleShot(PICK_DELAY_MS, this, &PaletteEditorDialog::launch_mac_sampler);
  } else {
    QTimer::singleShot(PICK_DELAY_MS, this, &PaletteEditorDialog::launch_eyedropper);
  }
}

// While a pick is under way, Escape or Cancel ends the pick and not the dialog. What happens
// depends on how far the pick has come: overlay open, still waiting for the timer, or system
// sampler running.
void PaletteEditorDialog::reject() {
  if (!pick_pending_) {
    QDialog::reject();
    return;
  }
  if (eyedropper_) {
    eyedropper_->close();  // answers "canceled"
  } else if (!sampler_running_) {
    on_pick_canceled();  // not started yet: the timer finds nothing to do
  }
  // The system sampler answers for itself; it has its own Escape.
}

void PaletteEditorDialog::launch_mac_sampler() {
  // The pick may have been cancelled during the delay. If a new one was begun at once, the old
  // timer can start it and the new timer must then do nothing.
  if (!pick_pending_ || sampler_running_) return;
  // Set before the call, because the sampler may answer at once; set afterwards, it would undo the
  // reset made by the answer.
  sampler_running_ = true;
  // The answer can arrive after the editor has been deleted; the guarded pointer is then null and
  // the answer is dropped.
  QPointer<PaletteEditorDialog> self(this);
  services_.sampler_pick([self](std::optional<Rgb> rgb) {
    if (!self) return;
    if (rgb) {
      self->on_picked(QColor((*rgb)[0], (*rgb)[1], (*rgb)[2]));
    } else {
      self->on_pick_canceled();
    }
  });
}

void PaletteEditorDialog::launch_eyedropper() {
  if (!pick_pending_ || eyedropper_) return;
  // A window of the editor's own, so the modal editor does not block it.
  auto* overlay = new ScreenEyedropper(services_.capture(), this);
  // Kept so that reject() and the destructor can close the overlay, and so that a second launch is
  // refused.
  eyedropper_ = overlay;
  connect(overlay, &ScreenEyedropper::picked, this, &PaletteEditorDialog::on_picked);
  connect(overlay, &ScreenEyedropper::canceled, this, &PaletteEditorDialog::on_pick_canceled);
  overlay->show();
  overlay->raise();
  overlay->activateWindow();
}

void PaletteEditorDialog::restore_editor() {
  setWindowOpacity(1.0);
  raise();
  activateWindow();
}

void PaletteEditorDialog::on_picked(const QColor& color) {
  // The overlay closes and deletes itself after sending its answer, so the pointer is just
  // forgotten here.
  eyedropper_ = nullptr;
  pick_pending_ = false;
  sampler_running_ = false;
  restore_editor();
  // Added with an empty name, and the name cell is opened for typing straight away once the editor
  // is visible again.
  append_row(AcrylicPaint{"", "", "", {color.red(), color.green(), color.blue()}});
  open_name_editor(table->rowCount() - 1);
}

// Reached from the overlay, from the sampler, and from reject() during the delay. It resets the
// same state as on_picked but adds no row.
void PaletteEditorDialog::on_pick_canceled() {
  eyedropper_ = nullptr;
  pick_pending_ = false;
  sampler_running_ = false;
  restore_editor();
}

}  // namespace tessaro
