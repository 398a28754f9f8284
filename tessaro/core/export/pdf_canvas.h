// SPDX-License-Identifier: GPL-3.0-or-later
// A PDF document drawn page by page in millimetres, over PoDoFo's streamed
// document: each page goes to the file as it is finished, so memory does not
// grow with the page count. The file is written whole: everything goes to a
// temporary file beside the target, which commit() renames over it; a canvas
// destroyed without commit() removes the temporary file and leaves the target
// as it was. One thread at a time.
//
// Coordinates are millimetres from the page's lower-left corner, y upwards;
// line widths, dash lengths and font sizes are points. Text is UTF-8. What
// the standard fonts can print (Windows-1252, "WinAnsi", and from the Symbol
// font "→", "∝", "≤", "≥", "≈" and Greek letters) prints in them; a text with
// any other character prints whole in the embedded Unicode fonts
// (pdf_fonts.h): DejaVu Sans, and the fallback font for Chinese, Japanese and
// Korean. Characters no font has are printed as their unaccented letter
// where there is one, else as "?".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaro {

class CheckedFile;

inline constexpr double PT_PER_MM = 72.0 / 25.4;

// The regular, bold and oblique faces of the sans-serif font.
enum class PdfFontFace { Helvetica, HelveticaBold, HelveticaOblique };

// Image data already compressed with zlib (the PDF Flate filter), RGB or grey
// with 8 bits per sample, rows top to bottom.
struct FlateImage {
  int width_px = 0;
  int height_px = 0;
  bool grey = false;
  bool predicted = false;  // each row after a PNG filter byte (FlateCompressor::compress_rows_up)
  std::vector<uint8_t> data;
};

// The text as it prints: characters no font can print replaced as the header
// says.
std::string printable_text(const std::string& utf8);

// Width of text in pt at size_pt, measured with the metrics of the fonts it
// prints in. Needs no document.
double text_width_pt(const std::string& utf8, PdfFontFace face, double size_pt);

class PdfCanvas {
 public:
  // Opens a temporary file beside target_path. The document asks viewers to
  // print at actual size (no "fit to page") and on one side of the paper.
  // Throws IoError("cannot write {path}: {reason}").
  explicit PdfCanvas(const std::string& target_path);
  ~PdfCanvas();
  PdfCanvas(const PdfCanvas&) = delete;
  PdfCanvas& operator=(const PdfCanvas&) = delete;

  void begin_page(double width_mm, double height_mm);
  void end_page();

  void set_fill_rgb(double r, double g, double b);  // components 0..1
  void set_fill_grey(double g) { set_fill_rgb(g, g, g); }
  void set_stroke_rgb(double r, double g, double b);
  void set_stroke_grey(double g) { set_stroke_rgb(g, g, g); }
  void set_line_width(double pt);
  void set_dash(double on_pt, double off_pt);
  void set_solid();

  void line(double x1, double y1, double x2, double y2);  // stroked
  void rect(double x, double y, double w, double h, bool fill, bool stroke);
  void circle(double cx, double cy, double r, bool fill, bool stroke);

  void set_font(PdfFontFace face, double size_pt);
  // Left end of the baseline at (x, y).
  void text(double x, double y, const std::string& utf8);
  // Centred horizontally on x.
  void text_centred(double x, double y, const std::string& utf8);

  // Writes an image into the file between pages and returns its handle for
  // image(), valid until the end of the next page. (Written while a page is
  // open, an image would be held in memory until the document is finished.)
  // Throws std::logic_error when a page is open.
  int add_image(const FlateImage& img);
  // Places an added image with its lower-left corner at (x, y), stretched to w × h.
  void image(int handle, double x, double y, double w, double h);

  // The document's title, author and creating program, shown by viewers.
  void set_info(const std::string& title, const std::string& author, const std::string& creator);
  // The next page begun, and those after it up to the next section, are
  // labelled label (viewers show it in place of the page number), followed
  // by 1, 2, ... when numbered; that page carries a bookmark named label.
  void start_section(const std::string& label, bool numbered = false);

  // Finishes the document and renames it over the target; with saved_with,
  // the two are committed together (commit_together, checked_file.h).
  // Throws IoError("cannot write {path}: {reason}") and commit_together's.
  void commit(CheckedFile* saved_with = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaro
