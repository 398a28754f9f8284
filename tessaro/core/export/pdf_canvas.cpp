// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/pdf_canvas.h"

#include <podofo/podofo.h>

#include <QList>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "tessaro/core/checked_file.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/export/pdf_fonts.h"

namespace tessaro {

namespace {

namespace fs = std::filesystem;

// Windows-1252 characters in 0x80-0x9F, the rest being Latin-1 itself.
constexpr char32_t WIN_ANSI_EXTRA[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x017D, 0x2018,
                                       0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
                                       0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};

// Characters taken from the Symbol font, with their codes there.
constexpr std::pair<char32_t, unsigned char> SYMBOL_CODES[] = {
    {0x2192, 0xAE}, {0x2190, 0xAC}, {0x2191, 0xAD}, {0x2193, 0xAF}, {0x2194, 0xAB}, {0x221D, 0xB5},
    {0x2264, 0xA3}, {0x2265, 0xB3}, {0x2248, 0xBB}, {0x2260, 0xB9}, {0x221E, 0xA5}, {0x2212, 0x2D},
    {0x0394, 0x44}, {0x03B1, 0x61}, {0x03B2, 0x62}, {0x03B3, 0x67}, {0x03B4, 0x64}, {0x03B5, 0x65},
    {0x03B8, 0x71}, {0x03BB, 0x6C}, {0x03C0, 0x70}, {0x03C3, 0x73}, {0x03C9, 0x77}};

// Letters without a decomposition that still have an obvious plain form.
constexpr std::pair<char32_t, char> PLAIN_LETTERS[] = {
    {0x0141, 'L'}, {0x0142, 'l'}, {0x0110, 'D'}, {0x0111, 'd'}, {0x0131, 'i'}, {0x0126, 'H'},
    {0x0127, 'h'}, {0x0166, 'T'}, {0x0167, 't'}, {0x014A, 'N'}, {0x014B, 'n'}};

// Decides which characters the Helvetica faces can show. The control range 0x7F-0x9F is refused,
// because the characters Windows-1252 keeps at those byte values have other Unicode code points,
// listed in WIN_ANSI_EXTRA.
bool is_win_ansi(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return true;
  for (char32_t e : WIN_ANSI_EXTRA) {
    if (e == c) return true;
  }
  return false;
}

// An empty result means the character belongs to the chosen face. Filtering, splitting and
// measuring all ask this one function, so they agree on which characters are Symbol's.
std::optional<unsigned char> symbol_code(char32_t c) {
  for (const auto& [u, code] : SYMBOL_CODES) {
    if (u == c) return code;
  }
  return std::nullopt;
}

void append_utf8(std::string& out, char32_t c) { out += QString::fromUcs4(&c, 1).toStdString(); }

// Which font prints a piece of text: the standard face or the Symbol font,
// or the Unicode face (DejaVu Sans) and, for scripts it lacks, the fallback.
enum class RunFont { base, symbol, unicode, fallback };

bool base_prints(char32_t c) { return is_win_ansi(c) || symbol_code(c).has_value(); }

std::optional<RunFont> unicode_font_for(char32_t c) {
  const PdfFontSet& fonts = PdfFontSet::get();
  if (fonts.face_has(c)) return RunFont::unicode;
  if (fonts.fallback_has(c)) return RunFont::fallback;
  return std::nullopt;
}

// A text goes whole to the Unicode fonts when it has a character the
// standard fonts lack and they have: a name is not printed in two designs.
// Every other text prints in the standard fonts as it always has, with the
// same widths.
bool in_unicode(const std::u32string& text) {
  if (!PdfFontSet::get().unicode()) return false;
  for (char32_t c : text) {
    if (c >= 0x20 && c != 0xFFFD && !base_prints(c) && unicode_font_for(c)) return true;
  }
  return false;
}

// The replacement character stands for bytes that were no text: it prints
// as "?" like any other character no font has.
bool prints(char32_t c, bool unicode) {
  if (c == 0xFFFD) return false;
  return unicode ? unicode_font_for(c).has_value() : base_prints(c);
}

// The printable stand-in of one character.
void append_printable(std::string& out, char32_t c, bool unicode) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
    out += ' ';
  } else if (prints(c, unicode)) {
    append_utf8(out, c);
  } else {
    std::string plain;
    for (const auto& [u, ch] : PLAIN_LETTERS) {
      if (u == c) plain = std::string(1, ch);
    }
    if (plain.empty()) {
      // Compatibility decomposition: "Ż" -> "Z" + dot, "ﬁ" -> "fi"; the
      // combining marks are dropped.
      const QString kd = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
      for (char32_t d : kd.toUcs4()) {
        if (QChar::category(d) == QChar::Mark_NonSpacing) continue;
        if (!prints(d, unicode)) {
          plain.clear();
          break;
        }
        append_utf8(plain, d);
      }
    }
    out += plain.empty() ? std::string("?") : plain;
  }
}

std::u32string ucs4(const std::string& utf8) {
  const QList<uint> u =
      QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUcs4();
  return std::u32string(u.begin(), u.end());
}

// A piece of printable text in one font.
struct Run {
  RunFont font;
  std::u32string text;
};

std::vector<Run> split_runs(const std::string& utf8) {
  std::vector<Run> runs;
  const std::u32string printable = ucs4(printable_text(utf8));
  const bool unicode = in_unicode(printable);
  for (char32_t c : printable) {
    const RunFont f = unicode          ? unicode_font_for(c).value_or(RunFont::unicode)
                      : symbol_code(c) ? RunFont::symbol
                                       : RunFont::base;
    if (runs.empty() || runs.back().font != f) runs.push_back({f, {}});
    runs.back().text += c;
  }
  return runs;
}

const char* face_name(PdfFontFace face) {
  switch (face) {
    case PdfFontFace::HelveticaBold:
      return "Helvetica-Bold";
    case PdfFontFace::HelveticaOblique:
      return "Helvetica-Oblique";
    case PdfFontFace::Helvetica:
      break;
  }
  return "Helvetica";
}

// The standard fonts at 1000 pt, used only to measure when the Unicode fonts
// are missing: widths then come in glyph units.
class Metrics {
 public:
  // Built on first use and then shared; the language guarantees that this initialisation runs
  // once, even with several threads calling.
  static const Metrics& get() {
    static const Metrics m;
    return m;
  }
  // Width of a code of the Symbol font's own encoding, in glyph units.
  double symbol_code_units(unsigned char code) const {
    return symbol_->GetFontMetrics()->CharWidth(code);
  }

  double width_units(const Run& run, PdfFontFace face) const {
    double w = 0.0;
    if (run.font == RunFont::unicode || run.font == RunFont::fallback) {
      const bool fb = run.font == RunFont::fallback;
      for (char32_t c : run.text) w += PdfFontSet::get().width_units(c, face, fb);
    } else if (run.font == RunFont::symbol) {
      const PoDoFo::PdfFontMetrics* m = symbol_->GetFontMetrics();
      for (char32_t c : run.text) w += m->CharWidth(*symbol_code(c));
    } else {
      const PoDoFo::PdfFontMetrics* m = faces_[static_cast<int>(face)]->GetFontMetrics();
      for (char32_t c : run.text) w += m->UnicodeCharWidth(static_cast<unsigned short>(c));
    }
    return w;
  }

 private:
  Metrics() {
    // The list owns the objects the fonts are made of.
    objects_.SetAutoDelete(true);
    // The index is the numeric value of PdfFontFace, the same one width_units uses to pick a face.
    for (int i = 0; i < 3; ++i) {
      faces_[i].reset(PoDoFo::PdfFontFactory::CreateBase14Font(
          face_name(static_cast<PdfFontFace>(i)), PoDoFo::ePdfFont_Normal,
          PoDoFo::PdfEncodingFactory::GlobalWinAnsiEncodingInstance(), &objects_));
      faces_[i]->SetFontSize(1000.0f);
    }
    symbol_.reset(PoDoFo::PdfFontFactory::CreateBase14Font(
        "Symbol", PoDoFo::ePdfFont_Normal,
        PoDoFo::PdfEncodingFactory::GlobalSymbolEncodingInstance(), &objects_));
    symbol_->SetFontSize(1000.0f);
  }
  // The fonts are ours to delete (the factory hands them over); they go before
  // the object list they were created in.
  PoDoFo::PdfVecObjects objects_;
  std::array<std::unique_ptr<PoDoFo::PdfFont>, 3> faces_{};
  std::unique_ptr<PoDoFo::PdfFont> symbol_;
};

// Passed as UTF-8 so that PoDoFo reads it as Unicode and the font's encoding picks the codes. The
// pointer form ends at a zero byte, which cannot occur inside the text because printable_text
// turns control characters into spaces.
PoDoFo::PdfString pdf_string(const std::u32string& text) {
  const std::string utf8 =
      QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
  return PoDoFo::PdfString(reinterpret_cast<const PoDoFo::pdf_utf8*>(utf8.c_str()));
}

// A text string of the document: plain bytes when ASCII (as readers and
// tools expect names), else UTF-16.
PoDoFo::PdfString pdf_string(const std::string& utf8) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char ch) { return ch > 0 && ch < 0x7F; }))
    return PoDoFo::PdfString(utf8.c_str());
  return PoDoFo::PdfString(reinterpret_cast<const PoDoFo::pdf_utf8*>(utf8.c_str()));
}

double pt(double mm) { return mm * PT_PER_MM; }

}  // namespace

std::string printable_text(const std::string& utf8) {
  const std::u32string text = ucs4(utf8);
  const bool unicode = in_unicode(text);
  std::string out;
  for (char32_t c : text) append_printable(out, c, unicode);
  return out;
}

// Adds the glyph units of all runs, then scales by the font size: "10" in Helvetica is 2 × 556
// units, so 11.12 pt at size 10.
double text_width_pt(const std::string& utf8, PdfFontFace face, double size_pt) {
  double units = 0.0;
  for (const Run& r : split_runs(utf8)) units += Metrics::get().width_units(r, face);
  return units / 1000.0 * size_pt;
}

namespace {

// PoDoFo's output device over a checked file. A failed write throws the
// file's IoError through PoDoFo's call, unless the document is being torn down
// after an earlier failure, when it is only dropped (a destructor may not throw).
class CheckedDevice : public PoDoFo::PdfOutputDevice {
 public:
  // Keeps a reference, so the file must outlive the device; the member order in PdfCanvas::Impl
  // sees to that.
  explicit CheckedDevice(CheckedFile& file) : file_(file) {}

  size_t GetLength() const override { return static_cast<size_t>(file_.size()); }
  size_t Tell() const override { return static_cast<size_t>(file_.position()); }

  void Print(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures. It uses up the argument list it is given, hence the copy, with
    // the original kept for the pass that formats.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
      // The extra byte holds the terminating zero, which is not written to the file.
      std::string text(size_t(n) + 1, '\0');
      std::vsnprintf(text.data(), text.size(), format, args);
      va_end(args);
      Write(text.data(), size_t(n));
      return;
    }
    va_end(args);
  }

  void PrintV(const char* format, long bytes, va_list args) override {
    if (bytes <= 0) return;
    std::string text(size_t(bytes) + 1, '\0');
    const int n = std::vsnprintf(text.data(), text.size(), format, args);
    // vsnprintf returns the full length even when it had to cut the text, so the count is capped
    // at what the buffer holds.
    if (n > 0) Write(text.data(), std::min(size_t(n), size_t(bytes)));
  }

  void Write(const char* data, size_t n) override {
    guard(
        [&] {
          file_.write(data, n);
          return 0;
        },
        0);
  }

  size_t Read(char* data, size_t n) override {
    return guard([&] { return file_.read(data, n); }, size_t(0));
  }

  void Seek(size_t offset) override {
    guard(
        [&] {
          file_.seek(offset);
          return 0;
        },
        0);
  }

  void Flush() override {}

  // From now on failures are only recorded.
  void set_quiet() { quiet_ = true; }

 private:
  // Runs op on the file; after a failure, or when quiet, answers quiet_answer.
  template <class Op, class T>
  T guard(Op op, T quiet_answer) {
    // The first failure sticks: later operations no longer touch the file and report the same
    // message, so the original cause survives whatever PoDoFo calls next.
    if (failed_) {
      if (quiet_) return quiet_answer;
      throw IoError(first_error_);
    }
    try {
      return op();
    } catch (const IoError& e) {
      failed_ = true;
      first_error_ = e.what();
      if (!quiet_) throw;
      return quiet_answer;
    }
  }

  CheckedFile& file_;
  bool failed_ = false;
  bool quiet_ = false;
  std::string first_error_;
};

}  // namespace

namespace {
// The streamed document with the catalog and the viewer preferences in
// reach: the page labels go into the one, one-sided printing into the other.
class StreamedDocument : public PoDoFo::PdfStreamedDocument {
 public:
  using PoDoFo::PdfDocument::GetCatalog;
  using PoDoFo::PdfDocument::SetViewerPreference;
  using PoDoFo::PdfStreamedDocument::PdfStreamedDocument;
};

// Pages from page (an index) on are labelled label, followed by 1, 2, ...
// when numbered; the first of them carries a bookmark of that name.
struct PageSection {
  int page;
  std::string label;
  bool numbered;
  // The page's object: the page itself is gone once it is written.
  PoDoFo::PdfReference first;
};
}  // namespace

struct PdfCanvas::Impl {
  std::string target;
  std::unique_ptr<CheckedFile> file;
  std::unique_ptr<CheckedDevice> device;
  std::unique_ptr<StreamedDocument> doc;
  std::array<PoDoFo::PdfFont*, 3> faces{};
  PoDoFo::PdfFont* symbol = nullptr;
  // The Unicode faces and the fallback font, made when first used: a
  // document that needs none embeds none.
  std::array<PoDoFo::PdfFont*, 3> unicode_faces{};
  PoDoFo::PdfFont* fallback = nullptr;
  PoDoFo::PdfPainter painter;
  // Pages begun so far; the sections that begin at a page (its index), and
  // the one asked for the next page.
  int pages = 0;
  std::vector<PageSection> sections;
  std::optional<std::pair<std::string, bool>> next_section;
  // Tells commit and abandon whether a page still has to be finished, and makes add_image refuse
  // while one is open.
  bool page_open = false;
  std::vector<std::unique_ptr<PoDoFo::PdfImage>> images;  // added for the next page
  bool committed = false;
  PdfFontFace face = PdfFontFace::Helvetica;
  double size_pt = 10.0;

  [[noreturn]] void fail(const std::string& reason) const {
    throw IoError("cannot write " + target + ": " + reason);
  }

  // PoDoFo reports failures with its own exception type.
  template <class F>
  void guarded(F&& f) {
    // An IoError thrown by the device is not a PdfError, so it passes through with its own
    // message.
    try {
      f();
    } catch (const PoDoFo::PdfError& e) {
      const char* msg = PoDoFo::PdfError::ErrorMessage(e.GetError());
      fail(msg ? msg : "PDF error");
    }
  }

  // The last argument turns embedding off: viewers supply the standard 14 fonts themselves.
  PoDoFo::PdfFont* base14(const char* name, bool symbol_font) {
    PoDoFo::PdfFont* f =
        doc->CreateFont(name, false, false, symbol_font,
                        symbol_font ? PoDoFo::PdfEncodingFactory::GlobalSymbolEncodingInstance()
                                    : PoDoFo::PdfEncodingFactory::GlobalWinAnsiEncodingInstance(),
                        PoDoFo::PdfFontCache::eFontCreationFlags_AutoSelectBase14, false);
    if (!f) fail(std::string("font ") + name + " unavailable");
    return f;
  }

  // A subset of a font file, embedded when the document is closed.
  PoDoFo::PdfFont* unicode_font(const std::string& font_file) {
    PoDoFo::PdfFont* f =
        doc->CreateFontSubset(font_file.c_str(), false, false, false,
                              new PoDoFo::PdfIdentityEncoding(0, 0xffff, true), font_file.c_str());
    if (!f) fail("font " + font_file + " unavailable");
    return f;
  }

  void draw_runs(double x_mm, double y_mm, const std::string& utf8) {
    double x = pt(x_mm);
    for (const Run& r : split_runs(utf8)) {
      PoDoFo::PdfFont* f = nullptr;
      const PdfFontSet& fonts = PdfFontSet::get();
      switch (r.font) {
        case RunFont::base:
          f = faces[static_cast<int>(face)];
          break;
        case RunFont::symbol:
          f = symbol;
          break;
        case RunFont::unicode:
          f = unicode_faces[static_cast<int>(face)];
          if (!f) f = unicode_faces[static_cast<int>(face)] = unicode_font(fonts.face_file(face));
          break;
        case RunFont::fallback:
          if (!fallback) fallback = unicode_font(fonts.fallback_file());
          f = fallback;
          break;
      }
      f->SetFontSize(static_cast<float>(size_pt));
      painter.SetFont(f);
      painter.DrawText(x, pt(y_mm), pdf_string(r.text));
      x += Metrics::get().width_units(r, face) / 1000.0 * size_pt;
    }
  }

  // Drops the document without letting a failed write escape, and the file.
  void abandon() noexcept {
    // Must come first: finishing the page and destroying the document may still write, and after a
    // failure each such write would throw again. The null checks serve a constructor that failed
    // halfway. After a failed commit the destructor runs all this a second time, when the page is
    // closed and the document gone.
    if (device) device->set_quiet();
    try {
      if (page_open) painter.FinishPage();
    } catch (...) {
    }
    page_open = false;
    images.clear();
    try {
      doc.reset();
    } catch (...) {
    }
    if (file) file->discard();
  }
};

PdfCanvas::PdfCanvas(const std::string& target_path) : impl_(std::make_unique<Impl>()) {
  // PoDoFo's own log goes to standard error (a page abandoned on a failed
  // write is "FinishPage() has to be called…"); its failures reach us as
  // exceptions, which say what matters.
  PoDoFo::PdfError::EnableLogging(false);
  Impl& d = *impl_;
  d.target = target_path;
  d.file = std::make_unique<CheckedFile>(target_path);
  d.device = std::make_unique<CheckedDevice>(*d.file);
  try {
    d.guarded([&] {
      d.doc = std::make_unique<StreamedDocument>(d.device.get(), PoDoFo::ePdfVersion_1_6);
      // Tiled sheets are only useful at 100 %: ask print dialogs not to scale.
      PoDoFo::PdfName none("None");
      d.doc->SetPrintScaling(none);
      // Print layouts are planned for one-sided sheets.
      d.doc->SetViewerPreference(PoDoFo::PdfName("Duplex"),
                                 PoDoFo::PdfObject(PoDoFo::PdfName("Simplex")));
      d.faces[0] = d.base14("Helvetica", false);
      d.faces[1] = d.base14("Helvetica-Bold", false);
      d.faces[2] = d.base14("Helvetica-Oblique", false);
      d.symbol = d.base14("Symbol", true);
      // "SymbolEncoding" is no encoding name of the format: the font's own
      // built-in encoding applies without the key.
      d.symbol->GetObject()->GetDictionary().RemoveKey("Encoding");
      // The widths written for it were looked up through that encoding and
      // are all wrong; viewers advance and extract text by them.
      PoDoFo::PdfObject* widths = d.symbol->GetObject()->GetIndirectKey("Widths");
      if (widths && widths->IsArray()) {
        PoDoFo::PdfArray& a = widths->GetArray();
        for (size_t code = 0; code < a.size() && code < 256; ++code) {
          a[code] = PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(
              std::lround(Metrics::get().symbol_code_units(static_cast<unsigned char>(code)))));
        }
      }
    });
  } catch (...) {
    d.abandon();
    throw;
  }
}

PdfCanvas::~PdfCanvas() {
  if (!impl_->committed) impl_->abandon();
}

void PdfCanvas::begin_page(double width_mm, double height_mm) {
  impl_->guarded([&] {
    PoDoFo::PdfPage* page =
        impl_->doc->CreatePage(PoDoFo::PdfRect(0, 0, pt(width_mm), pt(height_mm)));
    impl_->painter.SetPage(page);
    impl_->page_open = true;
    if (impl_->next_section) {
      impl_->sections.push_back({impl_->pages, impl_->next_section->first,
                                 impl_->next_section->second, page->GetObject()->Reference()});
      impl_->next_section.reset();
    }
    ++impl_->pages;
  });
}

void PdfCanvas::end_page() {
  impl_->guarded([&] {
    impl_->painter.FinishPage();
    impl_->page_open = false;
  });
  // Released after the page that draws them is finished. Handles start again at 0, so one from an
  // earlier page must not be reused.
  impl_->images.clear();
}

void PdfCanvas::set_fill_rgb(double r, double g, double b) {
  impl_->guarded([&] { impl_->painter.SetColor(r, g, b); });
}

void PdfCanvas::set_stroke_rgb(double r, double g, double b) {
  impl_->guarded([&] { impl_->painter.SetStrokingColor(r, g, b); });
}

void PdfCanvas::set_line_width(double w) {
  impl_->guarded([&] { impl_->painter.SetStrokeWidth(w); });
}

void PdfCanvas::set_dash(double on_pt, double off_pt) {
  // Gives for example "[2 1.5] 0". QString::number writes a decimal point in any locale, as PDF
  // syntax needs.
  const std::string pattern = "[" + QString::number(on_pt).toStdString() + " " +
                              QString::number(off_pt).toStdString() + "] 0";
  impl_->guarded(
      [&] { impl_->painter.SetStrokeStyle(PoDoFo::ePdfStrokeStyle_Custom, pattern.c_str()); });
}

void PdfCanvas::set_solid() {
  impl_->guarded([&] { impl_->painter.SetStrokeStyle(PoDoFo::ePdfStrokeStyle_Solid); });
}

void PdfCanvas::line(double x1, double y1, double x2, double y2) {
  impl_->guarded([&] { impl_->painter.DrawLine(pt(x1), pt(y1), pt(x2), pt(y2)); });
}

namespace {
void paint_path(PoDoFo::PdfPainter& p, bool fill, bool stroke) {
  if (fill && stroke)
    p.FillAndStroke();
  else if (fill)
    p.Fill();
  else if (stroke)
    p.Stroke();
  else
    p.EndPath();
}
}  // namespace

void PdfCanvas::rect(double x, double y, double w, double h, bool fill, bool stroke) {
  impl_->guarded([&] {
    impl_->painter.Rectangle(pt(x), pt(y), pt(w), pt(h));
    paint_path(impl_->painter, fill, stroke);
  });
}

void PdfCanvas::circle(double cx, double cy, double r, bool fill, bool stroke) {
  impl_->guarded([&] {
    impl_->painter.Circle(pt(cx), pt(cy), pt(r));
    paint_path(impl_->painter, fill, stroke);
  });
}

// Only remembered here, because each run may need Symbol instead. The choice therefore holds
// across pages until it is changed.
void PdfCanvas::set_font(PdfFontFace face, double size_pt) {
  impl_->face = face;
  impl_->size_pt = size_pt;
}

void PdfCanvas::text(double x, double y, const std::string& utf8) {
  impl_->guarded([&] { impl_->draw_runs(x, y, utf8); });
}

// Centres horizontally only; y is the baseline. Text 3 mm wide centred on x = 50 starts at 48.5.
void PdfCanvas::text_centred(double x, double y, const std::string& utf8) {
  const double w_mm = text_width_pt(utf8, impl_->face, impl_->size_pt) / PT_PER_MM;
  text(x - w_mm / 2.0, y, utf8);
}

int PdfCanvas::add_image(const FlateImage& img) {
  if (impl_->page_open) throw std::logic_error("an image must be added between pages");
  impl_->guarded([&] {
    auto pdf_img = std::make_unique<PoDoFo::PdfImage>(impl_->doc.get());
    pdf_img->SetImageColorSpace(img.grey ? PoDoFo::ePdfColorSpace_DeviceGray
                                         : PoDoFo::ePdfColorSpace_DeviceRGB);
    pdf_img->GetObject()->GetDictionary().AddKey(PoDoFo::PdfName::KeyFilter,
                                                 PoDoFo::PdfName("FlateDecode"));
    if (img.predicted) {
      PoDoFo::PdfDictionary parms;
      parms.AddKey("Predictor", PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(15)));
      parms.AddKey("Colors", PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(img.grey ? 1 : 3)));
      parms.AddKey("BitsPerComponent", PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(8)));
      parms.AddKey("Columns", PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(img.width_px)));
      pdf_img->GetObject()->GetDictionary().AddKey(PoDoFo::PdfName("DecodeParms"), parms);
    }
    PoDoFo::PdfMemoryInputStream in(reinterpret_cast<const char*>(img.data.data()),
                                    static_cast<PoDoFo::pdf_long>(img.data.size()));
    pdf_img->SetImageDataRaw(static_cast<unsigned>(img.width_px),
                             static_cast<unsigned>(img.height_px), 8, &in);
    impl_->images.push_back(std::move(pdf_img));
  });
  return static_cast<int>(impl_->images.size()) - 1;
}

void PdfCanvas::image(int handle, double x, double y, double w, double h) {
  // A handle out of range throws std::out_of_range.
  PoDoFo::PdfImage& img = *impl_->images.at(static_cast<size_t>(handle));
  impl_->guarded([&] {
    // PoDoFo draws a pixel as one point at scale 1, so the scale is the wanted size over the pixel
    // count: 2480 px across 210 mm gives about 0.24. Width and height scale separately, so the
    // caller keeps the proportions.
    impl_->painter.DrawImage(pt(x), pt(y), &img, pt(w) / img.GetWidth(), pt(h) / img.GetHeight());
  });
}

void PdfCanvas::set_info(const std::string& title, const std::string& author,
                         const std::string& creator) {
  impl_->guarded([&] {
    PoDoFo::PdfInfo* info = impl_->doc->GetInfo();
    info->SetTitle(pdf_string(title));
    info->SetAuthor(pdf_string(author));
    info->SetCreator(pdf_string(creator));
  });
}

void PdfCanvas::start_section(const std::string& label, bool numbered) {
  impl_->next_section = std::pair{label, numbered};
}

namespace {

// The page labels (a number tree from page index to label) and a bookmark
// for every section, in page order.
void write_sections(StreamedDocument& doc, const std::vector<PageSection>& sections, int pages) {
  if (sections.empty()) return;
  PoDoFo::PdfArray nums;
  // Pages before the first section keep plain numbers.
  if (sections.front().page > 0) {
    PoDoFo::PdfDictionary plain;
    plain.AddKey("S", PoDoFo::PdfName("D"));
    nums.push_back(PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(0)));
    nums.push_back(plain);
  }
  for (const PageSection& s : sections) {
    if (s.page >= pages) continue;
    PoDoFo::PdfDictionary label;
    label.AddKey("P", pdf_string(s.label));
    if (s.numbered) label.AddKey("S", PoDoFo::PdfName("D"));
    nums.push_back(PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(s.page)));
    nums.push_back(label);
  }
  PoDoFo::PdfDictionary tree;
  tree.AddKey("Nums", nums);
  doc.GetCatalog()->GetDictionary().AddKey("PageLabels", tree);

  PoDoFo::PdfOutlines* outlines = doc.GetOutlines(PoDoFo::ePdfCreateObject);
  PoDoFo::PdfOutlineItem* last = nullptr;
  for (const PageSection& s : sections) {
    std::string title = s.label;
    while (!title.empty() && title.back() == ' ') title.pop_back();
    PoDoFo::PdfArray where;
    where.push_back(s.first);
    where.push_back(PoDoFo::PdfName("Fit"));
    PoDoFo::PdfObject where_object(where);
    const PoDoFo::PdfDestination dest(&where_object, &doc);
    last = last ? last->CreateNext(pdf_string(title), dest)
                : outlines->CreateChild(pdf_string(title), dest);
  }
}

}  // namespace

void PdfCanvas::commit(CheckedFile* saved_with) {
  Impl& d = *impl_;
  try {
    d.guarded([&] {
      if (d.page_open) {
        d.painter.FinishPage();
        d.page_open = false;
      }
      write_sections(*d.doc, d.sections, d.pages);
      d.doc->Close();
    });
    d.images.clear();
    d.doc.reset();
    if (saved_with)
      commit_together(*d.file, *saved_with);
    else
      d.file->commit();
  } catch (...) {
    d.abandon();
    throw;
  }
  d.committed = true;
}

}  // namespace tessaro
