// Faults the window meets from outside: a signal from the system, settings
// that cannot be saved on close, a palette "file" that is a FIFO or a device.
// Nothing is left half-written, nothing is lost without a word, nothing hangs.
#include <sys/stat.h>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <csignal>

#include "gui/gui_test_util.h"
#include "tessaro/core/checked_file.h"
#include "tessaro/core/paths.h"
#include "tessaro/core/settings.h"
#include "tessaro/gui/app.h"
#include "tessaro/gui/groups/export_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/workers/stage_runner.h"

using namespace tessaro;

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
};

QTEST_MAIN(WindowFaultsTest)
#include "window_faults_test.moc"
