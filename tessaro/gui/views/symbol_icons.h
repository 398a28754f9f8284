// SPDX-License-Identifier: GPL-3.0-or-later
// Icons for the few symbols the window's texts start with (the wastebasket,
// the position sign, the folder and the edited-palette sign). Many desktops
// have no font with these characters and would show an empty box, so the
// window draws them from icons it carries itself. The texts stay as they are
// for accessibility, tooltips and the settings file. GUI thread only.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <QString>

class QPushButton;

namespace tessaro {

// The icon for text's leading symbol (one of the four, alone or followed by
// a space), or a null icon when text starts with none of them.
QIcon symbol_icon(const QString& text);
// text without its leading symbol and the space after it; other texts as
// they are.
QString without_symbol(const QString& text);

// Shows text on button as its icon and the rest of the text; text itself
// becomes the button's accessible name. A tooltip is left as it is.
void set_symbol_text(QPushButton* button, const QString& text);

// A drop-down whose entries may start with one of the symbols: such an entry
// is shown, in the box and in the list, as the icon and the rest of its
// text. Its text (currentText(), itemText()) stays whole.
class SymbolComboBox : public QComboBox {
 public:
  explicit SymbolComboBox(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tessaro
