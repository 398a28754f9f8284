// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/outline_svg.h"

#include <gtest/gtest.h>

#include <string>

#include "tessaro/core/errors.h"

namespace tessaro {
namespace {

// What potrace 1.16 writes for a 40 x 30 px mask: a square with a hole.
const char* kPotrace = R"svg(<?xml version="1.0" standalone="no"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 20010904//EN"
 "http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd">
<svg version="1.0" xmlns="http://www.w3.org/2000/svg"
 width="40.000000pt" height="30.000000pt" viewBox="0 0 40.000000 30.000000"
 preserveAspectRatio="xMidYMid meet">
<metadata>
Created by potrace 1.16, written by Peter Selinger 2001-2019
</metadata>
<g transform="translate(0.000000,30.000000) scale(0.100000,-0.100000)"
fill="#000000" stroke="none">
<path d="M60 145 l0 -95 120 0 120 0 0 95 0 95 -120 0 -120 0 0 -95z m120 25
c0 -15 -7 -20 -25 -20 -18 0 -25 5 -25 20 0 15 7 20 25 20 18 0 25 -5 25 -20z"/>
</g>
</svg>
)svg";

std::string wrap(const std::string& body,
                 const std::string& root_attrs = R"(viewBox="0 0 10 10")") {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" )" + root_attrs + ">" + body + "</svg>";
}

using V = PathVerb;

TEST(OutlineSvgTest, ReadsWhatPotraceWrites) {
  const OutlineDrawing d = parse_outline_svg(kPotrace);
  EXPECT_EQ(d.view_w, 40.0);
  EXPECT_EQ(d.view_h, 30.0);
  // The hole is a second subpath of the same path element, so it must not become a shape of its
  // own. ASSERT stops here on a wrong count, because shape 0 is indexed next.
  ASSERT_EQ(d.shapes.size(), 1u);
  const OutlineShape& s = d.shapes[0];
  EXPECT_EQ(s.fill_rgb, (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(s.rule, FillRule::NonZero);
  // Group transform: y' = 30 - y / 10.
  EXPECT_DOUBLE_EQ(s.transform.a, 0.1);
  EXPECT_DOUBLE_EQ(s.transform.d, -0.1);
  EXPECT_DOUBLE_EQ(s.transform.f, 30.0);
  // verb_begin and verb_end index the drawing's shared verb list as a half-open range, so verb_end
  // is one past the shape's last verb.
  const std::vector<V> verbs(d.verbs.begin() + s.verb_begin, d.verbs.begin() + s.verb_end);
  const std::vector<V> expected = {V::Move,  V::Line,  V::Line,  V::Line,  V::Line, V::Line,
                                   V::Line,  V::Line,  V::Line,  V::Close, V::Move, V::Cubic,
                                   V::Cubic, V::Cubic, V::Cubic, V::Close};
  EXPECT_EQ(verbs, expected);
  // A move or a line adds one point, a cubic three and a close none, which makes 22 here.
  ASSERT_EQ(d.points.size(), 1u + 8u + 1u + 12u);
  EXPECT_EQ(d.points[8], (std::array<float, 2>{60, 145}));   // back at the start
  EXPECT_EQ(d.points[9], (std::array<float, 2>{180, 170}));  // "m" from the closed subpath's start
  EXPECT_EQ(d.points.back(), (std::array<float, 2>{180, 170}));
  // Bounds run min x, min y, max x, max y in path units: from the start at (60, 145), x reaches 60
  // + 240 = 300 and y spans 145 - 95 = 50 to 145 + 95 = 240.
  EXPECT_EQ(s.bounds, (std::array<float, 4>{60, 50, 300, 240}));
}

TEST(OutlineSvgTest, PathCommands) {
  struct Case {
    const char* d;
    std::vector<V> verbs;
    std::vector<std::array<float, 2>> points;
  };
  // Extra pairs after a move become lines. S mirrors the previous control point: (2, 1) about (2,
  // 2) gives (2, 3). Q becomes a cubic whose controls lie two thirds of the way to the quadratic
  // one: from (0, 0) and (3, 3) towards (3, 0) that is (2, 0) and (3, 1). Numbers may run
  // together, so "M.5-.5e1 1E1+2" reads as 0.5, -5, 10 and 2. An empty path string is accepted and
  // adds nothing.
  const Case cases[] = {
      {"M1 2 3 4L5,6", {V::Move, V::Line, V::Line}, {{1, 2}, {3, 4}, {5, 6}}},
      {"m1 2 3 4l1-1", {V::Move, V::Line, V::Line}, {{1, 2}, {4, 6}, {5, 5}}},
      {"M1 1H4V5h-1v-2",
       {V::Move, V::Line, V::Line, V::Line, V::Line},
       {{1, 1}, {4, 1}, {4, 5}, {3, 5}, {3, 3}}},
      {"M0 0C1 0 2 1 2 2S3 4 4 4",
       {V::Move, V::Cubic, V::Cubic},
       {{0, 0}, {1, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 4}, {4, 4}}},
      {"M0 0Q3 0 3 3", {V::Move, V::Cubic}, {{0, 0}, {2, 0}, {3, 1}, {3, 3}}},
      // A drawing command after a close begins a new subpath at the old start.
      {"M1 1l2 0 0 2zl-1 0",
       {V::Move, V::Line, V::Line, V::Close, V::Move, V::Line},
       {{1, 1}, {3, 1}, {3, 3}, {1, 1}, {0, 1}}},
      {"M.5-.5e1 1E1+2", {V::Move, V::Line}, {{0.5f, -5}, {10, 2}}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    const OutlineDrawing d = parse_outline_svg(wrap(std::string(R"(<path d=")") + c.d + R"("/>)"));
    // The document holds a single path, so the drawing's whole lists belong to it and need no
    // slicing.
    EXPECT_EQ(d.verbs, c.verbs) << c.d;
    EXPECT_EQ(d.points, c.points) << c.d;
  }
}

// Width and height stand in for the missing viewBox, with or without the px unit. Nested
// transforms apply the inner one first: scaling by 2 and then moving by (1, 2) gives a = 2, e = 1,
// f = 2, where the reverse order would give e = 2 and f = 4.
TEST(OutlineSvgTest, StylesTransformsAndSizes) {
  const OutlineDrawing d = parse_outline_svg(wrap(
      R"svg(<title>t</title><g fill="#808080" transform="translate(1 2)"><g transform="matrix(2,0,0,2,0,0)">)svg"
      R"(<path fill-rule="evenodd" d="M0 0L1 1"/><path fill="none" d="M0 0L1 1"/><path fill="#f00" d="M0 0L1 1"/>)"
      R"(</g></g><!-- c --><path fill="white" d="M0 0L1 1"></path>)",
      R"(width="20" height="8px")"));
  EXPECT_EQ(d.view_w, 20.0);
  EXPECT_EQ(d.view_h, 8.0);
  ASSERT_EQ(d.shapes.size(), 3u);  // the unfilled one is left out
  EXPECT_EQ(d.shapes[0].fill_rgb, (std::array<uint8_t, 3>{128, 128, 128}));
  EXPECT_EQ(d.shapes[0].rule, FillRule::EvenOdd);
  EXPECT_EQ(d.shapes[0].transform.a, 2.0);
  EXPECT_EQ(d.shapes[0].transform.e, 1.0);
  EXPECT_EQ(d.shapes[0].transform.f, 2.0);
  // The path's own fill overrides the grey of the outer group. The even-odd rule was set on the
  // first path only, so this sibling falls back to non-zero.
  EXPECT_EQ(d.shapes[1].fill_rgb, (std::array<uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(d.shapes[1].rule, FillRule::NonZero);
  EXPECT_EQ(d.shapes[2].fill_rgb, (std::array<uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(d.shapes[2].transform.e, 0.0);
  // Three kept shapes of a move and a line each give 6; the path without a fill must leave no
  // verbs behind either.
  EXPECT_EQ(d.verbs.size(), 6u);
}

// Unsupported or malformed input is an error that names its line, as a skipped element would
// change the outline unnoticed. Input without an svg root, empty text included, gets only the bare
// "invalid SVG".
TEST(OutlineSvgTest, RefusesWhatItDoesNotUnderstand) {
  struct Case {
    std::string svg;
    const char* message;
  };
  const Case cases[] = {
      {"", "invalid SVG"},
      {"not an svg", "invalid SVG"},
      {"<html></html>", "invalid SVG"},
      {"<svg", "invalid SVG: line 1: unterminated tag <svg>"},
      {wrap("<rect x='1' y='1' width='2' height='2'/>"),
       "invalid SVG: line 1: unsupported element <rect>"},
      {wrap("\n<path d='M0 0A1 1 0 0 1 2 2'/>"),
       "invalid SVG: line 2: unsupported path command 'A' in path data"},
      {wrap("<path style='fill:red' d='M0 0'/>"),
       "invalid SVG: line 1: unsupported attribute style of <path>"},
      {wrap("<path stroke='#000' d='M0 0'/>"),
       "invalid SVG: line 1: unsupported stroke (outlines are filled, not stroked)"},
      {wrap("<g transform='rotate(30)'/>"),
       "invalid SVG: line 1: unsupported transform \"rotate\""},
      {wrap("<g transform='scale(1,2'/>"), "invalid SVG: line 1: malformed transform"},
      {wrap("<path fill='url(#a)' d='M0 0'/>"),
       "invalid SVG: line 1: unsupported fill \"url(#a)\""},
      {wrap("<path d='M0 0 L1 &amp; 2'/>"),
       "invalid SVG: line 1: unsupported entity in attribute d"},
      {wrap("<path d='L1 1'/>"),
       "invalid SVG: line 1: drawing before the first moveto in path data"},
      {wrap("<path d='M0 0 1'/>"), "invalid SVG: line 1: malformed number in path data"},
      {wrap("<path d='M0 0z 1 1'/>"), "invalid SVG: line 1: number without a command in path data"},
      {wrap("<path d='M1e999 0'/>"), "invalid SVG: line 1: coordinate out of range in path data"},
      {wrap("<path d='M0 0'>x</path>"), "invalid SVG: line 1: unexpected content in <path>"},
      {wrap("<g>text</g>"), "invalid SVG: line 1: unexpected text in <g>"},
      {wrap("<g></svg>"), "invalid SVG: line 1: </svg> closes <g>"},
      {wrap("<path d='M0 0'/>") + "<svg/>",
       "invalid SVG: line 1: content after the end of the document"},
      {R"(<svg viewBox="0 0 10 10"><path d="M0 0 L1 1"/>)", "invalid SVG: line 1: missing </svg>"},
      {R"(<svg width="10mm" height="10mm"/>)",
       "invalid SVG: line 1: no viewBox and no size in pixels"},
      {R"(<svg viewBox="0 0 0 10"/>)", "invalid SVG: line 1: viewBox of no area"},
      {R"(<!DOCTYPE svg [<!ENTITY a "b">]><svg viewBox="0 0 1 1"/>)",
       "invalid SVG: line 1: unsupported doctype with declarations"},
      {R"(<svg viewBox="0 0 1 1" onload="x"/>)",
       "invalid SVG: line 1: unsupported attribute onload of <svg>"},
  };
  for (const Case& c : cases) {
    // A call that returns normally reaches ADD_FAILURE, and an exception of another type ends the
    // test as failed. Messages are compared whole, so rewording one in the parser means changing
    // it here too.
    try {
      parse_outline_svg(c.svg);
      ADD_FAILURE() << "accepted: " << c.svg;
    } catch (const InvalidArgument& e) {
      EXPECT_STREQ(e.what(), c.message) << c.svg;
    }
  }
}

TEST(OutlineSvgTest, DeepNestingAndLongPaths) {
  // Nesting is read without recursion.
  std::string nested;
  for (int i = 0; i < 100000; ++i) nested += "<g>";
  nested += "<path d='M0 0L1 1'/>";
  for (int i = 0; i < 100000; ++i) nested += "</g>";
  EXPECT_EQ(parse_outline_svg(wrap(nested)).shapes.size(), 1u);

  std::string d = "M0 0";
  for (int i = 0; i < 100000; ++i) d += " l1 0";
  const OutlineDrawing long_path = parse_outline_svg(wrap("<path d='" + d + "z'/>"));
  // One move, 100000 lines and one close.
  EXPECT_EQ(long_path.verbs.size(), 100002u);
  // The close adds no point, so the last one is the end of the final line. Whole numbers up to
  // 2^24 are exact in float, so the unit steps add up without rounding.
  EXPECT_EQ(long_path.points.back(), (std::array<float, 2>{100000, 0}));
}

}  // namespace
}  // namespace tessaro
