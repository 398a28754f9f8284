// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/paneling.h"

#include <gtest/gtest.h>

#include "tessaro/core/errors.h"

namespace tessaro {
namespace {

// The width follows from the pixel aspect: 3000 x 4000 at 170 cm is 1275 mm wide, and (1275 - 12)
// / 188 = 6.7 gives 7 portrait columns. Turning the sheet swaps the two steps, so a square subject
// goes from 9 x 7 to 7 x 9.
TEST(PanelingTest, GridSizes) {
  struct Case {
    int w_px, h_px;
    double height_cm;
    const char* orient;
    int cols, rows;
  };
  // At 28.7 cm the subject is exactly as tall as one portrait window (287 mm), so one row is
  // enough; the extra 0.1 mm at 28.71 cm needs a second.
  const Case cases[] = {
      {1000, 1000, 170.0, "portrait", 9, 7}, {1000, 1000, 170.0, "landscape", 7, 9},
      {3000, 4000, 170.0, "portrait", 7, 7}, {3000, 4000, 170.0, "landscape", 5, 9},
      {500, 500, 20.0, "portrait", 1, 1},    {500, 500, 28.7, "portrait", 2, 1},
      {500, 500, 28.71, "portrait", 2, 2},   {2000, 1000, 60.0, "portrait", 7, 3},
  };
  for (const Case& c : cases) {
    const PanelLayout l = compute_layout(c.w_px, c.h_px, c.height_cm, c.orient);
    EXPECT_EQ(l.cols, c.cols) << c.w_px << "x" << c.h_px << " " << c.height_cm << " " << c.orient;
    EXPECT_EQ(l.rows, c.rows) << c.w_px << "x" << c.h_px << " " << c.height_cm << " " << c.orient;
    EXPECT_EQ(l.n_sheets(), c.cols * c.rows);
    EXPECT_EQ(l.orientation, c.orient);
  }
}

TEST(PanelingTest, WindowsOfTheSquareExample) {
  // The defaults are A4 portrait, a 5 mm margin and a 12 mm overlap: 210 x 297 less 10 each way
  // leaves 200 x 287, and less the overlap gives steps of 188 and 275.
  const PanelLayout l = compute_layout(1000, 1000, 170.0);
  EXPECT_DOUBLE_EQ(l.target_w_mm, 1700.0);
  EXPECT_DOUBLE_EQ(l.usable_w(), 200.0);
  EXPECT_DOUBLE_EQ(l.usable_h(), 287.0);
  EXPECT_DOUBLE_EQ(l.step_x(), 188.0);
  EXPECT_DOUBLE_EQ(l.step_y(), 275.0);
  // Column 8 starts at 8 * 188 = 1504 and is cut to the 196 mm left of 1700; row 6 starts at 6 *
  // 275 = 1650 and keeps only 50.
  const RectMm last_col = l.tile_rect_mm(8, 0);
  EXPECT_DOUBLE_EQ(last_col.x, 1504.0);
  EXPECT_DOUBLE_EQ(last_col.w, 196.0);
  const RectMm last_row = l.tile_rect_mm(0, 6);
  EXPECT_DOUBLE_EQ(last_row.y, 1650.0);
  EXPECT_DOUBLE_EQ(last_row.h, 50.0);
  // Neighbours share exactly the overlap and the windows reach the far edges.
  for (int c = 0; c + 1 < l.cols; ++c) {
    const RectMm a = l.tile_rect_mm(c, 0), b = l.tile_rect_mm(c + 1, 0);
    EXPECT_NEAR(a.x + a.w - b.x, 12.0, 1e-9);
  }
  EXPECT_DOUBLE_EQ(last_col.x + last_col.w, 1700.0);
}

// An overlap as wide as the window makes the step zero, so no number of columns would get across
// the subject. With the overlap at 0 the step is the whole window width.
TEST(PanelingTest, MarginAndOverlap) {
  // A 3 in margin leaves portrait windows 57.6 mm wide.
  EXPECT_THROW(compute_layout(1000, 1000, 100.0, "portrait", 76.2, 57.6), InvalidArgument);
  const PanelLayout l = compute_layout(1000, 1000, 100.0, "portrait", 76.2, 0.0);
  EXPECT_NEAR(l.step_x(), 57.6, 1e-9);
  // Without overlap the windows meet edge to edge.
  const RectMm a = l.tile_rect_mm(0, 0), b = l.tile_rect_mm(1, 0);
  EXPECT_NEAR(a.x + a.w, b.x, 1e-9);
}

TEST(PanelingTest, Errors) {
  struct Case {
    int w_px, h_px;
    double height_cm;
    const char* orient;
    double margin, overlap;
    const char* message;
  };
  // The first sheet count is 36171 columns (6799988 / 188, rounded up) by 7 rows. The second is
  // 120 x 32, from steps of 100 and 187 mm.
  const Case cases[] = {
      {0, 100, 170, "portrait", 5, 12, "source dimensions must be positive"},
      {100, -1, 170, "portrait", 5, 12, "source dimensions must be positive"},
      {100, 100, 0, "portrait", 5, 12, "target_h_cm must be positive"},
      {100, 100, -3, "portrait", 5, 12, "target_h_cm must be positive"},
      {100, 100, 170, "sideways", 5, 12, "sideways"},
      {100, 100, 170, "portrait", 76.2, 57.6, "margin/overlap leave no room on sheet"},
      {100, 100, 170, "portrait", 105, 0, "margin/overlap leave no room on sheet"},
      // A thin crop: 6.8 km wide at 170 cm.
      {4000, 1, 170, "portrait", 5, 12, "too many sheets (253197); reduce the subject size"},
      {2000, 1000, 600, "portrait", 30, 50, "too many sheets (3840); reduce the subject size"},
  };
  for (const Case& c : cases) {
    try {
      compute_layout(c.w_px, c.h_px, c.height_cm, c.orient, c.margin, c.overlap);
      // Reached only when nothing was thrown. It records the failure without leaving the test, so
      // the remaining cases still run.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const InvalidArgument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The largest subject the controls allow still lays out.
  EXPECT_EQ(compute_layout(1000, 1000, 600.0, "portrait", 30, 50).n_sheets(), 60 * 32);
}

TEST(PanelingTest, OtherPapers) {
  // The 1000 x 1000 px crop at 170 cm (1700 x 1700 mm) with the default
  // margin and overlap, on every paper in both orientations.
  struct Case {
    const char* paper;
    const char* orient;
    double sheet_w, sheet_h;
    int cols, rows;
    double last_x, last_w, last_y, last_h;  // last column's and last row's windows
  };
  // Letter portrait, for example, has steps of 193.9 and 257.4 mm, so column 8 starts at 1551.2
  // and has 148.8 mm left. Landscape rows hold the same numbers with x and y exchanged.
  const Case cases[] = {
      {"a4", "portrait", 210.0, 297.0, 9, 7, 1504.0, 196.0, 1650.0, 50.0},
      {"a4", "landscape", 297.0, 210.0, 7, 9, 1650.0, 50.0, 1504.0, 196.0},
      {"letter", "portrait", 215.9, 279.4, 9, 7, 1551.2, 148.8, 1544.4, 155.6},
      {"letter", "landscape", 279.4, 215.9, 7, 9, 1544.4, 155.6, 1551.2, 148.8},
      {"a3", "portrait", 297.0, 420.0, 7, 5, 1650.0, 50.0, 1592.0, 108.0},
      {"a3", "landscape", 420.0, 297.0, 5, 7, 1592.0, 108.0, 1650.0, 50.0},
  };
  for (const Case& c : cases) {
    const PanelLayout l = compute_layout(1000, 1000, 170.0, c.orient, 5.0, 12.0, c.paper);
    const std::string what = std::string(c.paper) + " " + c.orient;
    EXPECT_EQ(l.paper, c.paper) << what;
    EXPECT_EQ(l.sheet_w_mm, c.sheet_w) << what;
    EXPECT_EQ(l.sheet_h_mm, c.sheet_h) << what;
    EXPECT_EQ(l.cols, c.cols) << what;
    EXPECT_EQ(l.rows, c.rows) << what;
    // All these grids have several columns and rows, so the first window is never cut short and
    // shows the full usable size.
    const RectMm first = l.tile_rect_mm(0, 0);
    EXPECT_DOUBLE_EQ(first.w, c.sheet_w - 10.0) << what;
    EXPECT_DOUBLE_EQ(first.h, c.sheet_h - 10.0) << what;
    const RectMm col = l.tile_rect_mm(l.cols - 1, 0), row = l.tile_rect_mm(0, l.rows - 1);
    EXPECT_NEAR(col.x, c.last_x, 1e-9) << what;
    EXPECT_NEAR(col.w, c.last_w, 1e-9) << what;
    EXPECT_NEAR(row.y, c.last_y, 1e-9) << what;
    EXPECT_NEAR(row.h, c.last_h, 1e-9) << what;
    // Neighbours still share exactly the overlap.
    const RectMm next = l.tile_rect_mm(1, 1);
    EXPECT_NEAR(first.x + first.w - next.x, 12.0, 1e-9) << what;
    EXPECT_NEAR(first.y + first.h - next.y, 12.0, 1e-9) << what;
  }
  // A4 is the default, and an unknown paper is refused.
  EXPECT_EQ(compute_layout(1000, 1000, 170.0).paper, "a4");
  try {
    compute_layout(1000, 1000, 170.0, "portrait", 5.0, 12.0, "legal");
    ADD_FAILURE() << "no error for an unknown paper";
  } catch (const InvalidArgument& e) {
    EXPECT_STREQ(e.what(), "unknown paper \"legal\"");
  }
  EXPECT_EQ(find_paper("A4"), nullptr);  // keys are exact
  EXPECT_STREQ(find_paper("letter")->name, "US Letter");
}

TEST(PanelingTest, ExactFitsGetNoSheetOfOverlapAlone) {
  // Subjects whose far edge falls exactly on the end of a window, in
  // lengths that are not whole millimetres; in doubles each came out a hair
  // over and got one more row or column holding only the overlap. One case
  // a hundredth over the fit gets that sheet.
  struct Case {
    int w_px, h_px;
    double height_cm;
    const char* orient;
    const char* paper;
    double margin_mm, overlap_mm;
    int cols, rows;
  };
  const Case cases[] = {
      {1000, 1000, 129.41, "portrait", "letter", 15.4, 39.5, 9, 6},
      {1000, 1000, 129.42, "portrait", "letter", 15.4, 39.5, 9, 7},
      {1000, 1000, 54.4, "landscape", "a4", 9.9, 13.3, 3, 3},
  };
  for (const Case& c : cases) {
    const PanelLayout l =
        compute_layout(c.w_px, c.h_px, c.height_cm, c.orient, c.margin_mm, c.overlap_mm, c.paper);
    const std::string what = std::to_string(c.height_cm) + " cm on " + c.paper;
    EXPECT_EQ(l.cols, c.cols) << what;
    EXPECT_EQ(l.rows, c.rows) << what;
    // The last window still ends on the subject's edge and holds more than
    // the overlap.
    const RectMm last = l.tile_rect_mm(l.cols - 1, l.rows - 1);
    EXPECT_NEAR(last.x + last.w, l.target_w_mm, 1e-9) << what;
    EXPECT_NEAR(last.y + last.h, l.target_h_mm, 1e-9) << what;
    EXPECT_GT(last.w, l.overlap_mm) << what;
    EXPECT_GT(last.h, l.overlap_mm) << what;
  }
}

}  // namespace
}  // namespace tessaro
