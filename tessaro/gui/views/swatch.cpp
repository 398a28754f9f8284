// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/gui/views/swatch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "tessaro/core/colorize/recipe.h"
#include "tessaro/core/percentages.h"

namespace tessaro {

namespace {

const char* const SWATCH_QSS =
    "QFrame { background-color: rgba(255,255,255,12); border-radius: 3px; padding: 2px; }";

// Names go into rich text, where an unescaped < or & would be read as markup.
QString esc(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

QString one_decimal(double v) { return QString::number(v, 'f', 1); }

// frac × 100 rounded to the nearest whole number, halves to the even one.
int rounded_percent(double frac) { return static_cast<int>(std::nearbyint(frac * 100.0)); }

QString rich_label_text(QLabel* label, const QString& html) {
  label->setTextFormat(Qt::RichText);
  label->setText(html);
  return html;
}

QString parts_caption(int parts) {
  return parts == 1 ? QStringLiteral("1 part") : QStringLiteral("%1 parts").arg(parts);
}

}  // namespace

std::vector<Dab> mix_dabs(const MatchRecord& match) {
  if (recipe_in_parts(match)) {
    std::vector<Dab> dabs;
    for (const RecipePaint& p : recipe_paints(match)) dabs.push_back({p.rgb, p.share, p.parts});
    return dabs;
  }
  if (match.mix3) {
    const Mix3Match& m = *match.mix3;
    return {{m.rgb_i, m.frac_i}, {m.rgb_j, m.frac_j}, {m.rgb_m, m.frac_m}};
  }
  if (match.mix) {
    const MixMatch& m = *match.mix;
    return {{m.rgb_i, m.frac_i}, {m.rgb_j, 1.0 - m.frac_i}};
  }
  return {};
}

// idx counts from 0 and the title from 1; coverage is a fraction, so idx 0 with 0.1234 reads "Tint
// 1" and 12.3%.
QString swatch_title_html(int idx, Rgb rgb, double coverage) {
  return QStringLiteral(
             "<b>Tint %1</b> \u00b7 coverage %2%<br>"
             "<span style='color:#888; font-size:10px;'>RGB %3,%4,%5</span>")
      .arg(idx + 1)
      .arg(one_decimal(coverage * 100.0))
      .arg(rgb[0])
      .arg(rgb[1])
      .arg(rgb[2]);
}

QString single_line_html(const MatchRecord& match, bool mixes_on) {
  if (!match.single) {
    return QStringLiteral("\u2192 <i style='color:#888;'>no palette loaded</i>");
  }
  const SingleMatch& s = *match.single;
  if (s.dE < GOOD_MATCH_DE) {
    return QStringLiteral("\u2192 <b>%1</b> <span style='color:#888;'>\u0394E %2</span>")
        .arg(esc(s.name), one_decimal(s.dE));
  }
  return QStringLiteral(
             "\u2192 <span style='color:#aaa;'>%1</span> "
             "<span style='color:#c87;'>\u0394E %2 (poor \u2014 %3)</span>")
      .arg(esc(s.name), one_decimal(s.dE),
           mixes_on ? QStringLiteral("use mix") : QStringLiteral("turn on mixes"));
}

QString mixing_note(MixingModel model) {
  return model == MixingModel::paint
             ? QStringLiteral(
                   "Mixes are worked out as paint mixes: the tubes mix as pigments do, in whole "
                   "parts (\u201cmixing\u201d in 4. Tints & acrylics).")
             : QStringLiteral(
                   "Mixes are worked out as screen colours mix: the tubes\u2019 colours are "
                   "averaged as light mixes, in percentages (\u201cmixing\u201d in 4. Tints & "
                   "acrylics).");
}

QString mix_line_html(const MatchRecord& match) {
  const QString indent = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
  if (recipe_in_parts(match)) {
    QString lines;
    for (const RecipePaint& p : recipe_paints(match)) {
      lines += (lines.isEmpty() ? QString() : QStringLiteral("<br>") + indent) +
               QStringLiteral("<b>%1</b> %2").arg(parts_caption(p.parts), esc(p.name));
    }
    const double dE = match.mix3 ? match.mix3->dE : match.mix->dE;
    return QStringLiteral(
               "<span style='color:#88c;'>mix: %1 <span style='color:#888;'>\u0394E "
               "%2</span></span>")
        .arg(lines, one_decimal(dE));
  }
  if (match.mix3) {
    const Mix3Match& m = *match.mix3;
    const std::vector<int> p = largest_remainder_percentages({m.frac_i, m.frac_j, m.frac_m});
    return QStringLiteral(
               "<span style='color:#88c;'>mix: <b>%1%</b> %2<br>%7<b>%3%</b> %4<br>%7<b>%5%</b> "
               "%6 <span style='color:#888;'>\u0394E %8</span></span>")
        .arg(QString::number(p[0]), esc(m.name_i), QString::number(p[1]), esc(m.name_j),
             QString::number(p[2]), esc(m.name_m), indent, one_decimal(m.dE));
  }
  if (match.mix) {
    const MixMatch& m = *match.mix;
    const int fi = rounded_percent(m.frac_i);
    return QStringLiteral(
               "<span style='color:#88c;'>mix: <b>%1%</b> %2<br>%5<b>%3%</b> %4 "
               "<span style='color:#888;'>\u0394E %6</span></span>")
        .arg(QString::number(fi), esc(m.name_i), QString::number(100 - fi), esc(m.name_j), indent,
             one_decimal(m.dE));
  }
  return QString();
}

QString mix_tooltip(const MatchRecord& match) {
  if (recipe_in_parts(match)) {
    QString text;
    for (const RecipePaint& p : recipe_paints(match)) {
      text += (text.isEmpty() ? QString() : QStringLiteral("  +  ")) + parts_caption(p.parts) +
              QStringLiteral(" ") + QString::fromStdString(p.name);
    }
    return text;
  }
  if (match.mix3) {
    const Mix3Match& m = *match.mix3;
    return QStringLiteral("%1% %2  +  %3% %4  +  %5% %6")
        .arg(QString::number(rounded_percent(m.frac_i)), QString::fromStdString(m.name_i),
             QString::number(rounded_percent(m.frac_j)), QString::fromStdString(m.name_j),
             QString::number(rounded_percent(m.frac_m)), QString::fromStdString(m.name_m));
  }
  if (match.mix) {
    const MixMatch& m = *match.mix;
    const int fi = rounded_percent(m.frac_i);
    return QStringLiteral("%1% %2  +  %3% %4")
        .arg(QString::number(fi), QString::fromStdString(m.name_i), QString::number(100 - fi),
             QString::fromStdString(m.name_j));
  }
  return QString();
}

QString plain_tooltip(const QString& text) {
  // Qt guesses whether a tooltip is rich text, so a name that looks like a tag would be rendered
  // as markup. Such text is escaped and wrapped in a paragraph that keeps its double spaces; other
  // text passes unchanged.
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

// ---- MixBlobsView ----

MixBlobsView::MixBlobsView(std::vector<Dab> dabs, int size, QWidget* parent)
    : QWidget(parent), dabs_(std::move(dabs)), size_(size) {
  double sum = 0.0;
  for (Dab& d : dabs_) {
    // The negated test turns NaN into 0 as well as negative shares, so neither reaches the sum or
    // the square root in shapes().
    if (!(d.fraction > 0.0)) d.fraction = 0.0;
    sum += d.fraction;
  }
  // If no share is positive, dividing by 1 leaves them all at 0 instead of making NaN.
  if (sum == 0.0) sum = 1.0;
  // Shares need not add up to 1 on input: 0.2 and 0.6 become 0.25 and 0.75.
  for (Dab& d : dabs_) d.fraction /= sum;
  const int n = static_cast<int>(dabs_.size());
  // One cell per dab with gaps only between cells; the max keeps the gap count from going negative
  // when there are no dabs.
  setFixedSize(size_ * n + GAP_PX * std::max(0, n - 1) + 4, size_ + CAPTION_H_PX);
}

std::vector<MixBlobsView::Shape> MixBlobsView::shapes() const {
  std::vector<double> shares;
  for (const Dab& d : dabs_) shares.push_back(d.fraction);
  const std::vector<int> percents = largest_remainder_percentages(shares);
  std::vector<Shape> out;
  const double s = size_;
  for (size_t i = 0; i < dabs_.size(); ++i) {
    Shape shape;
    const double d = s * std::sqrt(dabs_[i].fraction);
    const double cx = static_cast<double>(i) * (s + GAP_PX) + s / 2.0;
    const double cy = s - d / 2.0;
    shape.circle = QRectF(cx - d / 2.0, cy - d / 2.0, d, d);
    shape.drawn = d >= 1.0;
    shape.caption_rect = QRectF(static_cast<double>(i) * (s + GAP_PX), s, s, CAPTION_H_PX);
    shape.caption =
        dabs_[i].parts > 0 ? parts_caption(dabs_[i].parts) : QStringLiteral("%1%").arg(percents[i]);
    out.push_back(shape);
  }
  return out;
}

void MixBlobsView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen base(QColor(120, 120, 120, 80));
  base.setWidthF(0.6);
  p.setPen(base);
  // The base line that the circles stand on; the captions start right below it.
  p.drawLine(QPointF(0, size_), QPointF(width(), size_));

  QPen outline(QColor(30, 30, 30, 180));
  outline.setWidthF(0.6);
  QFont font = p.font();
  font.setPointSize(7);
  const std::vector<Shape> all = shapes();
  for (size_t i = 0; i < all.size(); ++i) {
    const Shape& shape = all[i];
    if (shape.drawn) {
      const Rgb& c = dabs_[i].rgb;
      p.setPen(outline);
      p.setBrush(QColor(c[0], c[1], c[2]));
      p.drawEllipse(shape.circle);
    }
    // Font and pen are set again for each caption because the outline pen of the circle replaced
    // the text colour.
    p.setFont(font);
    p.setPen(QColor(180, 180, 180));
    p.drawText(shape.caption_rect, Qt::AlignHCenter | Qt::AlignTop, shape.caption);
  }
}

// ---- Swatch ----

Swatch::Swatch(int idx, Rgb rgb, double coverage, const MatchRecord& match, bool mixes_on,
               QWidget* parent)
    : QFrame(parent), idx_(idx) {
  setFrameShape(QFrame::StyledPanel);
  setStyleSheet(QString::fromUtf8(SWATCH_QSS));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 2, 4, 2);
  v->setSpacing(2);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(6);
  lbl_color = new QLabel;
  lbl_color->setFixedSize(34, 34);
  lbl_color->setStyleSheet(QStringLiteral("background-color: rgb(%1,%2,%3);border: 1px solid #444;")
                               .arg(rgb[0])
                               .arg(rgb[1])
                               .arg(rgb[2]));
  top->addWidget(lbl_color);
  if (recipe_in_parts(match)) {
    // The colour the recipe gives, beside the tint's, to judge how close it comes.
    const Rgb mixed = match.mix3 ? match.mix3->rgb_mix : match.mix->rgb_mix;
    const double dE = match.mix3 ? match.mix3->dE : match.mix->dE;
    lbl_mixed = new QLabel;
    lbl_mixed->setFixedSize(34, 34);
    lbl_mixed->setStyleSheet(QStringLiteral("background-color: rgb(%1,%2,%3);border: 1px solid "
                                            "#444;")
                                 .arg(mixed[0])
                                 .arg(mixed[1])
                                 .arg(mixed[2]));
    lbl_mixed->setToolTip(QStringLiteral("The colour this recipe gives (\u0394E %1 to the tint)")
                              .arg(one_decimal(dE)));
    top->addWidget(lbl_mixed);
  }
  std::vector<Dab> dabs = mix_dabs(match);
  if (!dabs.empty()) {
    blobs = new MixBlobsView(std::move(dabs));
    blobs->setToolTip(plain_tooltip(mix_tooltip(match)));
    top->addWidget(blobs);
  }
  lbl_title = new QLabel;
  rich_label_text(lbl_title, swatch_title_html(idx, rgb, coverage));
  lbl_title->setWordWrap(true);
  lbl_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  top->addWidget(lbl_title, 1);
  v->addLayout(top);

  lbl_single = new QLabel;
  rich_label_text(lbl_single, single_line_html(match, mixes_on));
  lbl_single->setWordWrap(true);
  v->addWidget(lbl_single);

  const QString mix = mix_line_html(match);
  if (!mix.isEmpty()) {
    lbl_mix = new QLabel;
    rich_label_text(lbl_mix, mix);
    lbl_mix->setWordWrap(true);
    v->addWidget(lbl_mix);
  }
}

}  // namespace tessaro
