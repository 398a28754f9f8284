// SPDX-License-Identifier: GPL-3.0-or-later
// Names for screen readers and keyboard users: every control of a form row
// is named after the row's label (a drop-down by what it chooses, not by the
// value it shows) and tied to that label, so Alt and the label's mnemonic or
// a screen reader's "label for" lead to it. GUI thread only.
#pragma once

class QWidget;

namespace tessaro {

// For every form layout under root: the row's label text (without a value
// after ": ") becomes the accessible name of each control of the row that has
// none of its own (in a row of several, followed by the small label before
// it: "subject size W"), and the label becomes the buddy of the row's first
// control. Buttons keep their text, check boxes theirs.
void name_form_controls(QWidget* root);

}  // namespace tessaro
