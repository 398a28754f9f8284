// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/views/help_icon.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "tessaro/gui/dialogs/help_dialog.h"
#include "tessaro/gui/help/help_content.h"

namespace tessaro {

QString help_icon_tooltip(const QString& topic_id) {
  const auto topic = TOPICS.find(topic_id.toStdString());
  // An unknown id is not an error here: the tooltip falls back to a general title.
  const QString title = topic == TOPICS.end() ? QStringLiteral("Open help")
                                              : QString::fromStdString(topic->second.title);
  return title + QStringLiteral("\n(click for full help)");
}

HelpIcon::HelpIcon(const QString& topic_id, QWidget* parent)
    : QLabel(QStringLiteral("i"), parent), topic_id_(topic_id) {
  setFixedSize(14, 14);
  setAlignment(Qt::AlignCenter);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(
      QStringLiteral("QLabel { color: white; font: bold 10px \"Helvetica\"; background: #4a90e2;"
                     " border-radius: 7px; min-width: 14px; max-width: 14px; min-height: 14px;"
                     " max-height: 14px; padding: 0px; margin: 0px; }"
                     " QLabel:hover { background: #66a6f0; }"
                     " QLabel:focus { background: #2a5fa0; }"));
  setToolTip(help_icon_tooltip(topic_id_));
  setFocusPolicy(Qt::TabFocus);
  const auto topic = TOPICS.find(topic_id_.toStdString());
  setAccessibleName(QStringLiteral("Help: ") + (topic == TOPICS.end()
                                                    ? QStringLiteral("overview")
                                                    : QString::fromStdString(topic->second.title)));
  setAccessibleDescription(QStringLiteral("Opens the help page on this control"));
}

void HelpIcon::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      HelpDialog::open_for(window(), topic_id_);
      event->accept();
      return;
    default:
      QLabel::keyPressEvent(event);
  }
}

void HelpIcon::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QLabel::mousePressEvent(event);
    return;
  }
  // The dialog is given the top-level window that holds the icon, not the icon itself.
  HelpDialog::open_for(window(), topic_id_);
  event->accept();
}

}  // namespace tessaro
