// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/pdf_fonts.h"

#include <podofo/podofo.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "tessaro/core/export/pdf_canvas.h"
#include "tessaro/core/paths.h"

namespace tessaro {

namespace {

namespace fs = std::filesystem;

// Where Linux distributions, macOS and Windows keep font files; the
// program's own resources first, so a package can bring the fonts along.
std::vector<fs::path> font_dirs() {
  std::vector<fs::path> dirs;
  std::error_code ec;
  const fs::path own = paths::resources_dir();
  if (!own.empty()) dirs.push_back(own / "fonts");
  for (const char* d :
       {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF",
        "/usr/share/fonts/dejavu-sans-fonts", "/usr/share/fonts/truetype/droid",
        "/usr/share/fonts-droid-fallback/truetype", "/usr/share/fonts/google-droid",
        "/usr/local/share/fonts", "/Library/Fonts", "C:/Windows/Fonts"}) {
    dirs.emplace_back(d);
  }
  return dirs;
}

std::string find_font(const std::vector<fs::path>& dirs, std::initializer_list<const char*> names) {
  for (const fs::path& d : dirs) {
    for (const char* n : names) {
      std::error_code ec;
      const fs::path p = d / n;
      if (fs::is_regular_file(p, ec)) return p.string();
    }
  }
  return {};
}

}  // namespace

// Fonts made only to measure and to look up glyphs, in an object list of
// their own (never written).
struct PdfFontSet::Impl {
  // FreeType's faces load a glyph to measure it: one lookup at a time.
  std::mutex lock;
  PoDoFo::PdfVecObjects objects;
  std::unique_ptr<PoDoFo::PdfFontCache> cache;
  std::array<PoDoFo::PdfFont*, 3> faces{};
  PoDoFo::PdfFont* fallback = nullptr;

  PoDoFo::PdfFont* load(const std::string& file) {
    if (file.empty()) return nullptr;
    try {
      PoDoFo::PdfFont* f = cache->GetFont(
          file.c_str(), false, false, false, false, PoDoFo::PdfFontCache::eFontCreationFlags_None,
          new PoDoFo::PdfIdentityEncoding(0, 0xffff, true), file.c_str());
      if (f) f->SetFontSize(1000.0f);
      return f;
    } catch (const PoDoFo::PdfError&) {
      return nullptr;
    }
  }
};

PdfFontSet::PdfFontSet() : impl_(std::make_unique<Impl>()) {
  const std::vector<fs::path> dirs = font_dirs();
  face_files_[static_cast<int>(PdfFontFace::Helvetica)] = find_font(dirs, {"DejaVuSans.ttf"});
  face_files_[static_cast<int>(PdfFontFace::HelveticaBold)] =
      find_font(dirs, {"DejaVuSans-Bold.ttf"});
  face_files_[static_cast<int>(PdfFontFace::HelveticaOblique)] =
      find_font(dirs, {"DejaVuSans-Oblique.ttf"});
  fallback_file_ = find_font(dirs, {"DroidSansFallbackFull.ttf", "DroidSansFallback.ttf"});
  impl_->objects.SetAutoDelete(true);
  impl_->cache = std::make_unique<PoDoFo::PdfFontCache>(&impl_->objects);
  unicode_ = true;
  for (int i = 0; i < 3; ++i) {
    impl_->faces[i] = impl_->load(face_files_[i]);
    if (!impl_->faces[i]) unicode_ = false;
  }
  impl_->fallback = impl_->load(fallback_file_);
  if (!impl_->fallback) fallback_file_.clear();
}

PdfFontSet::~PdfFontSet() = default;

const PdfFontSet& PdfFontSet::get() {
  static const PdfFontSet fonts;
  return fonts;
}

const std::string& PdfFontSet::face_file(PdfFontFace face) const {
  return face_files_[static_cast<int>(face)];
}

bool PdfFontSet::face_has(char32_t c) const {
  if (!unicode_ || c > 0xFFFF) return false;
  const std::lock_guard<std::mutex> hold(impl_->lock);
  for (PoDoFo::PdfFont* f : impl_->faces) {
    if (f->GetFontMetrics()->GetGlyphId(static_cast<long>(c)) == 0) return false;
  }
  return true;
}

bool PdfFontSet::fallback_has(char32_t c) const {
  const std::lock_guard<std::mutex> hold(impl_->lock);
  return impl_->fallback && c <= 0xFFFF &&
         impl_->fallback->GetFontMetrics()->GetGlyphId(static_cast<long>(c)) != 0;
}

double PdfFontSet::width_units(char32_t c, PdfFontFace face, bool fallback) const {
  PoDoFo::PdfFont* f = fallback ? impl_->fallback : impl_->faces[static_cast<int>(face)];
  if (!f) return 0.0;
  const std::lock_guard<std::mutex> hold(impl_->lock);
  return f->GetFontMetrics()->UnicodeCharWidth(static_cast<unsigned short>(c));
}

}  // namespace tessaro
