// SPDX-License-Identifier: GPL-3.0-or-later
// The paneling workspace: keeps "3. A4 paneling" told of the crop's size
// (the width follows the height through its aspect) and hands every new
// sheet layout to the A4 grid tab. GUI thread only.
#pragma once

#include <QObject>

namespace tessaro {

class Document;
class GridOverlayView;
class PanelingGroup;

class PanelingPresenter : public QObject {
  Q_OBJECT

 public:
  // Every reference must outlive the presenter.
  PanelingPresenter(PanelingGroup& group, GridOverlayView& grid, const Document& doc,
                    QObject* parent = nullptr);

  // The crop (or the photo) changed: the group takes its size, the width
  // follows the height when sync_width, and the layout is computed anew.
  void follow_crop(bool sync_width);

 private:
  PanelingGroup& group_;
  GridOverlayView& grid_;
  const Document& doc_;
};

}  // namespace tessaro
