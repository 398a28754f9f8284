// SPDX-License-Identifier: GPL-3.0-or-later
// Faults the window meets from outside: a signal from the system, settings
// that cannot be saved on close, a palette "file" that is a FIFO or a device.
// Nothing is left half-written, nothing is lost without a word, nothing hangs.
#include <sys/stat.h>
#include <unistd.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <filesystem>

#include "gui/gui_test_util.h"
#include "tessaro/core/checked_file.h"
#include "tessaro/core/controls.h"
#include "tessaro/core/palette/palette.h"
#include "tessaro/core/paths.h"
#include "tessaro/core/settings.h"
#include "tessaro/gui/app.h"
#include "tessaro/gui/groups/export_group.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/groups/settings_row.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/presenters/line_art_presenter.h"
#include "tessaro/gui/workers/stage_runner.h"

using namespace tessaro;
namespace fs = std::filesystem;

namespace {

QByteArray file_bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString standard_file() { return QString::fromStdString(paths::settings_path().string()); }

struct FaultGuard {
  ~FaultGuard() { clear_write_fault(); }
};

}  // namespace

class WindowFaultsTest : public QObject {
  Q_OBJECT

  QTemporaryDir home_;
  QTemporaryDir out_;
  std::shared_ptr<test::FakeDialogs> dialogs_;
  std::unique_ptr<MainWindow> w_;

 private slots:
  void initTestCase() {
    qputenv("HOME", home_.path().toUtf8());
    test::isolate_user_data(home_);
  }

  void init() { QVERIFY(test::open_shown_window(dialogs_, w_)); }

  void cleanup() { w_.reset(); }

  // A full or read-only settings folder: the user is told and may save the
  // settings elsewhere; the old file stays as it was.
  void settings_that_cannot_be_saved_are_not_lost_silently() {
    QFile::remove(standard_file());
    write_settings_file(paths::settings_path(), Settings{});
    const QByteArray old = file_bytes(standard_file());
    for (const bool elsewhere : {false, true}) {
      init();
      w_->paneling->spn_height->setValue(123.0);
      const QString other = out_.filePath(QStringLiteral("elsewhere-%1.json").arg(elsewhere));
      if (elsewhere) {
        dialogs_->question_answers.push_back(true);
        dialogs_->file_answers.push_back(other);
      }
      FaultGuard guard;
      inject_write_fault(WriteStep::Write, 1, ENOSPC);
      w_->close();
      QVERIFY(!dialogs_->calls.empty());
      QCOMPARE(dialogs_->calls.front().kind, QString("question"));
      QCOMPARE(dialogs_->calls.front().title, QString("Settings not saved"));
      QVERIFY2(dialogs_->calls.front().text.contains("No space left on device"),
               qPrintable(dialogs_->calls.front().text));
      QCOMPARE(file_bytes(standard_file()), old);
      if (elsewhere) {
        const Settings saved = read_settings_file(other.toStdString());
        QCOMPARE(saved.paneling.height_cm, 123.0);
      }
      QCOMPARE(QFile::exists(other), elsewhere);
      // No temporary file is left beside them.
      QCOMPARE(QDir(QFileInfo(standard_file()).path()).entryList(QDir::Files | QDir::Hidden),
               (QStringList{"settings.json", "window.json"}));
    }
  }

  // "Load JSON…" on what is no regular file, or on a file far too large,
  // says so at once instead of blocking or filling the memory.
  void palette_load_refuses_devices_fifos_and_huge_files() {
    const QString fifo = out_.filePath("pipe.json");
    QVERIFY(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
    const QString huge = out_.filePath("huge.json");
    {
      QFile f(huge);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QVERIFY(f.resize(qint64(200) << 20));
    }
    w_->tints->chk_color_enable->setChecked(true);  // the buttons follow the switch
    const Palette before = w_->colors->palette();
    for (const QString& path : {QStringLiteral("/dev/zero"), fifo, huge}) {
      dialogs_->file_answers.push_back(path);
      w_->tints->btn_palette_load->click();
      QVERIFY(!dialogs_->calls.empty());
      QCOMPARE(dialogs_->calls.back().kind, QString("critical"));
      const QString text = dialogs_->calls.back().text;
      QVERIFY2(
          text.contains(path == huge ? "a palette file of at most 8 MB" : "not a regular file"),
          qPrintable(text));
      QVERIFY(w_->colors->palette() == before);
    }
  }

  // SIGTERM during a long export: the window closes as if the user closed
  // it, the export is cancelled without a file left, the settings are saved.
  void sigterm_closes_the_window_as_closing_does() {
    close_on_quit_signals(*w_);
    w_->paneling->spn_height->setValue(250.0);
    w_->load_image_path(test::testdata("coffee.png"));
    QVERIFY(test::wait_idle(*w_));
    const QString pdf = out_.filePath("big.pdf");
    dialogs_->file_answers.push_back(pdf);
    QTest::mouseClick(w_->export_group->btn_export, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([this] { return w_->status_msg->text().startsWith("Page "); }, 120000));
    QVERIFY(w_->exports->runner()->running());
    ::raise(SIGTERM);
    QVERIFY(QTest::qWaitFor([this] { return !w_->isVisible(); }, 60000));
    QVERIFY(!w_->exports->runner()->running());
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(QDir(out_.path()).entryList({"*big.pdf*"}, QDir::Files | QDir::Hidden), QStringList{});
    QCOMPARE(read_settings_file(paths::settings_path()).paneling.height_cm, 250.0);
    QVERIFY(dialogs_->calls.size() <= 1 || dialogs_->calls.back().kind != "question");
  }

  // A settings file the window cannot read is said at start and kept aside
  // byte for byte; closing then writes the window's values beside it.
  void an_unreadable_settings_file_is_said_and_kept() {
    const QByteArray huge(qint64(2) << 20, ' ');
    const struct {
      QByteArray bytes;
      const char* said;
    } cases[] = {
        {R"({"paneling": {"height_cm": 42, "margin_mm": 7}, "color": {"n_colors": 12,}})",
         "invalid JSON"},
        {R"({"paneling": {"height_cm": "tall"}})", "\"paneling.height_cm\" must be a number"},
        {huge, "too large"},
    };
    const QString bad = standard_file() + ".bad";
    for (const auto& c : cases) {
      cleanup();
      QFile::remove(bad);
      {
        QFile f(standard_file());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
      }
      init();
      QTRY_VERIFY(!dialogs_->calls.empty());
      const test::FakeDialogs::Call said = dialogs_->calls.front();
      QCOMPARE(said.kind, QString("warning"));
      QVERIFY2(said.text.contains("settings.json could not be read: ") &&
                   said.text.contains(c.said) && said.text.contains("kept as " + bad),
               qPrintable(said.text));
      QCOMPARE(w_->paneling->spn_height->value(), controls::HEIGHT.metric.initial);
      QCOMPARE(file_bytes(bad), c.bytes);
      w_->paneling->spn_height->setValue(77.0);
      w_->close();
      QCOMPARE(read_settings_file(paths::settings_path()).paneling.height_cm, 77.0);
      QCOMPARE(file_bytes(bad), c.bytes);
    }
    // Nor moved aside (a folder the user may not write): not written over.
    if (::geteuid() == 0) return;  // root writes any folder
    cleanup();
    QFile::remove(bad);
    const QByteArray broken = "{\"color\": {\"n_colors\": 12,}}";
    {
      QFile f(standard_file());
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(broken);
    }
    const QString folder = QFileInfo(standard_file()).path();
    QVERIFY(::chmod(folder.toLocal8Bit().constData(), 0500) == 0);
    init();
    QTRY_VERIFY(!dialogs_->calls.empty());
    QVERIFY2(dialogs_->calls.front().text.contains("not saved over it"),
             qPrintable(dialogs_->calls.front().text));
    w_->close();
    QVERIFY(::chmod(folder.toLocal8Bit().constData(), 0700) == 0);
    QCOMPARE(file_bytes(standard_file()), broken);
    QCOMPARE(dialogs_->calls.back().title, QString("Settings not saved"));
    QFile::remove(standard_file());
  }

  // No save replaces the photo being worked on, whatever the spelling, nor
  // the PDF an export is writing; the user is told why.
  void saves_never_replace_the_photo_or_the_export() {
    const QString photo = out_.filePath("mycoffee.png");
    QFile::remove(photo);
    QVERIFY(QFile::copy(test::testdata("coffee.png"), photo));
    const QByteArray bytes = file_bytes(photo);
    w_->load_image_path(photo);
    QVERIFY(test::wait_idle(*w_));
    QVERIFY(w_->export_group->btn_export->isEnabled());
    const QString spellings[] = {photo, out_.path() + "/./sub/../mycoffee.png"};
    for (QPushButton* button : {w_->export_group->btn_export, w_->export_group->btn_save_svg,
                                w_->settings_row->btn_save_settings}) {
      for (const QString& target : spellings) {
        dialogs_->calls.clear();
        dialogs_->file_answers.push_back(target);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(test::wait_export_idle(*w_));
        QVERIFY2(!dialogs_->calls.empty() && dialogs_->calls.back().kind == "critical",
                 qPrintable(button->text()));
        QVERIFY2(dialogs_->calls.back().text.contains("is the photo you are working on"),
                 qPrintable(dialogs_->calls.back().text));
        QCOMPARE(file_bytes(photo), bytes);
      }
    }
    // While an export writes its PDF, neither the SVG nor the settings go there.
    w_->paneling->spn_height->setValue(250.0);
    QVERIFY(test::wait_idle(*w_));
    const QString pdf = out_.filePath("guide.pdf");
    dialogs_->file_answers.push_back(pdf);
    QTest::mouseClick(w_->export_group->btn_export, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([this] { return w_->status_msg->text().startsWith("Page "); }, 120000));
    for (QPushButton* button :
         {w_->export_group->btn_save_svg, w_->settings_row->btn_save_settings}) {
      dialogs_->file_answers.push_back(pdf);
      QTest::mouseClick(button, Qt::LeftButton);
      QVERIFY2(dialogs_->calls.back().text.contains("is the PDF being exported"),
               qPrintable(dialogs_->calls.back().text));
    }
    w_->exports->cancel_export();
    QVERIFY(test::wait_export_idle(*w_));
    QVERIFY(!QFile::exists(pdf));
  }

  // A file name that reads as markup is shown as the characters it is, in
  // the Source group and in the status bar: no red, no picture loaded.
  void file_names_are_shown_as_plain_text() {
    const QString name = "<font color=red size=7>BIG<img src=big.png>";
    QImage red(120, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(out_.filePath("big.png")));
    const QString photo = out_.filePath(name + ".png");
    QVERIFY(QFile::copy(test::testdata("coffee.png"), photo));
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(out_.path()));
    w_->load_image_path(photo);
    QVERIFY(test::wait_idle(*w_));
    QVERIFY(w_->lbl_file->text().startsWith(name));
    dialogs_->file_answers.push_back(out_.filePath(name + ".json"));
    QTest::mouseClick(w_->settings_row->btn_save_settings, Qt::LeftButton);
    QVERIFY(w_->status_msg->text().contains(name));
    for (QLabel* label : {w_->lbl_file, w_->status_msg}) {
      const QImage shown = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
      int reddish = 0;
      for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
          const QColor c = shown.pixelColor(x, y);
          reddish += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
      QVERIFY2(reddish == 0, qPrintable(label->objectName() + QString::number(reddish)));
      QVERIFY2(label->sizeHint().height() < 60,
               qPrintable(QString::number(label->sizeHint().height())));
    }
    QVERIFY(QDir::setCurrent(cwd));
  }

  // A potrace that never ends: the run says so after a while without
  // progress, and "Stop" on the status bar ends it, potrace included.
  void a_hung_potrace_is_stopped_from_the_status_bar() {
    const QString pid_file = out_.filePath("potrace.pid");
    const QString stand_in = out_.filePath("potrace-that-hangs");
    {
      QFile f(stand_in);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 600\n").arg(pid_file).toUtf8());
    }
    QVERIFY(::chmod(stand_in.toLocal8Bit().constData(), 0700) == 0);
    paths::set_potrace_override(stand_in.toStdString());
    w_->line_art->stall_timer()->setInterval(200);
    w_->load_image_path(test::testdata("coffee.png"));
    QVERIFY(test::wait_busy(*w_));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pid_file) && !file_bytes(pid_file).isEmpty(), 30000);
    const pid_t pid = file_bytes(pid_file).trimmed().toInt();
    QVERIFY(pid > 0);
    QTRY_VERIFY(w_->status_msg->text().contains("no progress for a long time"));
    QVERIFY(w_->btn_stop_trace->isVisible());
    QVERIFY(!w_->export_group->btn_export->isEnabled());
    QTest::mouseClick(w_->btn_stop_trace, Qt::LeftButton);
    QVERIFY(test::wait_idle(*w_, 10000));
    paths::set_potrace_override("");
    QCOMPARE(w_->status_msg->text(), QString("Tracing stopped."));
    QVERIFY(!w_->btn_stop_trace->isVisible());
    QVERIFY(w_->outline->btn_process->isEnabled());
    QCOMPARE(::kill(pid, 0), -1);  // ended and reaped
    QCOMPARE(errno, ESRCH);
    // The real potrace traces again.
    QTest::mouseClick(w_->outline->btn_process, Qt::LeftButton);
    QVERIFY(test::wait_busy(*w_));
    QVERIFY(test::wait_idle(*w_));
    QVERIFY(w_->document().outlines_current());
  }

  // Two stored palettes of one name placed by hand: listed apart, and the
  // second chosen comes back as the second when the window opens again.
  void stored_palettes_of_one_name_are_told_apart() {
    cleanup();
    const fs::path dir = paths::palette_dir();
    Palette first;
    first.name = "One";
    first.paints = {{"Rosso", "", "", {200, 0, 0}}};
    first.save(dir / "a.json");
    Palette second = first;
    second.paints[0].rgb = {0, 0, 200};
    second.save(dir / "b.json");
    init();
    QComboBox* combo = w_->tints->cmb_palette;
    const int a = combo->findText(QString::fromUtf8("\U0001F4C1 One"));
    const int b = combo->findText(QString::fromUtf8("\U0001F4C1 One (2)"));
    QVERIFY(a >= 0 && b >= 0);
    QCOMPARE(combo->findText(QString::fromUtf8("\U0001F4C1 One"), Qt::MatchExactly), a);
    combo->setCurrentIndex(b);
    QVERIFY(w_->colors->palette() == second);
    w_->close();
    init();
    QCOMPARE(w_->tints->cmb_palette->currentText(), QString::fromUtf8("\U0001F4C1 One (2)"));
    QVERIFY(w_->colors->palette() == second);
    fs::remove(dir / "a.json");
    fs::remove(dir / "b.json");
  }

  // Values a control cannot show as written are named, at start and when
  // loaded, and the file is taken.
  void values_taken_otherwise_than_written_are_named() {
    cleanup();
    const QByteArray json =
        R"({"color": {"enable": 1, "n_colors": 8.9}, "paneling": {"height_cm": 80, "height_cm": 90}})";
    const QString file = out_.filePath("odd.json");
    for (const QString& path : {standard_file(), file}) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(json);
    }
    init();
    QTRY_VERIFY(!dialogs_->calls.empty());
    dialogs_->file_answers.push_back(file);
    QTest::mouseClick(w_->settings_row->btn_load_settings, Qt::LeftButton);
    QCOMPARE(dialogs_->calls.size(), size_t(3));  // at start, the file dialog, after loading
    for (const test::FakeDialogs::Call& said : {dialogs_->calls[0], dialogs_->calls[2]}) {
      QCOMPARE(said.kind, QString("warning"));
      for (const char* note : {"\"color.enable\": 1 is not true or false; taken as true",
                               "\"color.n_colors\": 8.9 is not a whole number; kept 8",
                               "\"paneling.height_cm\": given twice; the last is used"})
        QVERIFY2(said.text.contains(note), qPrintable(said.text));
    }
    QVERIFY(w_->tints->chk_color_enable->isChecked());
    QCOMPARE(w_->paneling->spn_height->value(), 90.0);
    QFile::remove(standard_file());
  }
};

QTEST_MAIN(WindowFaultsTest)
#include "window_faults_test.moc"
