// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/sheet_labels.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "core/export/pdf_read.h"
#include "core/test_util.h"
#include "tessaro/core/export/map_page.h"
#include "tessaro/core/export/pages.h"
#include "tessaro/core/export/tiled_pdf.h"

namespace tessaro {
namespace {

const char* kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)"
    R"(<path d="M10 10h30v20h-30z M90 60C90 71 81 80 70 80S50 71 50 60S59 40 70 40S90 49 90 60z"/></svg>)";

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SheetLabelsTest, ColumnsAreLettersRowsNumbers) {
  const std::pair<int, const char*> cols[] = {{0, "A"},   {1, "B"},    {25, "Z"},
                                              {26, "AA"}, {27, "AB"},  {51, "AZ"},
                                              {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
  for (const auto& [col, text] : cols) EXPECT_EQ(column_letters(col), text) << col;
  EXPECT_EQ(sheet_label(1, 2), "B3");
  EXPECT_EQ(sheet_label(26, 9), "AA10");
}

// Every sheet's words: its own label, and each neighbour's label in the strip
// or margin of the edge they share, and no other sheet's label.
void expect_labels_at_edges(const PanelLayout& l, const std::string& pdf) {
  ASSERT_EQ(test::page_count(pdf), l.n_sheets());
  const double ov = l.overlap_mm * PT_PER_MM, m = l.margin_mm * PT_PER_MM;
  const double page_h = l.sheet_h_mm * PT_PER_MM;
  for (int row = 0; row < l.rows; ++row) {
    for (int col = 0; col < l.cols; ++col) {
      SCOPED_TRACE(sheet_label(col, row));
      const RectMm t = l.tile_rect_mm(col, row);
      // Word boxes are from the page's top-left corner, in pt.
      const double left = m, right = m + t.w * PT_PER_MM;
      const double top = m, bottom = m + t.h * PT_PER_MM;
      std::map<std::string, test::Word> labels;
      for (const test::Word& w : test::page_words(pdf, row * l.cols + col + 1)) {
        if (std::regex_match(w.text, std::regex("[A-Z]+[0-9]+"))) labels[w.text] = w;
      }
      const SheetNeighbours n = sheet_neighbours(l, col, row);
      std::set<std::string> expected{sheet_label(col, row)};
      for (const auto& s : {n.left, n.right, n.above, n.below}) {
        if (s) expected.insert(*s);
      }
      std::set<std::string> found;
      for (const auto& [text, w] : labels) found.insert(text);
      EXPECT_EQ(found, expected);
      // The own label stays outside the part of the window that shows.
      const test::Word& own = labels[sheet_label(col, row)];
      const double shown_bottom = row < l.rows - 1 ? bottom - ov : bottom;
      EXPECT_GE(own.y_min, shown_bottom - 0.5);
      EXPECT_LT(own.y_max, page_h);
      if (n.right) {
        const test::Word& w = labels[*n.right];
        EXPECT_GE(w.x_min, right - ov - 0.5);
        EXPECT_LE(w.x_max, right + m + 0.5);
      }
      if (n.below) {
        const test::Word& w = labels[*n.below];
        EXPECT_GE(w.y_min, bottom - ov - 0.5);
        EXPECT_LE(w.y_max, bottom + 0.5);
        EXPECT_GT(w.x_min, (left + right) / 2);
      }
      if (n.left) {
        EXPECT_LE(labels[*n.left].x_max, left + 0.5);
      }
      if (n.above) {
        EXPECT_LE(labels[*n.above].y_max, top + 0.5);
      }
    }
  }
}

TEST(SheetLabelsTest, EverySheetNamesItselfAndItsNeighboursAtTheSharedEdges) {
  test::TempDir dir;
  struct Case {
    int w_px, h_px;
    double height_cm;
    int cols, rows;
  };
  // 3 x 2 (corners, edges), one row of three, one column of two, one sheet.
  const Case cases[] = {{700, 500, 40.0, 3, 2},
                        {1000, 200, 10.0, 3, 1},
                        {200, 500, 50.0, 1, 2},
                        {100, 100, 15.0, 1, 1}};
  for (const Case& c : cases) {
    const PanelLayout l = compute_layout(c.w_px, c.h_px, c.height_cm);
    ASSERT_EQ(l.cols, c.cols);
    ASSERT_EQ(l.rows, c.rows);
    const std::string pdf = (dir.path() / "labels.pdf").string();
    export_tiled_pdf(kSvg, l, pdf, {});
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    expect_labels_at_edges(l, pdf);
  }
}

// Filled rectangles of the page contents: "x y w h re" then "f", in pt.
std::vector<std::array<double, 4>> filled_rects(const std::string& content) {
  std::vector<std::array<double, 4>> rects;
  const std::regex re(R"(([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+) re\s+f)");
  for (std::sregex_iterator it(content.begin(), content.end(), re), end; it != end; ++it) {
    rects.push_back(
        {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  }
  return rects;
}

TEST(SheetLabelsTest, ScaleBarMeasuresItsStatedLengthOnEveryPaper) {
  test::TempDir dir;
  for (const Paper& paper : PAPERS) {
    for (const bool imperial : {false, true}) {
      SCOPED_TRACE(std::string(paper.key) + (imperial ? " in" : " mm"));
      const PanelLayout l = compute_layout(700, 500, 40.0, "portrait", 5.0, 12.0, paper.key);
      const std::string pdf = (dir.path() / "bar.pdf").string();
      ExportOptions opt;
      opt.imperial_units = imperial;
      export_tiled_pdf(kSvg, l, pdf, opt);
      const double length_pt = (imperial ? 2 * 25.4 : 50.0) * PT_PER_MM;
      // One bar on every sheet, of its length to a hundredth of a point,
      // below the part of the window that shows.
      int bars = 0;
      for (const auto& r : filled_rects(test::inflated_streams(pdf))) {
        if (std::abs(r[2] - length_pt) > 0.01) continue;
        ++bars;
        EXPECT_LT(r[3], 3.0);
      }
      EXPECT_EQ(bars, l.n_sheets());
      const std::string text = test::squeezed(test::page_text(pdf, 1));
      EXPECT_NE(text.find(imperial ? "this bar is 2 in: measure it before printing the rest"
                                   : "this bar is 50 mm: measure it before printing the rest"),
                std::string::npos)
          << text;
    }
  }
}

TEST(SheetLabelsTest, MapNamesEverySheetWhereItLiesAndPagesCarryTheLabels) {
  test::TempDir dir;
  const PanelLayout l = compute_layout(700, 500, 40.0);  // 3 x 2
  const std::string pdf = (dir.path() / "map.pdf").string();
  ExportOptions opt;
  opt.add_map_page = true;
  opt.title = "Żółty koń";
  export_tiled_pdf(kSvg, l, pdf, opt);
  ASSERT_EQ(test::page_count(pdf), 1 + 6);

  // In the picture: each label once, in its sheet's cell.
  const MapGeometry g = map_geometry(l);
  const auto [page_w, page_h] = test::page_size_pt(pdf, 1);
  EXPECT_NEAR(page_w, g.page_w * PT_PER_MM, 0.02);
  const double k = g.box.w / l.target_w_mm;
  std::map<std::string, int> seen;
  for (const test::Word& w : test::page_words(pdf, 1)) {
    const double top_mm = g.page_h - w.y_max / PT_PER_MM;
    if (top_mm < g.box.y) continue;  // the notes under the picture
    if (w.y_min / PT_PER_MM < g.page_h - g.box.y - g.box.h) continue;  // the title
    ++seen[w.text];
    const double cx = ((w.x_min + w.x_max) / 2 / PT_PER_MM - g.box.x) / k;
    const double cy = ((w.y_min + w.y_max) / 2 / PT_PER_MM - (g.page_h - g.box.y - g.box.h)) / k;
    bool inside = false;
    for (int row = 0; row < l.rows; ++row) {
      for (int col = 0; col < l.cols; ++col) {
        const RectMm t = l.tile_rect_mm(col, row);
        if (sheet_label(col, row) == w.text)
          inside = t.x <= cx && cx <= t.x + t.w && t.y <= cy && cy <= t.y + t.h;
      }
    }
    EXPECT_TRUE(inside) << w.text;
  }
  std::map<std::string, int> expected;
  for (int row = 0; row < l.rows; ++row)
    for (int col = 0; col < l.cols; ++col) expected[sheet_label(col, row)] = 1;
  EXPECT_EQ(seen, expected);

  const std::string map = test::squeezed(test::page_text(pdf, 1));
  for (const char* part :
       {"Subject 56.0 cm × 40.0 cm", "6 sheets (3 across × 2 down, A1 to C2)", "A4 portrait",
        "overlap 12 mm", "“Actual size” / 100 %", "never “Fit”", "trim the margin"}) {
    EXPECT_NE(map.find(part), std::string::npos) << part << "\n" << map;
  }

  // Page labels and bookmarks: the map, then the sheets in reading order.
  const std::string bytes = file_bytes(pdf);
  EXPECT_NE(bytes.find("/PageLabels<</Nums[ 0<</P(Map)>> 1<</P(A1)>> 2<</P(B1)>> 3<</P(C1)>> "
                       "4<</P(A2)>> 5<</P(B2)>> 6<</P(C2)>>]>>"),
            std::string::npos);
  size_t at = 0;
  for (const char* title : {"Map", "A1", "B1", "C1", "A2", "B2", "C2"}) {
    at = bytes.find(std::string("/Title(") + title + ")");
    EXPECT_NE(at, std::string::npos) << title;
  }
  const std::string info = test::command_output("pdfinfo " + test::quoted(pdf));
  EXPECT_NE(info.find("Title:           Żółty koń"), std::string::npos) << info;
  EXPECT_NE(info.find("Creator:         Tessaro Studio"), std::string::npos) << info;
  EXPECT_NE(bytes.find("/ViewerPreferences<</Duplex/Simplex/PrintScaling/None>>"),
            std::string::npos);
}

// The single letters and numbers of a page near the top and left edges of
// a box (pt from the page's top-left corner): the grid's names.
struct GridNames {
  std::vector<std::string> across, down;
};
GridNames grid_names(const std::string& pdf, int page, double left, double top) {
  GridNames n;
  for (const test::Word& w : test::page_words(pdf, page)) {
    if (std::regex_match(w.text, std::regex("[A-Z]+")) && w.y_min >= top - 0.5 &&
        w.y_max <= top + 4 * PT_PER_MM) {
      n.across.push_back(w.text);
    }
    if (std::regex_match(w.text, std::regex("[0-9]+")) && w.x_min >= left - 0.5 &&
        w.x_max <= left + 4 * PT_PER_MM) {
      n.down.push_back(w.text);
    }
  }
  return n;
}

TEST(SheetLabelsTest, GridSquaresAreNamedOnTheSheetsAndThePreview) {
  test::TempDir dir;
  // 15 x 15 cm on one sheet, a 5 cm grid: squares A to C across, 1 to 3 down.
  const PanelLayout l = compute_layout(100, 100, 15.0);
  ASSERT_EQ(l.n_sheets(), 1);
  const std::string pdf = (dir.path() / "grid.pdf").string();
  ExportOptions opt;
  opt.grid_spacing_mm = 50.0;
  export_tiled_pdf(kSvg, l, pdf, opt);
  const double m = l.margin_mm * PT_PER_MM;
  GridNames sheet = grid_names(pdf, 1, m, m);
  EXPECT_EQ(sheet.across, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(sheet.down, (std::vector<std::string>{"1", "2", "3"}));

  // A second sheet's window starts inside square B: its names go on.
  const PanelLayout two = compute_layout(300, 100, 10.0);  // 30 x 10 cm, 2 sheets across
  ASSERT_EQ(two.cols, 2);
  export_tiled_pdf(kSvg, two, pdf, opt);
  const GridNames second = grid_names(pdf, 2, m, m);
  ASSERT_FALSE(second.across.empty());
  EXPECT_EQ(second.across.back(), "F");  // 300 mm: six squares
  EXPECT_NE(second.across.front(), "A");

  // The preview: the grid over the picture, its squares named the same way.
  QuantizeResult qr;
  qr.labels = cv::Mat(10, 10, CV_32S, cv::Scalar(0));
  qr.centers_rgb = cv::Mat(1, 3, CV_8U, cv::Scalar(120));
  qr.centers_lab = cv::Mat(1, 3, CV_32F, cv::Scalar(50));
  qr.coverage = {1.0f};
  const std::string preview = (dir.path() / "preview.pdf").string();
  {
    PdfCanvas c(preview);
    const GridLines grid{50.0, {200, 60, 60}};
    draw_color_preview_page(c, l, qr, {}, 10, 10, false, false, &grid);
    c.commit();
  }
  const PreviewGeometry g = preview_geometry(l.target_w_mm, l.target_h_mm);
  const GridNames on_preview =
      grid_names(preview, 1, g.box_x * PT_PER_MM, (g.page_h - g.box_y - g.box_h) * PT_PER_MM);
  EXPECT_EQ(on_preview.across, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(on_preview.down, (std::vector<std::string>{"1", "2", "3"}));
}

}  // namespace
}  // namespace tessaro
