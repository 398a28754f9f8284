// SPDX-License-Identifier: GPL-3.0-or-later
// Repetition: windows closed while their line-art, colour, zone-tone and
// export workers run, and new runs started while old ones finish, many times
// over. Nothing may
// crash, hang or (under the sanitizers) leak. TESSARO_STRESS_ITERATIONS sets
// the number of rounds (a few dozen by default; scripts/sanitize runs more).
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "gui/gui_test_util.h"
#include "tessaro/gui/groups/export_group.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/views/crop_view.h"
#include "tessaro/gui/workers/stage_runner.h"

using namespace tessaro;

class StressTest : public QObject {
  Q_OBJECT

  QTemporaryDir config_;

  static int iterations() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TESSARO_STRESS_ITERATIONS", &ok);
    return ok && n > 0 ? n : 40;
  }

 private slots:
  void initTestCase() { test::isolate_user_data(config_); }

  void closing_and_restarting_while_workers_run() {
    auto dialogs = std::make_shared<test::FakeDialogs>();
    QRandomGenerator rng(20261216);  // the same rounds every time
    const QString photos[] = {test::testdata("camera.png"), test::testdata("horse.png"),
                              test::testdata("coffee.png")};
    const int rounds = iterations();
    int closed_while_busy = 0;
    for (int round = 0; round < rounds; ++round) {
      auto w = test::make_window(dialogs);
      w->show();
      w->tints->spn_n_colors->setValue(2 + int(rng.bounded(6)));
      w->tints->chk_color_enable->setChecked(rng.bounded(4) != 0);
      w->load_image_path(photos[rng.bounded(3)]);
      // Every other round closes before the event loop turns once, so the
      // load just started is surely still going whatever the machine's
      // speed; the others at a random moment.
      const bool at_once = round % 2 == 0;
      // New crops while the runs for the old ones are still going.
      const int crops = int(rng.bounded(4));
      for (int c = 0; c < crops; ++c) {
        if (!at_once) QTest::qWait(int(rng.bounded(40)));
        const auto x = double(rng.bounded(100)), y = double(rng.bounded(100));
        emit w->view_src->crop_changed(QRectF(x, y, 200 + x, 200 + y));
      }
      if (!at_once) QTest::qWait(int(rng.bounded(60)));
      if (w->loading() || w->line_art->runner()->busy() || w->colors->runner()->busy())
        ++closed_while_busy;
      QPointer<StageRunner> colour = w->colors->runner();
      w->close();
      w.reset();  // waits for every job: none is abandoned while running
      QVERIFY(colour.isNull());
    }
    QVERIFY2(
        closed_while_busy * 2 >= rounds,
        qPrintable(
            QString("%1 of %2 rounds closed a busy window").arg(closed_while_busy).arg(rounds)));
    qInfo("%d rounds, %d closed while a worker ran", rounds, closed_while_busy);
  }

  // Exports and zone tones on a window with its results: closed at a random
  // moment, the export leaves either nothing or a whole PDF, never a partial
  // or temporary file.
  void closing_during_exports_and_zone_tones() {
    auto dialogs = std::make_shared<test::FakeDialogs>();
    QRandomGenerator rng(20261217);
    const int rounds = std::max(4, iterations() / 4);
    int closed_while_exporting = 0;
    for (int round = 0; round < rounds; ++round) {
      QTemporaryDir out;
      const QString pdf = out.filePath("guide.pdf");
      auto w = test::make_window(dialogs);
      w->show();
      const bool tints = rng.bounded(2) != 0;
      w->tints->spn_n_colors->setValue(2 + int(rng.bounded(6)));
      w->tints->chk_color_enable->setChecked(tints);
      w->load_image_path(test::testdata(rng.bounded(2) ? "coffee.png" : "horse.png"));
      QVERIFY(test::wait_idle(*w));
      if (tints) QVERIFY(test::wait_color_idle(*w));
      dialogs->file_answers.push_back(pdf);
      w->export_group->btn_export->click();
      // Every third round closes before the event loop turns once, so the
      // export just started is surely still going, whatever the speed.
      const bool at_once = round % 3 == 0;
      for (int i = at_once ? 0 : int(rng.bounded(5)); i > 0; --i) {
        w->sld_zone_grey->setValue(int(rng.bounded(256)));
        QTest::qWait(int(rng.bounded(10)));
      }
      if (at_once) {
        QVERIFY(w->exports->busy());
      } else if (rng.bounded(4) == 0) {
        QVERIFY(test::wait_export_idle(*w));  // to the end
      } else {
        QTest::qWait(int(rng.bounded(400)));
      }
      if (w->exports->busy()) ++closed_while_exporting;
      w->close();
      w.reset();
      const QStringList left = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
      QVERIFY2(left.isEmpty() || left == QStringList{"guide.pdf"}, qPrintable(left.join(", ")));
      if (!left.isEmpty()) {
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.size() > 1000);
        f.seek(f.size() - 32);
        QVERIFY(f.readAll().contains("%%EOF"));
      }
    }
    QVERIFY2(closed_while_exporting > 0, "no round closed a window during its export");
    qInfo("%d rounds, %d closed during an export", rounds, closed_while_exporting);
  }
};

QTEST_MAIN(StressTest)
#include "stress_test.moc"
