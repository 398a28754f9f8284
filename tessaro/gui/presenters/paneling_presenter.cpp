// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/presenters/paneling_presenter.h"

#include "tessaro/gui/document.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/views/grid_overlay_view.h"

namespace tessaro {

PanelingPresenter::PanelingPresenter(PanelingGroup& group, GridOverlayView& grid,
                                     const Document& doc, QObject* parent)
    : QObject(parent), group_(group), grid_(grid), doc_(doc) {
  connect(&group_, &PanelingGroup::layout_updated, this,
          [this] { grid_.set_layout(group_.layout()); });
}

void PanelingPresenter::follow_crop(bool sync_width) {
  // Without a photo the size is cleared. The size is set before the width is derived from it, and
  // the layout comes last to use both.
  group_.set_crop_size(doc_.has_photo() ? std::optional<QSize>(doc_.key().crop.size())
                                        : std::nullopt);
  if (sync_width) group_.sync_width_from_height();
  group_.update_layout();
}

}  // namespace tessaro
