// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/tiled_pdf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/export/pdf_read.h"
#include "core/test_util.h"
#include "tessaro/core/colorize/quantize.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/export/pdf_canvas.h"
#include "tessaro/core/export/zone_lines.h"
#include "tessaro/core/outline_band.h"
#include "tessaro/core/pipeline.h"
#include "tessaro/core/render.h"

namespace tessaro {
namespace {

namespace fs = std::filesystem;

const char* kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">)"
    R"(<path d="M10 10h30v20h-30z M90 60C90 71 81 80 70 80S50 71 50 60S59 40 70 40S90 49 90 60z"/></svg>)";

TEST(TiledPdfTest, PixelRanges) {
  const int full = master_size_px(1700.0);
  EXPECT_EQ(full, 20079);
  EXPECT_EQ(window_px_range(1504.0, 1700.0, full), std::make_pair(17764, 20079));
  const auto [a, b] = window_px_range(0.0, 200.0, full);
  EXPECT_EQ(b - a, 2362);
  const auto [c, d] = window_px_range(188.0, 388.0, full);
  EXPECT_EQ(d - c, 2363);
  // A sliver that rounds to nothing keeps one pixel.
  EXPECT_EQ(window_px_range(1700.0, 1700.01, full), std::make_pair(20078, 20079));
}

TEST(TiledPdfTest, SheetsInReadingOrderWithFooters) {
  test::TempDir dir;
  const std::string pdf = (dir.path() / "out.pdf").string();
  // 3 x 2 sheets: 56 x 40 cm.
  const PanelLayout l = compute_layout(700, 500, 40.0);
  ASSERT_EQ(l.cols, 3);
  ASSERT_EQ(l.rows, 2);
  std::vector<std::pair<double, std::string>> progress;
  ExportOptions opt;
  opt.progress_cb = [&](double f, const std::string& m) { progress.emplace_back(f, m); };
  export_tiled_pdf(kSvg, l, pdf, opt);
  ASSERT_EQ(test::page_count(pdf), 6);
  const std::string content = test::inflated_streams(pdf);
  size_t last = 0;
  for (int p = 1; p <= 6; ++p) {
    const auto [w, h] = test::page_size_pt(pdf, p);
    EXPECT_NEAR(w, 595.28, 0.02);
    EXPECT_NEAR(h, 841.89, 0.02);
    const int row = (p - 1) / 3 + 1, col = (p - 1) % 3 + 1;
    // Footers exactly, "×" in the fonts' encoding, one page after the other.
    const size_t at = content.find(test::pdf_hex("Tessaro Studio  row " + std::to_string(row) +
                                                 "/2  col " + std::to_string(col) +
                                                 "/3  target 56.0\xd7"
                                                 "40.0 cm  overlap 12 mm"));
    ASSERT_NE(at, std::string::npos) << p;
    EXPECT_GT(at, last);
    last = at;
    EXPECT_NE(test::page_text(pdf, p).find("target 56.0×40.0 cm"), std::string::npos);
  }
  ASSERT_EQ(progress.size(), 8u);
  EXPECT_EQ(progress.front(), std::make_pair(0.0, std::string("Rendering 6614×4724px master…")));
  EXPECT_EQ(progress[4].second, "Page 4/6");
  EXPECT_EQ(progress.back(), std::make_pair(1.0, "PDF saved: " + pdf));
  // Print dialogs default to actual size.
  EXPECT_NE(test::command_output("grep -a -c 'PrintScaling/None' " + test::quoted(pdf)), "0\n");
}

// The whole master, composed in memory step by step as the export's
// definition has it; the export never builds it.
cv::Mat whole_master(const std::string& svg, int w, int h, const cv::Mat* labels, int zone,
                     int outline, std::optional<double> grid_mm, double band_mm = 0.0) {
  cv::Mat render = render_svg_to_rgba(svg, w, h);
  OutlineBander(band_mm * PRINT_PX_PER_MM).apply(render);
  cv::Mat master;
  if (!labels) {
    master = tint_svg_render(render, outline);
  } else {
    // The zone lines' coverage of every pixel, the paper under it toned to
    // the zone grey, then the outlines blended over that.
    const cv::Mat cover = zone_line_mask(*labels, w, h, ZONE_LINE_MM * PRINT_PX_PER_MM);
    master = cv::Mat(h, w, CV_8UC4, cv::Scalar::all(255));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const cv::Vec4b r = render.at<cv::Vec4b>(y, x);
        const float d = static_cast<float>(255 - std::min({r[0], r[1], r[2]})) / 255.0f;
        const float under = 255.0f - static_cast<float>(cover.at<uint8_t>(y, x)) *
                                         (255.0f - static_cast<float>(zone)) / 255.0f;
        cv::Vec4b& m = master.at<cv::Vec4b>(y, x);
        for (int c = 0; c < 3; ++c) {
          m[c] = static_cast<uint8_t>(under * (1.0f - d) + static_cast<float>(outline) * d);
        }
      }
    }
  }
  if (grid_mm) draw_reference_grid(master, *grid_mm, PRINT_PX_PER_MM, DEFAULT_GRID_RGB);
  cv::Mat rgb;
  cv::cvtColor(master, rgb, cv::COLOR_RGBA2RGB);
  return rgb;
}

// The sheet images of a written PDF, RGB, in page order.
std::vector<cv::Mat> sheet_images(const std::string& pdf, const fs::path& dir) {
  const std::string prefix = (dir / "img").string();
  test::command_output("pdfimages -png " + test::quoted(pdf) + " " + test::quoted(prefix));
  std::vector<cv::Mat> out;
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "-%03d.png", i);
    cv::Mat bgr = cv::imread(prefix + name, cv::IMREAD_COLOR);
    if (bgr.empty()) break;
    cv::cvtColor(bgr, bgr, cv::COLOR_BGR2RGB);
    out.push_back(bgr);
  }
  return out;
}

// Each sheet image, in reading order, is exactly its window of the master.
void expect_windows_of(const std::vector<cv::Mat>& sheets, const cv::Mat& master,
                       const PanelLayout& l, const std::string& what) {
  for (int row = 0, k = 0; row < l.rows; ++row) {
    for (int col = 0; col < l.cols; ++col, ++k) {
      const RectMm t = l.tile_rect_mm(col, row);
      const auto [x0, x1] = window_px_range(t.x, t.x + t.w, master.cols);
      const auto [y0, y1] = window_px_range(t.y, t.y + t.h, master.rows);
      const cv::Mat window = master(cv::Range(y0, y1), cv::Range(x0, x1));
      ASSERT_EQ(sheets[k].size(), window.size()) << k;
      EXPECT_EQ(cv::norm(sheets[k], window, cv::NORM_INF), 0.0) << "sheet " << k << " " << what;
    }
  }
}

TEST(TiledPdfTest, EverySheetIsItsWindowOfTheWholeMaster) {
  test::TempDir dir;
  const cv::Mat photo = load_image(test::testdata("coffee.png"));
  const std::string svg = vectorize(preprocess(photo, PipelineParams{}), PipelineParams{});
  const QuantizeResult qr = quantize(photo, 6);
  const PanelLayout l = compute_layout(photo.cols, photo.rows, 30.0);
  ASSERT_EQ(l.n_sheets(), 6);
  const int w = master_size_px(l.target_w_mm), h = master_size_px(l.target_h_mm);

  struct Case {
    bool colour;
    int zone, outline;
    std::optional<double> grid_mm;
    double band_mm;
  };
  const Case cases[] = {{true, 40, 0, 50.0, 0.0},
                        {true, 90, 30, std::nullopt, 0.0},
                        {false, 40, 80, 35.0, 0.0},
                        // Solid areas as outlines: zone boundaries show inside them.
                        {true, 40, 0, 50.0, 0.6},
                        {false, 40, 0, std::nullopt, 2.5}};
  for (const Case& c : cases) {
    const std::string pdf = (dir.path() / "sheets.pdf").string();
    ExportOptions opt;
    if (c.colour) {
      opt.qr = std::make_shared<const QuantizeResult>(qr);
      opt.source_w_px = photo.cols;
      opt.source_h_px = photo.rows;
    }
    opt.boundary_grey = c.zone;
    opt.outline_grey = c.outline;
    opt.grid_spacing_mm = c.grid_mm;
    opt.solid_as_outline_mm = c.band_mm;
    export_tiled_pdf(svg, l, pdf, opt);
    const cv::Mat master = whole_master(svg, w, h, c.colour ? &qr.labels : nullptr, c.zone,
                                        c.outline, c.grid_mm, c.band_mm);
    const std::vector<cv::Mat> sheets = sheet_images(pdf, dir.path());
    ASSERT_EQ(sheets.size(), 6u);
    expect_windows_of(sheets, master, l,
                      "colour " + std::to_string(c.colour) + " band " + std::to_string(c.band_mm));
  }
}

// A closed path of four cubics: a disc of radius r around (cx, cy).
std::string disc_path(double cx, double cy, double r) {
  const double k = 0.5522847498 * r;
  std::ostringstream d;
  d << "M" << cx + r << " " << cy << "C" << cx + r << " " << cy + k << " " << cx + k << " "
    << cy + r << " " << cx << " " << cy + r << "C" << cx - k << " " << cy + r << " " << cx - r
    << " " << cy + k << " " << cx - r << " " << cy << "C" << cx - r << " " << cy - k << " "
    << cx - k << " " << cy - r << " " << cx << " " << cy - r << "C" << cx + k << " " << cy - r
    << " " << cx + r << " " << cy - k << " " << cx + r << " " << cy << "z";
  return d.str();
}

// A drawing in subject millimetres, w_mm x h_mm, of the given path data.
std::string mm_drawing(int w_mm, int h_mm, const std::string& paths) {
  const std::string size = std::to_string(w_mm) + " " + std::to_string(h_mm);
  return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 )" + size + R"("><path d=")" +
         paths + R"("/></svg>)";
}

// The one sheet of an export of svg at w_mm x h_mm, as grey.
cv::Mat one_sheet(const std::string& svg, int w_mm, int h_mm, double band_mm, const fs::path& dir) {
  const std::string pdf = (dir / "one.pdf").string();
  const PanelLayout l = compute_layout(w_mm * 10, h_mm * 10, h_mm / 10.0);
  EXPECT_EQ(l.n_sheets(), 1);
  ExportOptions opt;
  opt.draw_marks = false;
  opt.solid_as_outline_mm = band_mm;
  export_tiled_pdf(svg, l, pdf, opt);
  const std::vector<cv::Mat> sheets = sheet_images(pdf, dir);
  if (sheets.size() != 1) return {};
  cv::Mat grey;
  cv::cvtColor(sheets[0], grey, cv::COLOR_RGB2GRAY);
  return grey;
}

// Ink pixels (< 128) met walking from (x, y) in steps of (dx, dy) until the
// first paper pixel after ink.
int ink_run(const cv::Mat& grey, int x, int y, int dx, int dy) {
  while (grey.at<uint8_t>(y, x) >= 128) x += dx, y += dy;
  int n = 0;
  for (; grey.at<uint8_t>(y, x) < 128; x += dx, y += dy) ++n;
  return n;
}

TEST(TiledPdfTest, AFilledDiscPrintsAsARingOfTheBandsWidth) {
  test::TempDir dir;
  // A 50 mm disc in the middle of an 80 mm square subject.
  const std::string svg = mm_drawing(80, 80, disc_path(40, 40, 25));
  for (double band_mm : {0.6, 1.5}) {
    const cv::Mat sheet = one_sheet(svg, 80, 80, band_mm, dir.path());
    ASSERT_EQ(sheet.size(), cv::Size(945, 945));
    const double band_px = band_mm * PRINT_PX_PER_MM;
    const int c = 472;  // the centre, 40 mm in
    EXPECT_EQ(sheet.at<uint8_t>(c, c), 255) << band_mm;
    struct Walk {
      int x, y, dx, dy;
    };
    for (const Walk& w : {Walk{0, c, 1, 0}, Walk{944, c, -1, 0}, Walk{c, 0, 0, 1},
                          Walk{c, 944, 0, -1}, Walk{c, c, 1, 0}, Walk{c, c, 0, -1}}) {
      EXPECT_NEAR(ink_run(sheet, w.x, w.y, w.dx, w.dy), band_px, 1.0)
          << band_mm << " mm from " << w.x << "," << w.y;
    }
    // The whole ring's ink, spread over its mean circumference, is the band.
    const double r_px = 25.0 * PRINT_PX_PER_MM;
    const double ink_px = ink_share(sheet) * static_cast<double>(sheet.total());
    EXPECT_NEAR(ink_px / (2 * CV_PI * (r_px - band_px / 2)), band_px, 1.0) << band_mm;
  }
}

TEST(TiledPdfTest, LinesNarrowerThanTwiceTheBandStaySolid) {
  test::TempDir dir;
  // Bars 0.4 mm and 1.1 mm wide, and a 3 mm one that is hollowed.
  const std::string svg =
      mm_drawing(80, 40, "M5 5h70v0.4h-70z M5 10h1.1v25h-1.1z M20 20h50v3h-50z");
  const cv::Mat solid = one_sheet(svg, 80, 40, 0.0, dir.path());
  const cv::Mat band = one_sheet(svg, 80, 40, 0.6, dir.path());
  ASSERT_FALSE(solid.empty());
  ASSERT_EQ(solid.size(), band.size());
  // Everything but the 3 mm bar and its surroundings is the same.
  const int mm15 = static_cast<int>(15 * PRINT_PX_PER_MM);
  for (const cv::Rect& r : {cv::Rect(0, 0, solid.cols, mm15), cv::Rect(0, 0, mm15, solid.rows)}) {
    EXPECT_EQ(cv::norm(solid(r), band(r), cv::NORM_INF), 0.0) << r;
  }
  const int mid_y = static_cast<int>(21.5 * PRINT_PX_PER_MM), mid_x = solid.cols / 2;
  EXPECT_EQ(solid.at<uint8_t>(mid_y, mid_x), 0);
  EXPECT_EQ(band.at<uint8_t>(mid_y, mid_x), 255);
  EXPECT_NEAR(ink_run(band, mid_x, mid_y, 0, -1), 0.6 * PRINT_PX_PER_MM, 1.0);
}

// Discs across the edges of sheets and of the bands the export renders in
// (1,024 rows): hollowed on every sheet exactly as the whole render.
TEST(TiledPdfTest, HollowingIsSeamlessAcrossBandAndSheetEdges) {
  test::TempDir dir;
  const std::string svg = mm_drawing(
      400, 400, disc_path(190, 150, 100) + disc_path(100, 282, 50) + disc_path(300, 330, 60));
  const PanelLayout l = compute_layout(4000, 4000, 40.0);
  ASSERT_EQ(l.cols * l.rows, 6);
  const int w = master_size_px(l.target_w_mm), h = master_size_px(l.target_h_mm);
  const std::string pdf = (dir.path() / "seams.pdf").string();
  ExportOptions opt;
  opt.solid_as_outline_mm = 1.0;
  opt.outline_grey = 20;
  opt.grid_spacing_mm = 100.0;
  export_tiled_pdf(svg, l, pdf, opt);
  const cv::Mat master = whole_master(svg, w, h, nullptr, 40, 20, 100.0, 1.0);
  const std::vector<cv::Mat> sheets = sheet_images(pdf, dir.path());
  ASSERT_EQ(sheets.size(), 6u);
  expect_windows_of(sheets, master, l, "seams");
}

// The colour model of every image of a written PDF, in order: "gray" or "rgb".
std::vector<std::string> image_colours(const std::string& pdf) {
  std::istringstream list(test::command_output("pdfimages -list " + test::quoted(pdf)));
  std::vector<std::string> colours;
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream words(line);
    std::string page, num, type, width, height, colour;
    if (words >> page >> num >> type >> width >> height >> colour && type == "image")
      colours.push_back(colour);
  }
  return colours;
}

TEST(TiledPdfTest, SheetsWithoutColourAreGreyImagesOfTheSameValues) {
  test::TempDir dir;
  const cv::Mat photo = load_image(test::testdata("coffee.png"));
  const std::string svg = vectorize(preprocess(photo, PipelineParams{}), PipelineParams{});
  const QuantizeResult qr = quantize(photo, 6);
  const PanelLayout l = compute_layout(photo.cols, photo.rows, 30.0);
  ASSERT_EQ(l.n_sheets(), 6);
  const int w = master_size_px(l.target_w_mm), h = master_size_px(l.target_h_mm);
  // One red line each way, at 250 mm: some sheets are crossed, some not.
  const double grid_mm = 250.0;
  const std::string pdf = (dir.path() / "grey.pdf").string();
  for (bool colour : {false, true}) {
    ExportOptions opt;
    if (colour) {
      opt.qr = std::make_shared<const QuantizeResult>(qr);
      opt.source_w_px = photo.cols;
      opt.source_h_px = photo.rows;
    }
    opt.grid_spacing_mm = grid_mm;
    export_tiled_pdf(svg, l, pdf, opt);
    const cv::Mat master = whole_master(svg, w, h, colour ? &qr.labels : nullptr, 40, 0, grid_mm);
    const std::vector<cv::Mat> sheets = sheet_images(pdf, dir.path());
    const std::vector<std::string> colours = image_colours(pdf);
    ASSERT_EQ(sheets.size(), 6u);
    ASSERT_EQ(colours.size(), 6u);
    int grey = 0;
    for (int row = 0, k = 0; row < l.rows; ++row) {
      for (int col = 0; col < l.cols; ++col, ++k) {
        const RectMm t = l.tile_rect_mm(col, row);
        const bool crossed =
            (t.x < grid_mm && grid_mm < t.x + t.w) || (t.y < grid_mm && grid_mm < t.y + t.h);
        EXPECT_EQ(colours[k], crossed ? "rgb" : "gray") << "sheet " << k;
        grey += colours[k] == "gray";
        const auto [x0, x1] = window_px_range(t.x, t.x + t.w, w);
        const auto [y0, y1] = window_px_range(t.y, t.y + t.h, h);
        EXPECT_EQ(cv::norm(sheets[k], master(cv::Range(y0, y1), cv::Range(x0, x1)), cv::NORM_INF),
                  0.0)
            << "sheet " << k;
      }
    }
    EXPECT_GT(grey, 0);
    EXPECT_LT(grey, 6);
  }
}

TEST(TiledPdfTest, SheetImagesAreWholeZlibStreamsOfTheirWindows) {
  // Read by zlib itself, which checks every stream's end and checksum: the
  // sheets are compressed a band at a time and the pieces joined. Cases: a
  // grid of sheets with tints and a red grid (sheets gathered from the bands,
  // some expanded to colour), and a single column of sheets as wide as the
  // master (bands compressed as they lie).
  test::TempDir dir;
  const cv::Mat photo = load_image(test::testdata("coffee.png"));
  cv::Mat tall(1200, 300, CV_8U, cv::Scalar(0));
  cv::circle(tall, {150, 300}, 120, cv::Scalar(255), 9);
  cv::rectangle(tall, {40, 700}, {260, 1150}, cv::Scalar(255), 5);
  const QuantizeResult qr = quantize(photo, 6);
  struct Case {
    const char* name;
    std::string svg;
    PanelLayout layout;
    const cv::Mat* labels;
    std::optional<double> grid_mm;
  };
  const Case cases[] = {
      {"tints and grid", vectorize(preprocess(photo, PipelineParams{}), PipelineParams{}),
       compute_layout(photo.cols, photo.rows, 30.0), &qr.labels, 250.0},
      {"one column", vectorize(tall, PipelineParams{}), compute_layout(tall.cols, tall.rows, 60.0),
       nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PanelLayout& l = c.layout;
    const std::string pdf = (dir.path() / "streams.pdf").string();
    ExportOptions opt;
    if (c.labels) {
      opt.qr = std::make_shared<const QuantizeResult>(qr);
      opt.source_w_px = photo.cols;
      opt.source_h_px = photo.rows;
    }
    opt.grid_spacing_mm = c.grid_mm;
    export_tiled_pdf(c.svg, l, pdf, opt);
    const int w = master_size_px(l.target_w_mm), h = master_size_px(l.target_h_mm);
    const cv::Mat master = whole_master(c.svg, w, h, c.labels, 40, 0, c.grid_mm);
    const std::vector<test::ImageStream> images = test::image_streams(pdf);
    ASSERT_EQ(images.size(), static_cast<size_t>(l.n_sheets()));
    for (int row = 0, k = 0; row < l.rows; ++row) {
      for (int col = 0; col < l.cols; ++col, ++k) {
        const RectMm t = l.tile_rect_mm(col, row);
        const auto [x0, x1] = window_px_range(t.x, t.x + t.w, w);
        const auto [y0, y1] = window_px_range(t.y, t.y + t.h, h);
        cv::Mat window = master(cv::Range(y0, y1), cv::Range(x0, x1)).clone();
        if (images[k].grey) cv::extractChannel(window, window, 0);
        const std::string expected(reinterpret_cast<const char*>(window.data),
                                   window.total() * window.elemSize());
        EXPECT_TRUE(images[k].whole) << "sheet " << k;
        EXPECT_EQ(images[k].width, x1 - x0) << "sheet " << k;
        EXPECT_EQ(images[k].height, y1 - y0) << "sheet " << k;
        EXPECT_TRUE(images[k].data == expected) << "sheet " << k;
      }
    }
    if (!c.labels) {
      EXPECT_EQ(l.cols, 1);
    }
  }
}

TEST(TiledPdfTest, EveryHoleOfABusyTraceIsOnTheSheet) {
  // 1200 x 1200 px of ink with a 12 px grid of 4 x 4 px holes: potrace writes
  // the square and its 10,000 holes as one path of some 50,000 segments.
  cv::Mat mask(1200, 1200, CV_8U, cv::Scalar(255));
  for (int y = 4; y < 1200; y += 12) {
    for (int x = 4; x < 1200; x += 12) mask(cv::Rect(x, y, 4, 4)).setTo(0);
  }
  const std::string svg = vectorize(mask, PipelineParams{});
  test::TempDir dir;
  const std::string pdf = (dir.path() / "holes.pdf").string();
  const PanelLayout l = compute_layout(mask.cols, mask.rows, 17.0);
  ASSERT_EQ(l.n_sheets(), 1);
  export_tiled_pdf(svg, l, pdf, {});
  const std::vector<cv::Mat> sheets = sheet_images(pdf, dir.path());
  ASSERT_EQ(sheets.size(), 1u);
  cv::Mat grey, labels;
  cv::cvtColor(sheets[0], grey, cv::COLOR_RGB2GRAY);
  const int n = cv::connectedComponents(grey > 128, labels, 4);
  EXPECT_EQ(n - 1, 10000);
}

// A two-tint result over a 100 x 100 crop: left half tint 0, right half tint 1.
struct TwoTints {
  QuantizeResult qr;
  std::vector<MatchRecord> matches;
  TwoTints() {
    qr.labels = cv::Mat(100, 100, CV_32S, cv::Scalar(0));
    qr.labels.colRange(50, 100).setTo(1);
    qr.centers_rgb = (cv::Mat_<uint8_t>(2, 3) << 20, 30, 40, 220, 200, 180);
    qr.centers_lab = (cv::Mat_<float>(2, 3) << 30, 128, 128, 200, 128, 128);
    qr.coverage = {0.5f, 0.5f};
    matches.resize(2);
  }
};

TEST(TiledPdfTest, ProgressWithPreviewAndLegend) {
  test::TempDir dir;
  const std::string pdf = (dir.path() / "two.pdf").string();
  const TwoTints t;
  const PanelLayout l = compute_layout(100, 60, 20.0);  // 333 x 200 mm: two sheets
  ASSERT_EQ(l.n_sheets(), 2);
  std::vector<std::pair<double, std::string>> progress;
  ExportOptions opt;
  opt.qr = std::make_shared<const QuantizeResult>(t.qr);
  opt.matches = std::make_shared<const MatchList>(t.matches);
  opt.source_w_px = 100;
  opt.source_h_px = 60;
  opt.add_preview_page = opt.add_legend_page = true;
  opt.progress_cb = [&](double f, const std::string& m) { progress.emplace_back(f, m); };
  export_tiled_pdf(kSvg, l, pdf, opt);
  const std::vector<std::pair<double, std::string>> expected = {
      {0.0, "Rendering 3937×2362px master…"},
      {0.5, "Page 1/2"},
      {1.0, "Page 2/2"},
      {1.0, "Colour preview…"},
      {1.0, "Legend…"},
      {1.0, "PDF saved: " + pdf}};
  EXPECT_EQ(progress, expected);
  EXPECT_EQ(test::page_count(pdf), 4);
  EXPECT_NE(test::page_text(pdf, 3).find("Colour preview (reference)"), std::string::npos);
  EXPECT_NE(test::page_text(pdf, 4).find("Tints & acrylics legend"), std::string::npos);

  // Each extra page needs its inputs: no matches, no legend; no sizes, no preview.
  opt.matches = nullptr;
  opt.source_w_px.reset();
  progress.clear();
  export_tiled_pdf(kSvg, l, pdf, opt);
  EXPECT_EQ(test::page_count(pdf), 2);
  EXPECT_EQ(progress.size(), 4u);
}

TEST(TiledPdfTest, RegionNumbersOnTheSheetsThatHoldThem) {
  test::TempDir dir;
  const std::string pdf = (dir.path() / "numbers.pdf").string();
  // 1000 x 1000 px at 40 cm: 400 mm, 0.4 mm per px; columns at 0 and 188 mm.
  const PanelLayout l = compute_layout(1000, 1000, 40.0);
  ASSERT_EQ(l.cols, 3);
  std::vector<Region> regions = {
      {71, 0, {100, 100}, 10},  // x 40 mm: sheet 1 only
      {72, 0, {480, 100}, 10},  // x 192 mm: in the overlap of sheets 1 and 2
      {73, 0, {500, 100}, 10},  // x 200 mm: on sheet 1's right edge, so sheet 2 only
  };
  ExportOptions opt;
  opt.regions = std::make_shared<const std::vector<Region>>(regions);
  opt.source_w_px = 1000;
  opt.source_h_px = 1000;
  opt.draw_numbers = true;
  export_tiled_pdf(kSvg, l, pdf, opt);
  const std::string p1 = test::page_text(pdf, 1), p2 = test::page_text(pdf, 2);
  EXPECT_NE(p1.find("71"), std::string::npos);
  EXPECT_NE(p1.find("72"), std::string::npos);
  EXPECT_EQ(p1.find("73"), std::string::npos);
  EXPECT_EQ(p2.find("71"), std::string::npos);
  EXPECT_NE(p2.find("72"), std::string::npos);
  EXPECT_NE(p2.find("73"), std::string::npos);

  // Without source sizes the numbers are left out and the export still succeeds.
  opt.source_h_px = 0;
  export_tiled_pdf(kSvg, l, pdf, opt);
  EXPECT_EQ(test::page_text(pdf, 1).find("71"), std::string::npos);
}

TEST(TiledPdfTest, FailuresAndCancelLeaveNoFileAndKeepTheOldOne) {
  test::TempDir dir;
  const PanelLayout l = compute_layout(100, 100, 60.0);  // 4 x 3 sheets
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };

  // No directory to write into.
  const std::string missing = (dir.path() / "no-such-dir" / "out.pdf").string();
  EXPECT_THROW(export_tiled_pdf(kSvg, l, missing, {}), IoError);
  EXPECT_TRUE(files().empty());

  // An existing file stays as it was after a bad drawing or a cancel.
  const std::string pdf = (dir.path() / "keep.pdf").string();
  std::ofstream(pdf) << "old contents";
  EXPECT_THROW(export_tiled_pdf("<svg", l, pdf, {}), InvalidArgument);
  std::atomic<bool> cancel{false};
  ExportOptions opt;
  opt.cancel = &cancel;
  opt.progress_cb = [&](double, const std::string& m) {
    if (m == "Page 2/12") cancel = true;
  };
  EXPECT_THROW(export_tiled_pdf(kSvg, l, pdf, opt), Cancelled);
  EXPECT_EQ(files(), std::vector<std::string>{"keep.pdf"});
  std::ifstream in(pdf);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "old contents");

  // A write that succeeds replaces it whole.
  cancel = false;
  opt.progress_cb = nullptr;
  export_tiled_pdf(kSvg, l, pdf, opt);
  EXPECT_EQ(test::page_count(pdf), 12);
  EXPECT_EQ(files(), std::vector<std::string>{"keep.pdf"});
}

TEST(TiledPdfTest, LetterPagesCarryTheSameMaster) {
  // 333 x 200 mm: two portrait Letter sheets; the same subject fits one
  // landscape A3 sheet whole, whose image is thus the whole master.
  test::TempDir dir;
  const TwoTints t;
  const PanelLayout letter = compute_layout(100, 60, 20.0, "portrait", 5.0, 12.0, "letter");
  ASSERT_EQ(letter.cols, 2);
  ASSERT_EQ(letter.rows, 1);
  ExportOptions opt;
  opt.qr = std::make_shared<const QuantizeResult>(t.qr);
  opt.matches = std::make_shared<const MatchList>(t.matches);
  opt.source_w_px = 100;
  opt.source_h_px = 100;
  opt.grid_spacing_mm = 40.0;

  const fs::path a3_dir = dir.path() / "a3";
  fs::create_directory(a3_dir);
  const std::string a3_pdf = (a3_dir / "a3.pdf").string();
  export_tiled_pdf(kSvg, compute_layout(100, 60, 20.0, "landscape", 5.0, 12.0, "a3"), a3_pdf, opt);
  ASSERT_EQ(test::page_count(a3_pdf), 1);
  const auto [a3_w, a3_h] = test::page_size_pt(a3_pdf, 1);
  EXPECT_NEAR(a3_w, 420 * PT_PER_MM, 0.02);
  EXPECT_NEAR(a3_h, 297 * PT_PER_MM, 0.02);
  const std::vector<cv::Mat> whole = sheet_images(a3_pdf, a3_dir);
  ASSERT_EQ(whole.size(), 1u);
  const int w = master_size_px(letter.target_w_mm), h = master_size_px(letter.target_h_mm);
  ASSERT_EQ(whole[0].cols, w);
  ASSERT_EQ(whole[0].rows, h);

  const std::string pdf = (dir.path() / "letter.pdf").string();
  opt.add_preview_page = opt.add_legend_page = true;
  export_tiled_pdf(kSvg, letter, pdf, opt);
  ASSERT_EQ(test::page_count(pdf), 4);
  // Sheets and legend upright on Letter, the wide subject's preview on its side.
  const std::pair<double, double> sizes[] = {{612, 792}, {612, 792}, {792, 612}, {612, 792}};
  for (int p = 1; p <= 4; ++p) {
    const auto [pw, ph] = test::page_size_pt(pdf, p);
    EXPECT_NEAR(pw, sizes[p - 1].first, 0.01) << p;
    EXPECT_NEAR(ph, sizes[p - 1].second, 0.01) << p;
  }
  EXPECT_NE(test::squeezed(test::page_text(pdf, 2))
                .find("row 1/1 col 2/2 target 33.3×20.0 cm overlap 12 mm US Letter"),
            std::string::npos)
      << test::page_text(pdf, 2);
  EXPECT_NE(test::page_text(pdf, 3).find("Colour preview (reference)"), std::string::npos);
  EXPECT_NE(test::page_text(pdf, 4).find("Tints & acrylics legend"), std::string::npos);

  // With inches chosen the sheets and the preview page speak inches.
  opt.imperial_units = true;
  export_tiled_pdf(kSvg, letter, pdf, opt);
  EXPECT_NE(
      test::squeezed(test::page_text(pdf, 2)).find("target 13.1×7.9 in overlap 0.47 in US Letter"),
      std::string::npos)
      << test::page_text(pdf, 2);
  EXPECT_NE(test::squeezed(test::page_text(pdf, 3)).find("Subject 13.1×7.9 in scaled to"),
            std::string::npos)
      << test::page_text(pdf, 3);

  const std::vector<cv::Mat> images = sheet_images(pdf, dir.path());
  ASSERT_EQ(images.size(), 3u);  // two sheets and the preview's picture
  for (int col = 0; col < 2; ++col) {
    const RectMm r = letter.tile_rect_mm(col, 0);
    const auto [x0, x1] = window_px_range(r.x, r.x + r.w, w);
    const auto [y0, y1] = window_px_range(r.y, r.y + r.h, h);
    const cv::Mat window = whole[0](cv::Range(y0, y1), cv::Range(x0, x1));
    ASSERT_EQ(images[col].size(), window.size()) << col;
    EXPECT_EQ(cv::norm(images[col], window, cv::NORM_INF), 0.0) << col;
  }
  EXPECT_EQ(images[0].cols, 2432);  // 205.9 mm at 300 dpi
}

}  // namespace
}  // namespace tessaro
