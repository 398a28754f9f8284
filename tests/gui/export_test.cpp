// SPDX-License-Identifier: GPL-3.0-or-later
// The window's export with the real potrace and real PDFs read back with
// poppler's tools: the whole road through the file dialog, the layout check,
// cancel and close mid-export, exports asked for while a new crop is traced,
// refused stale tints, and sheet images identical to tessaro-cli's.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "gui/gui_test_util.h"
#include "tessaro/core/settings.h"
#include "tessaro/core/svg_size.h"
#include "tessaro/gui/groups/export_group.h"
#include "tessaro/gui/groups/outline_group.h"
#include "tessaro/gui/groups/paneling_group.h"
#include "tessaro/gui/groups/tints_group.h"
#include "tessaro/gui/views/crop_view.h"
#include "tessaro/gui/workers/stage_runner.h"

using namespace tessaro;

namespace {

QByteArray run_tool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(-1) || p.exitCode() != 0) {
    qWarning() << program << args << p.readAllStandardError();
    return {};
  }
  return p.readAllStandardOutput();
}

int pdf_pages(const QString& pdf) {
  for (const QByteArray& line : run_tool("pdfinfo", {pdf}).split('\n')) {
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  }
  return -1;
}

QString pdf_text(const QString& pdf, int first, int last) {
  return QString::fromUtf8(
      run_tool("pdftotext", {"-f", QString::number(first), "-l", QString::number(last), pdf, "-"}));
}

// The images of pages first..last, as pdfimages writes them, in order.
QList<QByteArray> page_images(const QString& pdf, int first, int last) {
  QTemporaryDir dir;
  run_tool("pdfimages", {"-png", "-f", QString::number(first), "-l", QString::number(last), pdf,
                         dir.filePath("img")});
  QList<QByteArray> images;
  for (const QString& name : QDir(dir.path()).entryList(QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(name));
    if (f.open(QIODevice::ReadOnly)) images << f.readAll();
  }
  return images;
}

// tessaro-cli's guide for the same settings and crop.
bool cli_guide(const QString& photo, const Settings& s, const QRect& crop, const QString& pdf,
               const QTemporaryDir& dir) {
  const QString settings = dir.filePath("cli-settings.json");
  write_settings_file(settings.toStdString(), s);
  const QString crop_arg = QStringLiteral("%1,%2,%3,%4")
                               .arg(crop.x())
                               .arg(crop.y())
                               .arg(crop.width())
                               .arg(crop.height());
  QProcess p;
  p.start(QString::fromUtf8(TESSARO_BINARY_DIR) + "/tessaro-cli",
          {photo, "--pdf", pdf, "--settings", settings, "--crop", crop_arg, "--quiet"});
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray file_bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class ExportTest : public QObject {
  Q_OBJECT

  QTemporaryDir home_;
  QTemporaryDir out_;
  std::shared_ptr<test::FakeDialogs> dialogs_;
  std::unique_ptr<MainWindow> w_;

  // coffee.png (600 x 400) loaded, traced, at a small subject height.
  void load_coffee(double height_cm = 30.0) {
    w_->paneling->spn_height->setValue(height_cm);
    w_->load_image_path(test::testdata("coffee.png"));
    QVERIFY(test::wait_idle(*w_));
  }

  void export_to(const QString& path) {
    dialogs_->file_answers.push_back(path);
    QTest::mouseClick(w_->export_group->btn_export, Qt::LeftButton);
  }

 private slots:
  void initTestCase() {
    // The default save folder and the settings live in a fresh home.
    qputenv("HOME", home_.path().toUtf8());
    test::isolate_user_data(home_);
  }

  void init() { QVERIFY(test::open_shown_window(dialogs_, w_)); }

  void cleanup() { w_.reset(); }

  void buttons_follow_the_outlines() {
    ExportGroup* g = w_->export_group;
    QCOMPARE(g->btn_export->text(), QString::fromUtf8("Export multi-page PDF\u2026"));
    QCOMPARE(g->btn_save_svg->text(), QString::fromUtf8("Save vector SVG\u2026"));
    QVERIFY(!g->btn_export->isEnabled());
    QVERIFY(!g->btn_save_svg->isEnabled());
    QCOMPARE(g->btn_export->toolTip(), QString("Export the A4-tiled PDF (outlines at 300 DPI)"));
    QCOMPARE(g->btn_save_svg->toolTip(), QString("Save the pure vector outline as SVG"));
    load_coffee();
    QVERIFY(g->btn_export->isEnabled());
    QVERIFY(g->btn_save_svg->isEnabled());
  }

  void pdf_and_svg_end_to_end() {
    load_coffee();
    const int sheets = w_->paneling->layout()->n_sheets();
    QVERIFY(sheets > 1);

    // Cancelled file dialog: nothing happens. The dialog proposes the photo's
    // name beside it, and no folder was made for it.
    QTest::mouseClick(w_->export_group->btn_export, Qt::LeftButton);
    QCOMPARE(dialogs_->calls.back().kind, QString("save_file_name"));
    QCOMPARE(dialogs_->calls.back().title, QString("Save PDF"));
    const QString photo_dir = QFileInfo(test::testdata("coffee.png")).absolutePath();
    QCOMPARE(dialogs_->calls.back().text, photo_dir + "/coffee.pdf");
    QVERIFY(!QFileInfo::exists(home_.filePath("Tessaro Studio")));
    QVERIFY(!QFileInfo::exists(home_.filePath("Documents/Tessaro Studio")));
    QCOMPARE(dialogs_->last_filter, QString("PDF (*.pdf)"));
    QVERIFY(!w_->exports->busy());

    const QString pdf = out_.filePath("guide.pdf");
    QSignalSpy progress(w_->progress, &QProgressBar::valueChanged);
    export_to(pdf);
    QVERIFY(w_->exports->busy());
    QCOMPARE(w_->export_group->btn_export->text(), QString("Cancel export"));
    QVERIFY(test::wait_export_idle(*w_));
    QCOMPARE(w_->progress->value(), 100);
    QVERIFY(progress.count() > 2);  // it moved through the sheets
    QCOMPARE(w_->status_msg->text(), "PDF saved: " + pdf);
    QCOMPARE(dialogs_->calls.back().kind, QString("information"));
    QCOMPARE(dialogs_->calls.back().title, QString("PDF saved"));
    QCOMPARE(dialogs_->calls.back().text, pdf);
    QCOMPARE(pdf_pages(pdf), 1 + sheets);  // the sheet map first
    QCOMPARE(w_->export_group->btn_export->text(),
             QString::fromUtf8("Export multi-page PDF\u2026"));
    QVERIFY(w_->export_group->btn_export->isEnabled());

    // The drawing exactly as traced, at the canvas size in mm, written whole
    // over an older file.
    const QString svg = out_.filePath("outline.svg");
    QFile old(svg);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));
    old.close();
    dialogs_->file_answers.push_back(svg);
    QTest::mouseClick(w_->export_group->btn_save_svg, Qt::LeftButton);
    QCOMPARE(dialogs_->calls.back().title, QString("Save SVG"));
    QCOMPARE(dialogs_->calls.back().text, photo_dir + "/coffee.svg");
    QCOMPARE(dialogs_->last_filter, QString("SVG (*.svg)"));
    const std::optional<PanelLayout> shown = w_->paneling->layout();
    QVERIFY(shown.has_value());
    const QByteArray written = file_bytes(svg);
    QCOMPARE(written, QByteArray::fromStdString(svg_with_size_mm(
                          w_->document().outlines().svg, shown->target_w_mm, shown->target_h_mm)));
    const QString root = QString::fromUtf8(written.left(written.indexOf("viewBox")));
    QVERIFY2(root.contains(QStringLiteral("width=\"%1mm\"").arg(shown->target_w_mm, 0, 'f', 3)),
             qPrintable(root));
    QVERIFY2(root.contains(QStringLiteral("height=\"%1mm\"").arg(shown->target_h_mm, 0, 'f', 3)),
             qPrintable(root));
    QCOMPARE(w_->status_msg->text(), "SVG saved: " + svg);

    // A folder as target: a message, nothing written.
    dialogs_->file_answers.push_back(out_.path());
    QTest::mouseClick(w_->export_group->btn_save_svg, Qt::LeftButton);
    QCOMPARE(dialogs_->calls.back().kind, QString("critical"));
    QCOMPARE(w_->status_msg->text(), QString("SVG not saved"));
  }

  void invalid_layout_asks_for_no_file() {
    load_coffee();
    w_->paneling->set_imperial(true);
    w_->paneling->spn_margin->setValue(3.0);
    w_->paneling->spn_overlap->setValue(2.5);  // 63.5 mm: no room left
    const size_t calls = dialogs_->calls.size();
    QTest::mouseClick(w_->export_group->btn_export, Qt::LeftButton);
    QCOMPARE(dialogs_->calls.size(), calls + 1);
    QCOMPARE(dialogs_->calls.back().kind, QString("warning"));
    QCOMPARE(dialogs_->calls.back().title, QString("Invalid layout"));
    QCOMPARE(dialogs_->calls.back().text, QString("margin/overlap leave no room on sheet"));
    QVERIFY(!w_->exports->busy());
  }

  // Cancel by the button and by closing the window, over no file and over
  // an existing one: no file is left and an existing one is untouched.
  void cancel_mid_export_leaves_no_file() {
    for (const bool existing : {false, true}) {
      for (const bool by_closing : {false, true}) {
        init();
        load_coffee(250.0);  // a hundred sheets or so: long enough to stop midway
        const QString pdf =
            out_.filePath(QStringLiteral("big-%1-%2.pdf").arg(existing).arg(by_closing));
        if (existing) {
          QFile f(pdf);
          QVERIFY(f.open(QIODevice::WriteOnly));
          f.write("the old guide");
        }
        export_to(pdf);
        QVERIFY(
            QTest::qWaitFor([this] { return w_->status_msg->text().startsWith("Page "); }, 120000));
        StageRunner* runner = w_->exports->runner();
        QVERIFY(runner->running());
        QSignalSpy delivered(runner, &StageRunner::delivered);
        if (by_closing) {
          w_->close();
          QVERIFY(!runner->running());  // stopped, never left running
          QCOMPARE(delivered.count(), 0);
        } else {
          QTest::mouseClick(w_->export_group->btn_export, Qt::LeftButton);
          QVERIFY(!w_->export_group->btn_export->isEnabled());
          QVERIFY(test::wait_export_idle(*w_, 60000));
          QCOMPARE(w_->status_msg->text(), QString("Export cancelled"));
          QCOMPARE(w_->export_group->btn_export->text(),
                   QString::fromUtf8("Export multi-page PDF\u2026"));
          QVERIFY(w_->export_group->btn_export->isEnabled());
          QVERIFY(dialogs_->calls.back().kind != "information");
        }
        if (existing) {
          QCOMPARE(file_bytes(pdf), QByteArray("the old guide"));
        } else {
          QVERIFY(!QFile::exists(pdf));
        }
        QCOMPARE(QDir(out_.path()).entryList({"big-*"}, QDir::Files).size(), existing ? 1 : 0);
        if (existing) QFile::remove(pdf);
        w_.reset();
      }
    }
  }

  // Asked for while the new crop is traced, the export waits and then writes
  // the new crop's outlines: the same sheets tessaro-cli makes of that crop.
  void export_during_a_new_crop_waits_for_its_outlines() {
    load_coffee(20.0);
    const QRect crop(150, 40, 300, 320);
    emit w_->view_src->crop_changed(QRectF(crop));
    QVERIFY(w_->line_art->runner()->busy());
    const QString pdf = out_.filePath("cropped.pdf");
    export_to(pdf);
    QCOMPARE(w_->status_msg->text(),
             QString::fromUtf8("Export waits for the outlines of the current crop\u2026"));
    QVERIFY(test::wait_export_idle(*w_));
    QCOMPARE(w_->status_msg->text(), "PDF saved: " + pdf);
    QCOMPARE(w_->document().outlines().key.crop, crop);
    QVERIFY(w_->document().outlines_current());

    const QString cli_pdf = out_.filePath("cropped-cli.pdf");
    QVERIFY(cli_guide(test::testdata("coffee.png"), w_->collect_settings(), crop, cli_pdf, out_));
    const int sheets = w_->paneling->layout()->n_sheets();
    QCOMPARE(pdf_pages(pdf), 1 + sheets);  // the sheet map first
    QCOMPARE(pdf_pages(cli_pdf), 1 + sheets);
    const QList<QByteArray> mine = page_images(pdf, 1, 1 + sheets);
    QVERIFY(mine.size() >= sheets);
    QVERIFY(mine == page_images(cli_pdf, 1, 1 + sheets));
  }

  // With tints on: numbers, preview and legend pages, and the same sheets as
  // tessaro-cli; tints left from another crop refuse the export.
  void tints_export_matches_the_cli_and_stale_tints_are_refused() {
    // The 2 x 2 px crop below must still trace, as a silhouette does (the
    // drawing finds no line in it), so that it is the tints that are refused.
    w_->outline->cmb_mode->setCurrentText("combined");
    load_coffee(20.0);
    const QRect crop(100, 0, 400, 400);
    emit w_->view_src->crop_changed(QRectF(crop));
    w_->tints->spn_n_colors->setValue(6);
    w_->tints->chk_color_enable->setChecked(true);
    const QString pdf = out_.filePath("tints.pdf");
    export_to(pdf);  // waits for the outlines and the tints
    QVERIFY(test::wait_export_idle(*w_));
    QCOMPARE(w_->status_msg->text(), "PDF saved: " + pdf);
    QVERIFY(w_->colors->export_result() != nullptr);

    const int sheets = w_->paneling->layout()->n_sheets();
    const int pages = pdf_pages(pdf);
    QVERIFY(pages >= sheets + 2);  // the preview page and at least one legend page
    const QString sheet_text = pdf_text(pdf, 1, sheets);
    QVERIFY(sheet_text.contains(QRegularExpression("\\b1\\b")));  // region numbers
    QVERIFY(pdf_text(pdf, pages, pages).size() > pdf_text(pdf, 1, 1).size());

    const QString cli_pdf = out_.filePath("tints-cli.pdf");
    QVERIFY(cli_guide(test::testdata("coffee.png"), w_->collect_settings(), crop, cli_pdf, out_));
    QCOMPARE(pdf_pages(cli_pdf), pages);
    const QList<QByteArray> mine = page_images(pdf, 1, sheets);
    QVERIFY(mine.size() >= sheets);
    QVERIFY(mine == page_images(cli_pdf, 1, sheets));

    // A crop with fewer pixels than tints gets no tint run: the old tints
    // stay shown, and the export refuses them.
    emit w_->view_src->crop_changed(QRectF(10, 10, 2, 2));
    QVERIFY(test::wait_idle(*w_));
    QVERIFY(test::wait_color_idle(*w_));
    QVERIFY(w_->document().colour() != nullptr);
    const size_t calls = dialogs_->calls.size();
    export_to(out_.filePath("stale.pdf"));
    QVERIFY(test::wait_export_idle(*w_));
    QCOMPARE(dialogs_->calls.size(), calls + 2);
    QCOMPARE(dialogs_->calls.back().kind, QString("warning"));
    QCOMPARE(dialogs_->calls.back().title, QString("Export refused"));
    QVERIFY(dialogs_->calls.back().text.contains("tints"));
    QCOMPARE(w_->status_msg->text(), QString("Export refused"));
    QVERIFY(!QFile::exists(out_.filePath("stale.pdf")));
  }
};

QTEST_MAIN(ExportTest)
#include "export_test.moc"
