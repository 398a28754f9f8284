// SPDX-License-Identifier: GPL-3.0-or-later
// The Unicode fonts the PDF is written with: DejaVu Sans in its regular, bold
// and oblique faces, and Droid Sans Fallback for the scripts DejaVu lacks
// (Chinese, Japanese, Korean), found among the system's font files. Each is
// embedded as a subset of the glyphs a document prints. Without DejaVu the
// PDF falls back to the standard fonts. Safe on any thread (lookups take
// turns).
#pragma once

#include <memory>
#include <string>

namespace tessaro {

enum class PdfFontFace;

class PdfFontSet {
 public:
  // Looks for the font files once.
  static const PdfFontSet& get();

  // True when the three DejaVu faces were found.
  bool unicode() const { return unicode_; }
  // Font files; empty when not found.
  const std::string& face_file(PdfFontFace face) const;
  const std::string& fallback_file() const { return fallback_file_; }

  // True when every face has a glyph for c (the fallback font: when it has).
  bool face_has(char32_t c) const;
  bool fallback_has(char32_t c) const;
  // Advance of c at 1000 pt, in pt, in the face or in the fallback font.
  double width_units(char32_t c, PdfFontFace face, bool fallback) const;

  ~PdfFontSet();
  PdfFontSet(const PdfFontSet&) = delete;
  PdfFontSet& operator=(const PdfFontSet&) = delete;

 private:
  PdfFontSet();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool unicode_ = false;
  std::string face_files_[3];
  std::string fallback_file_;
};

}  // namespace tessaro
