// SPDX-License-Identifier: GPL-3.0-or-later
// The measures of the window's sidebar and of the Tints tab's side column,
// and the layouts of the sidebar's groups. GUI thread only.
#pragma once

class QFormLayout;
class QGroupBox;
class QVBoxLayout;

namespace tessaro {

inline constexpr int SIDEBAR_ROW_SPACING_PX = 8;
inline constexpr int SIDEBAR_BOX_TOP_PADDING_PX = 14;
inline constexpr int SIDEBAR_BOX_BOTTOM_PADDING_PX = 14;
inline constexpr int SIDEBAR_MIN_WIDTH_PX = 370;
inline constexpr int TINTS_SIDE_MIN_WIDTH_PX = 260;

// The layout of a sidebar group, with the sidebar's margins and spacing:
// a form (rows) or a vertical box.
QFormLayout* new_group_form(QGroupBox* group);
QVBoxLayout* new_group_box(QGroupBox* group);

}  // namespace tessaro
