// SPDX-License-Identifier: GPL-3.0-or-later
// The small round "i" badge placed beside a control; it stands for one help
// topic: its tooltip names the topic, and a left click opens the help window
// on it, as Enter or Space do once Tab has reached it (its focus ring shows
// then). Screen readers hear "Help: {topic title}". Internal to the sidebar
// helpers. GUI thread only.
#pragma once

#include <QLabel>
#include <QString>

namespace tessaro {

// "{topic title}\n(click for full help)", or "Open help" in place of the
// title for an id without a topic.
QString help_icon_tooltip(const QString& topic_id);

class HelpIcon : public QLabel {
  Q_OBJECT

 public:
  explicit HelpIcon(const QString& topic_id, QWidget* parent = nullptr);

  const QString& topic_id() const { return topic_id_; }

 protected:
  // Left button: the help window on this topic; other buttons: the label's
  // own handling.
  void mousePressEvent(QMouseEvent* event) override;
  // Reached with Tab like any control; Enter, Return or Space opens the help.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString topic_id_;
};

}  // namespace tessaro
