// SPDX-License-Identifier: GPL-3.0-or-later
// The help window: the topic tree on the left, the page on the right. One
// shared, non-modal window per run: open_for() brings it forward and switches
// its page; a closed window is released and the next opening builds a fresh
// one on the overview. GUI thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessaro {

class HelpDialog : public QDialog {
  Q_OBJECT

 public:
  // Builds the window on the topic "overview". Deleted when closed.
  explicit HelpDialog(QWidget* parent = nullptr);

  // Shows the topic's page and selects it in the tree; an id without a
  // topic changes nothing.
  void show_topic(const QString& topic_id);
  // The topic shown.
  const QString& current_topic() const { return current_topic_; }

  // Opens the shared help window (a new one, parented to parent, when there
  // is none or it was closed), switches it to topic_id when that is given,
  // shows it, raises it and makes it active.
  static HelpDialog* open_for(QWidget* parent, const QString& topic_id = QString());
  // The shared window, or null when none is open.
  static HelpDialog* shared();

  // What opens web and mail links: the desktop's handler unless a test
  // replaces it. Other links never reach it.
  using LinkOpener = std::function<void(const QUrl&)>;
  static void set_link_opener(LinkOpener opener);
  // Whether a link other than "topic:" is handed to the desktop: only http,
  // https and mailto addresses.
  static bool is_external_link(const QUrl& url);

  QTreeWidget* tree() const { return tree_; }
  QTextBrowser* page() const { return page_; }

 private:
  void on_tree_select(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void on_link(const QUrl& url);

  QTreeWidget* tree_ = nullptr;
  QTextBrowser* page_ = nullptr;
  QString current_topic_;
};

}  // namespace tessaro
