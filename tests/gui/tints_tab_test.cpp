// SPDX-License-Identifier: GPL-3.0-or-later
// The Tints tab and its swatches: texts, thresholds, percentages, dabs, order
// and escaping, on hand-made match records and on a real colour run.
#include <QLabel>
#include <QTest>
#include <opencv2/imgproc.hpp>

#include "gui/gui_test_util.h"
#include "tessaro/core/colorize/color_run.h"
#include "tessaro/core/export/master.h"
#include "tessaro/core/palette/builtin_palettes.h"
#include "tessaro/gui/views/color_pictures.h"
#include "tessaro/gui/views/swatch.h"
#include "tessaro/gui/views/tints_tab.h"
#include "tessaro/gui/views/zoom_view.h"

using namespace tessaro;

namespace {

// Fills only the single match, so mix and mix3 stay empty and the record stands for a tint that
// has one paint and no proposed mix.
MatchRecord single_only(double dE,
                        const std::string& name = "Maimeri Polycolor 018 \u00b7 Bianco") {
  MatchRecord r;
  r.single = SingleMatch{0, name, dE};
  return r;
}

// Only the first share is set; the second has to come from what is left, so 0.35 is expected to
// show as 35% and 65%. The single match stays in the record with a difference of 6.0, above the
// 4.0 limit.
MatchRecord two_mix(double frac_i) {
  MatchRecord r = single_only(6.0);
  MixMatch m;
  m.i = 0;
  m.j = 1;
  m.frac_i = frac_i;
  m.dE = 1.26;
  m.name_i = "Giallo";
  m.name_j = "Blu";
  m.rgb_i = {255, 236, 0};
  m.rgb_j = {30, 58, 138};
  r.mix = m;
  return r;
}

// Keeps the two-paint mix beside the three-paint one, so a test can tell which of them is shown.
// The shares are stored as given, so the caller picks values that add up to 1.
MatchRecord three_mix(double fi, double fj, double fm) {
  MatchRecord r = two_mix(0.5);
  Mix3Match m;
  m.i = 0;
  m.j = 1;
  m.m = 2;
  m.frac_i = fi;
  m.frac_j = fj;
  m.frac_m = fm;
  m.dE = 0.44;
  m.name_i = "Giallo";
  m.name_j = "Blu";
  m.name_m = "Bianco";
  m.rgb_i = {255, 236, 0};
  m.rgb_j = {30, 58, 138};
  m.rgb_m = {245, 245, 240};
  r.mix3 = m;
  return r;
}

// Lists the captions in shape order, including those of shapes that are not drawn.
QStringList captions(const MixBlobsView& v) {
  QStringList out;
  for (const MixBlobsView::Shape& s : v.shapes()) out << s.caption;
  return out;
}

// Two large fields and a sprinkle of 2 x 2 dots that merging absorbs whole.
cv::Mat fields_with_specks() {
  cv::Mat img(120, 160, CV_8UC3, cv::Scalar(40, 40, 200));       // BGR: red
  // Blue takes 100 of the 160 columns, 12000 of 19200 pixels, and red keeps the other 60.
  img(cv::Rect(0, 0, 100, 120)).setTo(cv::Scalar(200, 60, 30));  // blue
  // Five rows of six dots, 120 pixels in all. None touches the edge at column 100 or the border of
  // the picture, so each dot lies wholly inside one field.
  for (int y = 10; y < 110; y += 20) {
    for (int x = 10; x < 150; x += 25) img(cv::Rect(x, y, 2, 2)).setTo(cv::Scalar(30, 200, 40));
  }
  return img;
}

}  // namespace

class TintsTabTest : public QObject {
  Q_OBJECT

 private slots:
  // Both 3.96 and 4.0 print as 4.0, yet only the second is poor. The limit is tested on the raw
  // value, and 4.0 itself already falls on the poor side.
  void single_paint_line_follows_the_unrounded_threshold() {
    const QString good = single_line_html(single_only(3.96));
    QVERIFY(good.contains("<b>Maimeri Polycolor 018 \u00b7 Bianco</b>"));
    QVERIFY(good.contains("\u0394E 4.0</span>"));
    QVERIFY(!good.contains("poor"));

    const QString poor = single_line_html(single_only(4.0));
    QVERIFY(poor.contains("<span style='color:#aaa;'>Maimeri Polycolor 018 \u00b7 Bianco</span>"));
    QVERIFY(poor.contains("\u0394E 4.0 (poor \u2014 use mix)"));

    QCOMPARE(single_line_html(MatchRecord{}),
             QString::fromUtf8("\u2192 <i style='color:#888;'>no palette loaded</i>"));
  }

  void two_paint_mix_percentages_agree_everywhere() {
    const MatchRecord r = two_mix(0.35);
    const QString line = mix_line_html(r);
    QCOMPARE(line, QString::fromUtf8("<span style='color:#88c;'>mix: <b>35%</b> Giallo<br>"
                                     "&nbsp;&nbsp;&nbsp;&nbsp;<b>65%</b> Blu "
                                     "<span style='color:#888;'>\u0394E 1.3</span></span>"));
    QCOMPARE(mix_tooltip(r), QString("35% Giallo  +  65% Blu"));
    Swatch s(0, {120, 130, 90}, 0.25, r);
    QVERIFY(s.blobs != nullptr);
    QCOMPARE(captions(*s.blobs), QStringList({"35%", "65%"}));
    QCOMPARE(s.blobs->toolTip(), QString("35% Giallo  +  65% Blu"));
    // Two cells of 34 with one gap of 6 and 4 more make 78 wide; the height is 34 plus 11 for the
    // rest.
    QCOMPARE(s.blobs->size(), QSize(34 * 2 + 6 + 4, 34 + 11));
  }

  // 47.5% rounds up to 48% twice, which with 5% would make 101%. The line and the captions take
  // the extra point off the second paint, giving 48, 47 and 5, while the tooltip rounds each share
  // by itself.
  void three_paint_mix_adds_up_in_line_but_not_in_tooltip() {
    const MatchRecord r = three_mix(0.475, 0.475, 0.05);
    const QString line = mix_line_html(r);
    QVERIFY(line.contains("mix: <b>48%</b> Giallo<br>"));
    QVERIFY(line.contains("&nbsp;&nbsp;&nbsp;&nbsp;<b>47%</b> Blu<br>"));
    QVERIFY(
        line.contains("&nbsp;&nbsp;&nbsp;&nbsp;<b>5%</b> Bianco <span style='color:#888;'>"
                      "\u0394E 0.4</span>"));
    QCOMPARE(mix_tooltip(r), QString("48% Giallo  +  48% Blu  +  5% Bianco"));
    Swatch s(0, {120, 130, 90}, 0.25, r);
    QVERIFY(s.blobs != nullptr);
    QCOMPARE(s.blobs->dabs().size(), size_t{3});  // the three-paint mix wins over the two
    QCOMPARE(captions(*s.blobs), QStringList({"48%", "47%", "5%"}));
    // Three cells have two gaps, hence 12 where the two-paint view has 6.
    QCOMPARE(s.blobs->size(), QSize(34 * 3 + 12 + 4, 45));
  }

  // A recipe in parts reads in parts everywhere, most parts first, with the
  // colour it gives beside the tint's square; the tab says which model.
  void recipe_in_parts_shows_parts_and_its_colour() {
    MatchRecord r = two_mix(0.25);
    r.mix->parts_i = 1;
    r.mix->parts_j = 3;
    r.mix->rgb_mix = {60, 90, 110};
    QCOMPARE(mix_line_html(r),
             QString::fromUtf8("<span style='color:#88c;'>mix: <b>3 parts</b> Blu<br>"
                               "&nbsp;&nbsp;&nbsp;&nbsp;<b>1 part</b> Giallo "
                               "<span style='color:#888;'>\u0394E 1.3</span></span>"));
    QCOMPARE(mix_tooltip(r), QString("3 parts Blu  +  1 part Giallo"));
    Swatch s(0, {120, 130, 90}, 0.25, r);
    QVERIFY(s.blobs != nullptr);
    QCOMPARE(captions(*s.blobs), QStringList({"3 parts", "1 part"}));
    QCOMPARE(s.blobs->dabs()[0].rgb, (Rgb{30, 58, 138}));
    QVERIFY(s.lbl_mixed != nullptr);
    QVERIFY(s.lbl_mixed->styleSheet().startsWith("background-color: rgb(60,90,110);"));
    QVERIFY(s.lbl_mixed->toolTip().contains("\u0394E 1.3"));
    QVERIFY(Swatch(0, {1, 2, 3}, 0.5, two_mix(0.25)).lbl_mixed == nullptr);  // shares: none

    TintsTab tab;
    QVERIFY(tab.lbl_mixing->text().contains("as paint mixes"));
    tab.set_mixing(MixingModel::screen);
    QVERIFY(tab.lbl_mixing->text().contains("as screen colours mix"));
    const ColorResult res =
        run_color(fields_with_specks(), {3, 50, true, false}, builtin_maimeri_polycolor());
    tab.set_results(res.qr, res.matches);
    QVERIFY(tab.lbl_mixing->isVisibleTo(&tab));  // the swatches never take it away
    QCOMPARE(tab.swatches().size(), size_t{3});
  }

  void zero_share_has_a_caption_but_no_dab() {
    MixBlobsView v({{{255, 0, 0}, 0.6}, {{0, 0, 255}, 0.4}, {{255, 255, 255}, 0.0}});
    const std::vector<MixBlobsView::Shape> shapes = v.shapes();
    QVERIFY(shapes[0].drawn && shapes[1].drawn);
    QVERIFY(!shapes[2].drawn);
    QCOMPARE(shapes[2].caption, QString("0%"));
    // Every dab stands on the baseline; areas follow the shares.
    QCOMPARE(shapes[0].circle.bottom(), 34.0);
    QCOMPARE(shapes[1].circle.bottom(), 34.0);
    // The diameter goes with the square root of the share, which makes the area proportional to
    // it: 0.6 gives about 26.3 of the full 34.
    QVERIFY(qAbs(shapes[0].circle.width() - 34 * std::sqrt(0.6)) < 1e-9);

    // Negative shares count as 0, and the rest is normalised.
    MixBlobsView odd({{{0, 0, 0}, -1.0}, {{0, 0, 0}, 2.0}});
    // The clamp must come before the division: -1 becomes 0 and the total is 2, giving 0% and
    // 100%. Dividing by the raw sum of 1 would give -100% and 200%.
    QCOMPARE(captions(odd), QStringList({"0%", "100%"}));
  }

  void dabs_are_painted_in_their_colours() {
    MixBlobsView v({{{255, 0, 0}, 0.5}, {{0, 0, 255}, 0.5}});
    QImage img(v.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before the widget is rendered into it.
    img.fill(Qt::transparent);
    v.render(&img);
    const QRectF first = v.shapes()[0].circle;
    // Sampled at the centre, away from the rim where smoothing could blend the colour.
    QCOMPARE(img.pixelColor(first.center().toPoint()), QColor(255, 0, 0));
    QCOMPARE(img.pixelColor(v.shapes()[1].circle.center().toPoint()), QColor(0, 0, 255));
  }

  void names_from_files_are_shown_as_text() {
    const std::string evil = "<img src=x>";
    const QString line = single_line_html(single_only(2.0, evil));
    QVERIFY(line.contains("&lt;img src=x&gt;"));
    QVERIFY(!line.contains("<img"));
    MatchRecord r = two_mix(0.5);
    r.mix->name_i = evil;
    QVERIFY(!mix_line_html(r).contains("<img"));
    Swatch s(0, {1, 2, 3}, 0.5, r);
    // Qt shows a tooltip as rich text when it looks like markup, so names need escaping here as
    // well as in the labels.
    QVERIFY(!s.blobs->toolTip().contains("<img"));
    QVERIFY(s.blobs->toolTip().contains("&lt;img src=x&gt;"));
    // A name that is not markup stays as typed, "%1" included.
    QCOMPARE(mix_tooltip(two_mix(0.5)), QString("50% Giallo  +  50% Blu"));
    // Chained QString::arg calls would take a "%2" inside the first name for a placeholder and put
    // a later value there.
    r.mix->name_i = "Rosso %2";
    QVERIFY(mix_tooltip(r).startsWith("50% Rosso %2  +  50% Blu"));
  }

  void tab_shows_a_real_result_largest_coverage_first() {
    const ColorResult res =
        run_color(fields_with_specks(), {3, 50, true, false}, builtin_maimeri_polycolor());
    TintsTab tab;
    tab.resize(900, 600);
    tab.set_results(res.qr, res.matches);
    QVERIFY(tab.view->has_pixmap());
    QCOMPARE(tab.view->pixmap().size(), QSize(160, 120));

    const std::vector<Swatch*> sw = tab.swatches();
    QCOMPARE(sw.size(), size_t{3});
    // The swatches are in display order, so coverage is looked up through each one's own tint
    // index. Equal neighbours are allowed.
    for (size_t i = 1; i < sw.size(); ++i) {
      QVERIFY(res.qr.coverage[sw[i - 1]->index()] >= res.qr.coverage[sw[i]->index()]);
    }
    // The green specks are absorbed whole: their tint is listed last at 0.0 %.
    QVERIFY(sw.back()->lbl_title->text().contains("coverage 0.0%"));
    // 12000 / 19200 is 62.5% only if the 20 dots inside the blue field count as blue; without
    // their 80 pixels it would read 62.1%.
    QVERIFY(sw.front()->lbl_title->text().contains("coverage 62.5%"));
    // The number in the title is the tint's index plus one, not its place in the sorted list.
    QVERIFY(sw.front()->lbl_title->text().startsWith(
        QString("<b>Tint %1</b> \u00b7 coverage").arg(sw.front()->index() + 1)));
    // Only the 22 characters before the numbers are compared, as the exact tint comes from the
    // colour run.
    QCOMPARE(sw.front()->lbl_color->styleSheet().left(22), QString("background-color: rgb("));

    // A second result replaces the swatches; no result empties the tab.
    tab.set_results(res.qr, res.matches);
    QCOMPARE(tab.swatches().size(), size_t{3});
    tab.clear_results();
    QVERIFY(tab.swatches().empty());
    QVERIFY(!tab.view->has_pixmap());
    QCOMPARE(tab.view->placeholder(), QString("Drag & drop an image here"));
  }

  // Without paints the tints still get swatches, but blobs and lbl_mix are null, so code using
  // them has to check first.
  void empty_palette_gives_unmatched_swatches() {
    const ColorResult res = run_color(fields_with_specks(), {3, 50, true, true}, Palette{});
    TintsTab tab;
    tab.set_results(res.qr, res.matches);
    for (Swatch* s : tab.swatches()) {
      QVERIFY(s->lbl_single->text().contains("no palette loaded"));
      QVERIFY(s->blobs == nullptr);
      QVERIFY(s->lbl_mix == nullptr);
    }
  }

  void zone_pictures_mark_both_sides_of_a_boundary() {
    cv::Mat labels(4, 5, CV_32S, cv::Scalar(0));
    labels(cv::Rect(3, 0, 2, 4)).setTo(1);  // a vertical edge between columns 2 and 3
    const cv::Mat mask = label_boundary_mask(labels);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x)
        QCOMPARE(int(mask.at<uint8_t>(y, x)), (x == 2 || x == 3) ? 255 : 0);
    }
    const QImage black = toned_zones_image(mask, 0);
    // Tone 0 blackens the marked pixels and leaves the rest white; tone 255 makes the boundary
    // vanish into the white.
    QCOMPARE(black.pixelColor(2, 1), QColor(0, 0, 0));
    QCOMPARE(black.pixelColor(0, 1), QColor(255, 255, 255));
    const QImage white = toned_zones_image(mask, 255);
    for (int x = 0; x < 5; ++x) QCOMPARE(white.pixelColor(x, 0), QColor(255, 255, 255));
    // One single tint: no boundary at all.
    QCOMPARE(cv::countNonZero(label_boundary_mask(cv::Mat(6, 6, CV_32S, cv::Scalar(3)))), 0);
  }
};

// Provides main with the application object that has to exist before any of these widgets is
// built.
QTEST_MAIN(TintsTabTest)
#include "tints_tab_test.moc"
