#include "tessaro/gui/views/help_icon.h"

#include <QMouseEvent>

namespace tessaro {

HelpIcon::HelpIcon(const QString& topic_id, QWidget* parent)
    : QLabel(QStringLiteral("i"), parent), topic_id_(topic_id) {
  setFixedSize(14, 14);
  setAlignment(Qt::AlignCenter);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(
      QStringLiteral("QLabel { color: white; font: bold 10px \"Helvetica\"; background: #4a90e2;"
                     " border-radius: 7px; min-width: 14px; max-width: 14px; min-height: 14px;"
                     " max-height: 14px; padding: 0px; margin: 0px; }"
                     " QLabel:hover { background: #66a6f0; }"));
}

void HelpIcon::mousePressEvent(QMouseEvent* event) { QLabel::mousePressEvent(event); }

}  // namespace tessaro
