// SPDX-License-Identifier: GPL-3.0-or-later
// The window's document: results count as current only for the photo and
// crop they were made from, whatever the photo's pixels or size.
#include <QTest>
#include <opencv2/core.hpp>

#include "tessaro/gui/document.h"
#include "tessaro/gui/workers/color_job.h"

using namespace tessaro;

class DocumentTest : public QObject {
  Q_OBJECT

 private slots:
  void results_are_current_only_for_their_own_photo_and_crop() {
    Document doc;
    QVERIFY(!doc.cropped());
    QVERIFY(!doc.outlines_current());

    const cv::Mat photo(40, 60, CV_8UC3, cv::Scalar(1, 2, 3));
    doc.set_photo(photo);
    QCOMPARE(doc.crop(), std::optional<QRect>(QRect(0, 0, 60, 40)));
    const InputKey first = doc.key();
    doc.set_outlines({first, cv::Mat(40, 60, CV_8UC1), "<svg/>", cv::Mat()});
    auto colour = std::make_shared<ColorOutcome>();
    colour->key = first;
    doc.set_colour(colour);
    QVERIFY(doc.outlines_current());
    QCOMPARE(doc.current_colour(), std::shared_ptr<const ColorOutcome>(colour));

    // Another crop: both results stale; back to the crop they were made for,
    // current again.
    doc.set_crop(QRect(10, 5, 20, 30));
    QCOMPARE(doc.cropped()->size(), cv::Size(20, 30));
    QVERIFY(!doc.outlines_current());
    QVERIFY(!doc.current_colour());
    doc.set_crop(first.crop);
    QVERIFY(doc.outlines_current());

    // The same photo loaded again is another input: its old results stay
    // shown but are no longer current.
    doc.set_photo(photo);
    QVERIFY(doc.key() != first);
    QCOMPARE(doc.key().crop, first.crop);
    QVERIFY(!doc.outlines_current());
    QVERIFY(!doc.current_colour());
    QVERIFY(doc.colour() != nullptr);
  }
};

QTEST_MAIN(DocumentTest)
#include "document_test.moc"
