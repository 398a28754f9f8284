// SPDX-License-Identifier: GPL-3.0-or-later
// The help: the topic table and its pages, the help window's tree, pages and
// links, the info icons and the "HELP" button.
#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <filesystem>

#include "gui/gui_test_util.h"
#include "tessaro/core/paths.h"
#include "tessaro/gui/dialogs/help_dialog.h"
#include "tessaro/gui/help/help_content.h"
#include "tessaro/gui/views/help_icon.h"

using namespace tessaro;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Walks the rows depth first and returns the first one whose first column reads exactly text. It
// gives null when no row matches, while click_row needs a real row, so pass only texts known to be
// in the tree.
QTreeWidgetItem* tree_item(QTreeWidget* tree, const QString& text) {
  for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
    if ((*it)->text(0) == text) return *it;
  }
  return nullptr;
}

// A real left click at the middle of a tree row.
void click_row(QTreeWidget* tree, QTreeWidgetItem* item) {
  // The rectangle is in viewport coordinates, which is why the click goes to the viewport and not
  // to the tree widget. The row must be laid out and scrolled into view for the click to land on
  // it.
  const QRect r = tree->visualItemRect(item);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

// Where the link to href sits on the shown page, in viewport coordinates.
std::optional<QPoint> link_position(QTextBrowser* page, const QString& href) {
  // A fragment is a run of text with one character format, so a link shows up as a fragment whose
  // format carries its address. The first match wins when a page links to the same address twice.
  QTextDocument* doc = page->document();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.charFormat().anchorHref() != href) continue;
      QTextCursor c(doc);
      // The middle of the link's text keeps the click away from its edges: a link of 10 characters
      // starting at position 40 gives 45.
      c.setPosition(f.position() + f.length() / 2);
      page->setTextCursor(c);
      // Scrolling has to come before cursorRect, whose result is relative to the viewport as it is
      // scrolled at that moment.
      page->ensureCursorVisible();
      return page->cursorRect(c).center();
    }
  }
  return std::nullopt;
}

// Sends both halves of the click, so the icon tests don't depend on whether the widget acts on the
// press or on the release.
void press(QWidget* w, Qt::MouseButton button) {
  QTest::mousePress(w, button, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseRelease(w, button, Qt::NoModifier, QPoint(5, 5));
}

}  // namespace

class HelpTest : public QObject {
  Q_OBJECT

  QTemporaryDir config_;
  // Addresses the help window passed to the link opener, in the order they came.
  QList<QUrl> opened_;

  // Closing only schedules the window's deletion. Sending the deferred deletes by hand carries it
  // out now, so shared() is null when this returns and the next open_for builds a new window.
  static void close_help() {
    if (HelpDialog* h = HelpDialog::shared()) h->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

 private slots:
  // The data directory is redirected before any window exists. The opener stays in place for all
  // tests, so a clicked link starts no browser or mail program.
  void initTestCase() {
    test::isolate_user_data(config_);
    HelpDialog::set_link_opener([this](const QUrl& url) { opened_ << url; });
  }
  void cleanup() {
    close_help();
    opened_.clear();
  }
  // The opener captures this object, so it is taken out before the object goes.
  void cleanupTestCase() { HelpDialog::set_link_opener(nullptr); }

  void every_topic_has_a_page_under_its_title() {
    int listed = 0;
    QSet<QString> seen;
    const QSet<QString> allowed = {"h1", "h2", "p", "ul", "ol",   "li",
                                   "b",  "i",  "a", "br", "code", "img"};
    const QRegularExpression img(QStringLiteral("<img src=\"([^\"]*)\""));
    const QRegularExpression tag(QStringLiteral("</?([a-zA-Z0-9]+)"));
    const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    for (const HelpCategory& cat : SIDEBAR) {
      for (const std::string& id : cat.topic_ids) {
        ++listed;
        QVERIFY2(!seen.contains(qs(id)), id.c_str());
        seen << qs(id);
        const auto t = TOPICS.find(id);
        QVERIFY2(t != TOPICS.end(), id.c_str());
        QCOMPARE(qs(t->second.category), qs(cat.title));

        QTextDocument doc;
        doc.setHtml(qs(t->second.html));
        const QTextBlock first = doc.begin();
        QCOMPARE(first.blockFormat().headingLevel(), 1);
        QCOMPARE(first.text(), qs(t->second.title));

        const QString html = qs(t->second.html);
        for (auto m = tag.globalMatch(html); m.hasNext();) {
          const QString name = m.next().captured(1).toLower();
          QVERIFY2(allowed.contains(name), qPrintable(qs(id) + ": <" + name + ">"));
        }
        QCOMPARE(html.count(QStringLiteral("<h1>")), 1);
        // Pictures come from the help folder's img/.
        for (auto m = img.globalMatch(html); m.hasNext();) {
          const std::filesystem::path file =
              paths::help_dir() / "img" / m.next().captured(1).toStdString();
          QVERIFY2(std::filesystem::is_regular_file(file), file.string().c_str());
        }
        for (auto m = href.globalMatch(html); m.hasNext();) {
          const QUrl url(m.next().captured(1));
          if (url.scheme() == "topic") {
            QVERIFY2(TOPICS.count(url.path().toStdString()), qPrintable(url.toString()));
          } else {
            // Outside addresses only on the last category's pages.
            QVERIFY2(HelpDialog::is_external_link(url), qPrintable(url.toString()));
            QCOMPARE(qs(cat.title), QString("About & Legal"));
          }
        }
      }
    }
    QCOMPARE(listed, 53);
    QCOMPARE(size_t(listed), TOPICS.size());
    QStringList titles;
    for (const HelpCategory& cat : SIDEBAR) titles << qs(cat.title);
    QCOMPARE(titles, QStringList({"Concepts", "Controls", "Step-by-step guide", "About & Legal"}));
    QVERIFY(TOPICS.at("lines_vs_colour").html.find("href=\"topic:painting_order\"") !=
            std::string::npos);
    QVERIFY(TOPICS.at("ctrl_pdf_numbers").html.find("href=\"topic:painting_order\"") !=
            std::string::npos);
    const std::string& privacy = TOPICS.at("privacy").html;
    QVERIFY(privacy.find("Nothing leaves your computer") != std::string::npos);
    QVERIFY(privacy.find("no network connections") != std::string::npos);
  }

  void window_tree_follows_the_sidebar() {
    // Without a topic id the window starts on the overview.
    HelpDialog* h = HelpDialog::open_for(nullptr);
    QCOMPARE(h->windowTitle(), QString::fromUtf8("Tessaro Studio \u2014 Help"));
    QVERIFY(!h->isModal());
    QCOMPARE(h->size(), QSize(900, 640));
    QCOMPARE(h->minimumSize(), QSize(640, 420));
    QCOMPARE(h->current_topic(), QString("overview"));
    QCOMPARE(h->tree()->currentItem()->text(0), QString("What is Tessaro Studio?"));
    QVERIFY(h->tree()->currentItem()->isSelected());
    QVERIFY(h->tree()->font().pointSizeF() >= 11);
    QCOMPARE(h->tree()->topLevelItemCount(), int(SIDEBAR.size()));
    for (int c = 0; c < h->tree()->topLevelItemCount(); ++c) {
      QTreeWidgetItem* top = h->tree()->topLevelItem(c);
      QCOMPARE(top->text(0), qs(SIDEBAR[c].title));
      QVERIFY(top->font(0).bold());
      // A category row can't be selected, so a click on it leaves the highlight on the topic being
      // read.
      QVERIFY(!(top->flags() & Qt::ItemIsSelectable));
      QVERIFY(top->isExpanded());
      QCOMPARE(top->childCount(), int(SIDEBAR[c].topic_ids.size()));
      for (int i = 0; i < top->childCount(); ++i) {
        // Rows keep the sidebar's order: child i of category c is the topic with id topic_ids[i],
        // shown under its title from the table.
        QCOMPARE(top->child(i)->text(0), qs(TOPICS.at(SIDEBAR[c].topic_ids[i]).title));
      }
    }
    QVERIFY(h->page()->toHtml().contains("What is Tessaro Studio?"));
    QVERIFY(h->page()->document()->defaultStyleSheet().isEmpty());

    // A click on a topic row shows it; a category row does nothing.
    h->show();
    QVERIFY(QTest::qWaitForWindowExposed(h));
    click_row(h->tree(), tree_item(h->tree(), "Blur"));
    QCOMPARE(h->current_topic(), QString("ctrl_blur"));
    // The page itself is kept for comparison, since current_topic() alone would not show that a
    // click on the category had replaced the text.
    const QString page_before = h->page()->toHtml();
    QTreeWidgetItem* category = tree_item(h->tree(), "Step-by-step guide");
    click_row(h->tree(), category);
    QCOMPARE(h->current_topic(), QString("ctrl_blur"));
    QCOMPARE(h->page()->toHtml(), page_before);
    QVERIFY(!category->isSelected());
  }

  void links_switch_pages_or_go_to_the_desktop() {
    HelpDialog* h = HelpDialog::open_for(nullptr, "ctrl_pdf_numbers");
    // Nothing here calls show(): open_for does that itself. The wait is for the layout that
    // link_position and the click rely on.
    QVERIFY(QTest::qWaitForWindowExposed(h));
    QCOMPARE(h->current_topic(), QString("ctrl_pdf_numbers"));
    const std::optional<QPoint> at = link_position(h->page(), "topic:painting_order");
    QVERIFY(at);
    QTest::mouseClick(h->page()->viewport(), Qt::LeftButton, Qt::NoModifier, *at);
    QCOMPARE(h->current_topic(), QString("painting_order"));
    QCOMPARE(h->tree()->currentItem()->text(0), QString("Region numbering & painting order"));
    QVERIFY(h->tree()->currentItem()->isSelected());
    // The link changed the page of the same window and opened no second one.
    QCOMPARE(HelpDialog::shared(), h);

    // Web and mail addresses go to the desktop; nothing else is opened.
    for (const char* url : {"https://example.org/a", "http://example.org", "mailto:a@example.org",
                            "file:///etc/passwd", "/etc/passwd", "help.html", "foo:bar",
                            "javascript:alert(1)", "smb://server/share", "topic:no_such_topic"}) {
      // Emitting the signal reaches the window's handler directly, so addresses that stand on no
      // help page can be tried too.
      emit h->page()->anchorClicked(QUrl(url));
    }
    // Three of the ten addresses get through, in the order given: only the schemes https, http and
    // mailto. The unknown topic is neither opened nor shown, which the next check confirms.
    QCOMPARE(opened_, QList<QUrl>({QUrl("https://example.org/a"), QUrl("http://example.org"),
                                   QUrl("mailto:a@example.org")}));
    QCOMPARE(h->current_topic(), QString("painting_order"));

    // A real click on the support page's mail link.
    h->show_topic("contact_support");
    // Drops the three addresses recorded above, so that the list holds just what the mail link
    // adds.
    opened_.clear();
    const std::optional<QPoint> mail =
        link_position(h->page(), "mailto:support@tessaro-studio.example");
    QVERIFY(mail);
    QTest::mouseClick(h->page()->viewport(), Qt::LeftButton, Qt::NoModifier, *mail);
    QCOMPARE(opened_, QList<QUrl>({QUrl("mailto:support@tessaro-studio.example")}));
  }

  void info_icons_open_their_topic() {
    QWidget host;
    auto* n_colors = new HelpIcon("ctrl_n_colors", &host);
    auto* missing = new HelpIcon("no_such_topic", &host);
    // The icons are moved apart so that they don't lie on top of each other.
    missing->move(30, 0);
    auto* palette = new HelpIcon("ctrl_palette", &host);
    palette->move(60, 0);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The first line of the tip is the topic's title; an id that is not in the table gives "Open
    // help" instead.
    QCOMPARE(n_colors->toolTip(), QString("Number of tints\n(click for full help)"));
    QCOMPARE(palette->toolTip(), QString("Acrylic palette\n(click for full help)"));
    QCOMPARE(missing->toolTip(), QString("Open help\n(click for full help)"));

    // An open window on the overview switches to the icon's topic.
    HelpDialog* h = HelpDialog::open_for(&host, "overview");
    press(n_colors, Qt::LeftButton);
    QCOMPARE(HelpDialog::shared(), h);
    QCOMPARE(h->current_topic(), QString("ctrl_n_colors"));
    QCOMPARE(h->tree()->currentItem()->text(0), QString("Number of tints"));
    QVERIFY(h->tree()->currentItem()->isSelected());

    // A missing topic opens (or raises) the window and keeps the page.
    press(missing, Qt::LeftButton);
    QCOMPARE(HelpDialog::shared(), h);
    QCOMPARE(h->current_topic(), QString("ctrl_n_colors"));
    close_help();
    // With no window open there is no page to keep, so the unknown topic starts a new window on
    // the overview.
    press(missing, Qt::LeftButton);
    QVERIFY(HelpDialog::shared() != nullptr);
    QCOMPARE(HelpDialog::shared()->current_topic(), QString("overview"));
    close_help();

    // Other buttons open nothing.
    press(palette, Qt::RightButton);
    // This holds only because close_help() ran just before the press: a window left open would
    // still be shared.
    QVERIFY(HelpDialog::shared() == nullptr);
  }

  // Tries the button in three states: no help window, a window on another topic, and a window that
  // was closed. The second reuses the window, the third makes a new one, and all end on the
  // overview.
  void help_button_opens_the_overview_afresh() {
    auto w = test::make_window(std::make_shared<test::FakeDialogs>());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTest::mouseClick(w->btn_help, Qt::LeftButton);
    // A QPointer turns null by itself when the window is deleted, which the check after
    // close_help() needs.
    QPointer<HelpDialog> first = HelpDialog::shared();
    QVERIFY(first);
    QCOMPARE(first->parentWidget(), w.get());
    QCOMPARE(first->current_topic(), QString("overview"));
    first->show_topic("guide_step3");
    QTest::mouseClick(w->btn_help, Qt::LeftButton);
    QCOMPARE(HelpDialog::shared(), first.data());
    QCOMPARE(first->current_topic(), QString("overview"));

    // Leaving the overview first shows that the new window does not take up the page the old one
    // was closed on.
    first->show_topic("guide_step3");
    close_help();
    QVERIFY(first.isNull());  // a closed window is released
    QTest::mouseClick(w->btn_help, Qt::LeftButton);
    QVERIFY(HelpDialog::shared() != nullptr);
    QCOMPARE(HelpDialog::shared()->current_topic(), QString("overview"));
    QVERIFY(HelpDialog::shared()->isVisible());

    // Every info icon of the window names a control's topic that the tree
    // also reaches.
    const QSet<QString> tree_only = {"ctrl_units", "ctrl_grid", "ctrl_outline_grey"};
    const QList<HelpIcon*> icons = w->findChildren<HelpIcon*>();
    // Without this check a window with no icons at all would pass the loop.
    QVERIFY(!icons.isEmpty());
    for (HelpIcon* icon : icons) {
      const auto t = TOPICS.find(icon->topic_id().toStdString());
      QVERIFY2(t != TOPICS.end(), qPrintable(icon->topic_id()));
      QCOMPARE(qs(t->second.category), QString("Controls"));
      QVERIFY2(!tree_only.contains(icon->topic_id()), qPrintable(icon->topic_id()));
    }
  }
};

// Makes the application object and runs the private slots as tests. The moc file is included below
// because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(HelpTest)
#include "help_test.moc"
