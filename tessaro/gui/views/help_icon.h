// The small round "i" badge placed beside a control; it stands for one help
// topic. Internal to the sidebar helpers. GUI thread only.
#pragma once

#include <QLabel>
#include <QString>

namespace tessaro {

class HelpIcon : public QLabel {
  Q_OBJECT

 public:
  explicit HelpIcon(const QString& topic_id, QWidget* parent = nullptr);

  const QString& topic_id() const { return topic_id_; }

 protected:
  // The help window's deep link joins here; until then a press gets the
  // label's own handling.
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QString topic_id_;
};

}  // namespace tessaro
