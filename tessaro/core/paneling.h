// SPDX-License-Identifier: GPL-3.0-or-later
// Sheet layout: how a subject printed at a chosen physical height is cut into
// sheets of paper (A4 unless another paper is chosen) that share an overlap
// strip. Pure arithmetic; safe on any thread.
// Lengths are millimetres in subject space: from the subject's top-left
// corner, x to the right, y downwards.
#pragma once

#include <string>

namespace tessaro {

inline constexpr double A4_W_MM = 210.0;
inline constexpr double A4_H_MM = 297.0;

// A paper the sheets can be printed on: its settings key, its names, and its
// short and long side in mm.
struct Paper {
  const char* key;         // "a4", "letter", "a3": the settings file's "paper"
  const char* name;        // "A4", "US Letter", "A3": the drop-down and the footer
  const char* short_name;  // "A4", "Letter", "A3": where room is short
  double short_mm;
  double long_mm;
};
inline constexpr Paper PAPERS[] = {
    {"a4", "A4", "A4", A4_W_MM, A4_H_MM},
    {"letter", "US Letter", "Letter", 215.9, 279.4},  // 8.5 × 11 in
    {"a3", "A3", "A3", 297.0, 420.0},
};
inline constexpr const Paper& A4_PAPER = PAPERS[0];
// The paper of a key; nullptr for any other text.
const Paper* find_paper(const std::string& key);
// Layouts with more sheets are refused: nobody tapes them together, and the
// sheet overlay and the export would crawl.
inline constexpr int MAX_SHEETS = 2500;

// A window of subject space, mm.
struct RectMm {
  double x = 0, y = 0, w = 0, h = 0;
};

struct PanelLayout {
  int cols = 1;
  int rows = 1;
  double sheet_w_mm = A4_W_MM;  // as oriented
  double sheet_h_mm = A4_H_MM;
  double margin_mm = 5.0;    // printer margin, on all four sides
  double overlap_mm = 12.0;  // strip shared by neighbouring sheets
  double target_w_mm = 0.0;  // subject size
  double target_h_mm = 0.0;
  std::string orientation = "portrait";
  std::string paper = "a4";  // a key of PAPERS

  // The paper as a record (A4 for a key that is not one of PAPERS).
  const Paper& paper_size() const;
  // Printable window of one sheet, mm.
  double usable_w() const { return sheet_w_mm - 2.0 * margin_mm; }
  double usable_h() const { return sheet_h_mm - 2.0 * margin_mm; }
  // Distance between the left (top) edges of neighbouring windows, mm.
  double step_x() const { return usable_w() - overlap_mm; }
  double step_y() const { return usable_h() - overlap_mm; }
  int n_sheets() const { return cols * rows; }
  // Window of the sheet in column col and row row (0-based, from the top left):
  // full usable size except in the last column and row, which end at the
  // subject's right and bottom edges.
  RectMm tile_rect_mm(int col, int row) const;
};

// Returns the smallest grid of sheets of the given paper (a key of PAPERS)
// covering a subject of target_h_cm height whose width follows the aspect
// ratio source_w_px : source_h_px.
// Throws InvalidArgument with one of these messages:
//   "source dimensions must be positive"   a pixel size <= 0
//   "target_h_cm must be positive"         target_h_cm <= 0 (or not a number)
//   the orientation text itself            neither "portrait" nor "landscape"
//   "unknown paper \"{paper}\""            paper not a key of PAPERS
//   "margin/overlap leave no room on sheet" a window no wider or taller than the overlap
//   "too many sheets ({n}); reduce the subject size"  more than MAX_SHEETS
PanelLayout compute_layout(int source_w_px, int source_h_px, double target_h_cm,
                           const std::string& orientation = "portrait", double margin_mm = 5.0,
                           double overlap_mm = 12.0, const std::string& paper = "a4");

}  // namespace tessaro
