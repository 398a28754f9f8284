// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/views/sidebar_layout.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace tessaro {

namespace {

void set_group_margins(QLayout* layout) {
  layout->setContentsMargins(6, SIDEBAR_BOX_TOP_PADDING_PX, 6, SIDEBAR_BOX_BOTTOM_PADDING_PX);
}

}  // namespace

QFormLayout* new_group_form(QGroupBox* group) {
  auto* form = new QFormLayout(group);
  set_group_margins(form);
  form->setVerticalSpacing(SIDEBAR_ROW_SPACING_PX);
  form->setHorizontalSpacing(6);
  return form;
}

QVBoxLayout* new_group_box(QGroupBox* group) {
  auto* box = new QVBoxLayout(group);
  set_group_margins(box);
  box->setSpacing(3);
  return box;
}

}  // namespace tessaro
