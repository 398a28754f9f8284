// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/views/symbol_icons.h"

#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QSvgRenderer>
#include <array>

namespace tessaro {

namespace {

struct Symbol {
  const char* text;  // UTF-8
  const char* resource;
};

const std::array<Symbol, 4> SYMBOLS = {{
    {"\U0001F5D1", ":/icons/trash.svg"},
    {"\u2316", ":/icons/pick.svg"},
    {"\U0001F4C1", ":/icons/folder.svg"},
    {"\u23CD", ":/icons/edited.svg"},
}};

const Symbol* leading_symbol(const QString& text) {
  for (const Symbol& s : SYMBOLS) {
    if (text.startsWith(QString::fromUtf8(s.text))) return &s;
  }
  return nullptr;
}

// Drawn from the SVG at the sizes widgets ask for; QSvgRenderer needs no
// icon plugin.
QIcon render_icon(const char* resource) {
  QSvgRenderer svg{QString::fromUtf8(resource)};
  QIcon icon;
  if (!svg.isValid()) return icon;
  for (int side : {16, 24, 32, 48}) {
    QPixmap px(side, side);
    px.fill(Qt::transparent);
    QPainter p(&px);
    svg.render(&p);
    // The painter has to finish before the pixmap is handed to the icon.
    p.end();
    icon.addPixmap(px);
  }
  return icon;
}

// The list of a SymbolComboBox: the same icon and shortened text per entry.
class SymbolItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QIcon icon = symbol_icon(option->text);
    // Also null when the SVG could not be loaded; the entry then keeps its symbol as text.
    if (icon.isNull()) return;
    option->text = without_symbol(option->text);
    option->icon = icon;
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationSize = QSize(16, 16);
  }
};

}  // namespace

QIcon symbol_icon(const QString& text) {
  const Symbol* s = leading_symbol(text);
  return s ? render_icon(s->resource) : QIcon();
}

QString without_symbol(const QString& text) {
  const Symbol* s = leading_symbol(text);
  if (s == nullptr) return text;
  // Length in UTF-16 units: U+1F4C1 takes two and U+2316 takes one. At most one space goes with
  // the symbol, so a second one would stay.
  QString rest = text.mid(QString::fromUtf8(s->text).size());
  if (rest.startsWith(QLatin1Char(' '))) rest.remove(0, 1);
  return rest;
}

void set_symbol_text(QPushButton* button, const QString& text) {
  button->setText(without_symbol(text));
  button->setIcon(symbol_icon(text));
  button->setAccessibleName(text);
}

SymbolComboBox::SymbolComboBox(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new SymbolItemDelegate(this));
}

void SymbolComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  const QIcon icon = symbol_icon(opt.currentText);
  if (!icon.isNull()) {
    opt.currentText = without_symbol(opt.currentText);
    opt.currentIcon = icon;
    opt.iconSize = QSize(16, 16);
  }
  // Replaces the base class painting, so frame and label are both drawn here, from the same
  // changed option.
  painter.drawComplexControl(QStyle::CC_ComboBox, opt);
  painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

}  // namespace tessaro
