// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/dialogs/help_dialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <exception>
#include <filesystem>

#include "tessaro/core/paths.h"
#include "tessaro/gui/help/help_content.h"

namespace tessaro {

namespace {

const char* const WINDOW_QSS =
    "QDialog { background-color: #ececec; } QSplitter::handle { background-color: #cfcfcf; }";
const char* const PAGE_QSS =
    "QTextBrowser { background-color: #f3f3f3; color: #222222; border: none; padding: 16px 20px;"
    " selection-background-color: #c8dcf6; selection-color: #111111; }";
const char* const TREE_QSS =
    "QTreeWidget { background-color: #ececec; color: #222222; border: none; padding: 4px 2px;"
    " outline: 0; }"
    " QTreeWidget::item { padding: 4px 6px; }"
    " QTreeWidget::item:selected { background-color: #4a90e2; color: white; }"
    " QTreeWidget::item:hover:!selected { background-color: #d8e6f6; color: #111111; }"
    " QTreeWidget::branch { background-color: #ececec; }";

// Set on topic items and not on category items, so an empty value under this role marks a
// category.
constexpr int TOPIC_ROLE = Qt::UserRole;

// The QPointer turns null when the window is deleted, so the window that deletes itself on closing
// leaves no dangling pointer here.
QPointer<HelpDialog>& shared_window() {
  static QPointer<HelpDialog> window;
  return window;
}

HelpDialog::LinkOpener& link_opener() {
  static HelpDialog::LinkOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  return opener;
}

// The help folder and its images; none when the folder cannot be named.
QStringList help_search_paths() {
  try {
    const std::filesystem::path dir = paths::help_dir();
    return {QString::fromStdString(dir.string()), QString::fromStdString((dir / "img").string())};
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8(APP_NAME) + QStringLiteral(" \u2014 Help"));
  setModal(false);
  resize(900, 640);
  setMinimumSize(640, 420);
  setStyleSheet(QString::fromUtf8(WINDOW_QSS));

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal);
  layout->addWidget(splitter);

  tree_ = new QTreeWidget;
  tree_->setHeaderHidden(true);
  tree_->setMinimumWidth(220);
  tree_->setMaximumWidth(320);
  tree_->setStyleSheet(QString::fromUtf8(TREE_QSS));
  QFont tree_font = tree_->font();
  // A font sized in pixels reports a point size of -1 and is therefore set to 11 points as well.
  if (tree_font.pointSizeF() < 11) tree_font.setPointSizeF(11);
  tree_->setFont(tree_font);
  for (const HelpCategory& category : SIDEBAR) {
    auto* top = new QTreeWidgetItem(tree_, {QString::fromStdString(category.title)});
    QFont bold = top->font(0);
    bold.setBold(true);
    top->setFont(0, bold);
    // A category can still become the current item; on_tree_select ignores it because it carries
    // no topic id.
    top->setFlags(top->flags() & ~Qt::ItemIsSelectable);
    for (const std::string& id : category.topic_ids) {
      const auto it = TOPICS.find(id);
      // An id listed in the sidebar but absent from TOPICS gets no entry, so no item leads to a
      // missing page.
      if (it == TOPICS.end()) continue;
      auto* item = new QTreeWidgetItem(top, {QString::fromStdString(it->second.title)});
      item->setData(0, TOPIC_ROLE, QString::fromStdString(id));
    }
    top->setExpanded(true);
  }

  page_ = new QTextBrowser;
  // Links are answered here: "topic:" pages in this window, web and mail
  // addresses by the desktop, anything else (local files, other schemes) not
  // at all.
  page_->setOpenLinks(false);
  page_->setOpenExternalLinks(false);
  page_->setSearchPaths(help_search_paths());
  page_->setStyleSheet(QString::fromUtf8(PAGE_QSS));
  page_->document()->setDefaultStyleSheet(QString());

  splitter->addWidget(tree_);
  splitter->addWidget(page_);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 3);

  connect(tree_, &QTreeWidget::currentItemChanged, this, &HelpDialog::on_tree_select);
  connect(page_, &QTextBrowser::anchorClicked, this, &HelpDialog::on_link);

  // Comes last because show_topic uses both the filled tree and the page.
  show_topic(QStringLiteral("overview"));
}

void HelpDialog::show_topic(const QString& topic_id) {
  const auto topic = TOPICS.find(topic_id.toStdString());
  if (topic == TOPICS.end()) return;

  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
    if ((*it)->data(0, TOPIC_ROLE).toString() == topic_id) {
      // Setting the current item would otherwise emit currentItemChanged and enter show_topic a
      // second time through on_tree_select.
      const QSignalBlocker quiet(tree_);
      tree_->setCurrentItem(*it);
      break;
    }
  }
  // Set before the HTML, so that relative image names in the page can be found while it is laid
  // out.
  page_->setSearchPaths(help_search_paths());
  page_->setHtml(QString::fromUtf8(HELP_PAGE_STYLE) + QString::fromStdString(topic->second.html));
  current_topic_ = topic_id;
}

void HelpDialog::on_tree_select(QTreeWidgetItem* current, QTreeWidgetItem* /*previous*/) {
  if (current == nullptr) return;
  const QString id = current->data(0, TOPIC_ROLE).toString();
  if (!id.isEmpty()) show_topic(id);
}

bool HelpDialog::is_external_link(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == "http" || scheme == "https" || scheme == "mailto");
}

void HelpDialog::on_link(const QUrl& url) {
  if (url.scheme() == QLatin1String("topic")) {
    // For "topic:overview" the scheme is "topic" and the path "overview", which is the id looked
    // up. An unknown id leaves the present page.
    show_topic(url.path());
    return;
  }
  // A link such as "file:" fails this test and is dropped without a message.
  if (is_external_link(url)) link_opener()(url);
}

// An empty opener brings back the desktop's handler, so the stored function can be called without
// a check.
void HelpDialog::set_link_opener(LinkOpener opener) {
  link_opener() =
      opener ? std::move(opener) : [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

HelpDialog* HelpDialog::shared() {
  HelpDialog* w = shared_window();
  // A window that was closed but is not deleted yet is still in the pointer; being invisible, it
  // is reported as none.
  return w != nullptr && w->isVisible() ? w : nullptr;
}

HelpDialog* HelpDialog::open_for(QWidget* parent, const QString& topic_id) {
  QPointer<HelpDialog>& window = shared_window();
  if (window == nullptr || !window->isVisible()) {
    // The old window is closed but may still await deletion. Deleting it later rather than here is
    // safe even if one of its own events is being handled.
    if (window != nullptr) window->deleteLater();
    window = new HelpDialog(parent);
  }
  // With an empty id an open window keeps its page, and a new one stays on the overview from its
  // constructor.
  if (!topic_id.isEmpty()) window->show_topic(topic_id);
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace tessaro
