// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the widget tests: a Dialogs that answers at once and records
// what it was asked, the test photos, drops and waiting for loads and runs.
#pragma once

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <memory>
#include <vector>

#include "tessaro/gui/dialogs/dialogs.h"
#include "tessaro/gui/document.h"
#include "tessaro/gui/main_window.h"
#include "tessaro/gui/presenters/color_presenter.h"
#include "tessaro/gui/presenters/export_presenter.h"
#include "tessaro/gui/presenters/line_art_presenter.h"
#include "tessaro/gui/views/zoom_view.h"
#include "tessaro/gui/workers/color_job.h"
#include "tessaro/gui/workers/stage_runner.h"

namespace tessaro::test {

// A test photo: in $TESSARO_TESTDATA when set, else in the folder "testdata"
// the build links beside the test program.
inline QString testdata(const char* name) {
  const QString env = qEnvironmentVariable("TESSARO_TESTDATA");
  const QString dir =
      env.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/testdata") : env;
  return dir + QLatin1Char('/') + QString::fromUtf8(name);
}

// Records every call; questions are answered No, file dialogs cancelled and
// the colour dialog cancelled unless an answer was queued.
class FakeDialogs : public Dialogs {
 public:
  struct Call {
    QString kind, title, text;
  };
  std::vector<Call> calls;
  std::deque<bool> question_answers;
  std::deque<QString> file_answers;
  std::deque<QColor> color_answers;
  QString last_filter;  // of the last file dialog

  void critical(QWidget*, const QString& title, const QString& text) override {
    calls.push_back({"critical", title, text});
  }
  void warning(QWidget*, const QString& title, const QString& text) override {
    calls.push_back({"warning", title, text});
  }
  void information(QWidget*, const QString& title, const QString& text) override {
    calls.push_back({"information", title, text});
  }
  bool question(QWidget*, const QString& title, const QString& text) override {
    calls.push_back({"question", title, text});
    return take(question_answers, false);
  }
  QString save_file_name(QWidget*, const QString& title, const QString& preset,
                         const QString& filter) override {
    calls.push_back({"save_file_name", title, preset});
    last_filter = filter;
    return take(file_answers, QString());
  }
  QString open_file_name(QWidget*, const QString& title, const QString& start,
                         const QString& filter) override {
    calls.push_back({"open_file_name", title, start});
    last_filter = filter;
    return take(file_answers, QString());
  }
  QColor color(QWidget*, const QColor&, const QString& title) override {
    calls.push_back({"color", title, QString()});
    return take(color_answers, QColor());
  }

 private:
  template <typename T>
  static T take(std::deque<T>& answers, T fallback) {
    if (answers.empty()) return fallback;
    T v = answers.front();
    answers.pop_front();
    return v;
  }
};

// Points the per-user data directory at a fresh temporary directory, so no
// test reads or writes the real settings.
inline void isolate_user_data(QTemporaryDir& dir) {
  qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
}

inline std::unique_ptr<MainWindow> make_window(std::shared_ptr<FakeDialogs> dialogs,
                                               QSize screen = QSize(1280, 800)) {
  MainWindow::Options options;
  options.dialogs = std::move(dialogs);
  options.available_screen = [screen] { return std::optional<QSize>(screen); };
  return std::make_unique<MainWindow>(options);
}

// The start of most window tests: fresh dialogs and a new window, shown;
// false when the window never appeared.
inline bool open_shown_window(std::shared_ptr<FakeDialogs>& dialogs,
                              std::unique_ptr<MainWindow>& window) {
  dialogs = std::make_shared<FakeDialogs>();
  window = make_window(dialogs);
  window->show();
  return QTest::qWaitForWindowExposed(window.get());
}

// Waits until no photo is being read and no line-art run is going on (nor a
// queued re-run).
inline bool wait_idle(const MainWindow& w, int timeout_ms = 60000) {
  return QTest::qWaitFor([&w] { return !w.loading() && !w.line_art->runner()->busy(); },
                         timeout_ms);
}

// Waits until no colour run is going on or due (debounce included).
inline bool wait_color_idle(const MainWindow& w, int timeout_ms = 120000) {
  return QTest::qWaitFor(
      [&w] { return !w.colors->runner()->busy() && !w.colors->debounce_timer()->isActive(); },
      timeout_ms);
}

// Waits until no export is asked for or running.
inline bool wait_export_idle(const MainWindow& w, int timeout_ms = 300000) {
  return QTest::qWaitFor([&w] { return !w.exports->busy(); }, timeout_ms);
}

// Waits until a line-art run is going on (a dropped photo is read first).
inline bool wait_busy(const MainWindow& w, int timeout_ms = 60000) {
  return QTest::qWaitFor([&w] { return w.line_art->runner()->busy(); }, timeout_ms);
}

inline QMimeData* mime_with_urls(const QList<QUrl>& urls) {
  auto* mime = new QMimeData;
  mime->setUrls(urls);
  return mime;
}

// Delivers a drop of urls to the view, as the desktop would; returns whether
// the view accepted it.
inline bool drop_on(ZoomView* view, const QList<QUrl>& urls) {
  std::unique_ptr<QMimeData> mime(mime_with_urls(urls));
  const QPointF at(10, 10);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view->viewport(), &enter);
  QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view->viewport(), &drop);
  return drop.isAccepted();
}

}  // namespace tessaro::test
