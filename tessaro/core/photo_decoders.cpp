// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/photo_decoders.h"

// The libraries' C headers come after the standard ones they expect.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <opencv2/imgproc.hpp>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "tessaro/core/heif_decoder.h"

namespace tessaro::decoding {

namespace {

constexpr size_t MAX_WARNINGS = 20;

void add_warning(std::string& warnings, const char* text) {
  // Each message ends in a newline, so counting newlines counts messages. Once the limit is
  // reached, further ones are dropped, which bounds the string for a badly damaged picture.
  if (std::count(warnings.begin(), warnings.end(), '\n') >= long(MAX_WARNINGS)) return;
  warnings += text;
  warnings += '\n';
}

void check_pixels(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) throw DecodeFailed("the picture has no pixels");
  // Each side is held to the int range first: later code casts both to int for OpenCV, and the
  // product of two such values cannot overflow 64 bits.
  if (width > uint64_t(std::numeric_limits<int>::max()) ||
      height > uint64_t(std::numeric_limits<int>::max()) ||
      width * height > uint64_t(MAX_PHOTO_PIXELS)) {
    throw DecodeFailed("the picture is larger than its header says");
  }
}

// ---- JPEG -----------------------------------------------------------------

struct JpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  std::string* warnings;
  char message[JMSG_LENGTH_MAX];
  PhotoColour* colour;
};

[[noreturn]] void jpeg_fail(j_common_ptr c) {
  // libjpeg requires that error_exit does not return. The text is formatted before the jump, while
  // the error's details are still in c->err, and decode_jpeg throws it afterwards.
  auto* e = reinterpret_cast<JpegErrors*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}

void jpeg_note(j_common_ptr c, int level) {
  if (level >= 0) return;  // tracing, not a warning
  // The first warning only, as the library itself shows them: what follows
  // damage is mostly its echo.
  if (c->err->num_warnings++ > 0) return;
  auto* e = reinterpret_cast<JpegErrors*>(c->err);
  char text[JMSG_LENGTH_MAX];
  (*c->err->format_message)(c, text);
  add_warning(*e->warnings, text);
}

void jpeg_quiet(j_common_ptr, int) {}

// The ICC profile of the APP2 markers; damaged when they hold one that
// cannot be put together. A bad profile is no damage of the pixels, so the
// library's warning about it is not kept.
void jpeg_icc(j_decompress_ptr cinfo, PhotoColour& colour) {
  bool present = false;
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
    present = present || (m->marker == JPEG_APP0 + 2 && m->data_length >= 14 &&
                          std::memcmp(m->data, "ICC_PROFILE", 12) == 0);
  }
  if (!present) return;
  JOCTET* data = nullptr;
  unsigned int size = 0;
  const auto emit = cinfo->err->emit_message;
  cinfo->err->emit_message = jpeg_quiet;
  const bool whole = jpeg_read_icc_profile(cinfo, &data, &size) && data;
  cinfo->err->emit_message = emit;
  if (whole) colour.icc.assign(data, data + size);
  colour.damaged = !whole;
  std::free(data);
}

// Only plain data lives in this function's frame: the decoder's errors jump
// back to its start. The pixels go to out, which the caller owns.
bool jpeg_read(const std::vector<uint8_t>& bytes, cv::Mat& out, JpegErrors& errors) {
  jpeg_decompress_struct cinfo;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = jpeg_fail;
  errors.pub.emit_message = jpeg_note;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (errors.colour) jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  if (errors.colour) jpeg_icc(&cinfo, *errors.colour);
  const bool cmyk = cinfo.num_components == 4;
  const bool colour = cinfo.num_components > 1;
  cinfo.out_color_space = cmyk ? JCS_CMYK : colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
  jpeg_start_decompress(&cinfo);
  if (uint64_t(cinfo.output_width) * cinfo.output_height > uint64_t(MAX_PHOTO_PIXELS)) {
    std::snprintf(errors.message, sizeof errors.message, "the picture is too large");
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  out.create(int(cinfo.output_height), int(cinfo.output_width), colour ? CV_8UC3 : CV_8UC1);
  JSAMPARRAY cmyk_row = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                          JPOOL_IMAGE, cinfo.output_width * 4, 1)
                             : nullptr;
  while (cinfo.output_scanline < cinfo.output_height) {
    uint8_t* dst = out.ptr<uint8_t>(int(cinfo.output_scanline));
    JSAMPROW row = cmyk ? cmyk_row[0] : dst;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    if (!cmyk) continue;
    // Ink to light, as the usual readers do: each of C, M, Y under black K.
    const uint8_t* s = cmyk_row[0];
    for (JDIMENSION x = 0; x < cinfo.output_width; ++x, s += 4, dst += 3) {
      const int k = s[3];
      dst[2] = uint8_t(k - ((255 - s[0]) * k >> 8));
      dst[1] = uint8_t(k - ((255 - s[1]) * k >> 8));
      dst[0] = uint8_t(k - ((255 - s[2]) * k >> 8));
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

cv::Mat decode_jpeg(const std::vector<uint8_t>& bytes, std::string& warnings, PhotoColour* colour) {
  JpegErrors errors{};
  errors.warnings = &warnings;
  errors.colour = colour;
  cv::Mat out;
  if (!jpeg_read(bytes, out, errors)) throw DecodeFailed(errors.message);
  return out;
}

// ---- PNG ------------------------------------------------------------------

struct PngState {
  const uint8_t* data;
  size_t size, pos;
  std::string* warnings;
  char message[256];
  PhotoColour* colour;
};

// The iCCP chunk's profile; damaged when libpng set aside the chunk with a
// warning about it.
void png_icc(png_structp png, png_infop info, const PngState& state) {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 size = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &size) && profile && size > 0) {
    state.colour->icc.assign(profile, profile + size);
  } else {
    state.colour->damaged = state.warnings->find("iCCP") != std::string::npos;
  }
}

void png_take(png_structp png, png_bytep out, size_t n) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  // pos never passes size, so the subtraction cannot wrap. png_error does not return, so the copy
  // below runs only when all n bytes are there.
  if (n > s->size - s->pos) png_error(png, "the data ends early");
  std::memcpy(out, s->data + s->pos, n);
  s->pos += n;
}

[[noreturn]] void png_fail(png_structp png, png_const_charp text) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  // Cut to the buffer's size and always terminated; decode_png builds its exception from this
  // copy.
  std::snprintf(s->message, sizeof s->message, "%s", text);
  png_longjmp(png, 1);
}

void png_note(png_structp png, png_const_charp text) {
  add_warning(*static_cast<PngState*>(png_get_error_ptr(png))->warnings, text);
}

// As jpeg_read: plain data only, the rows' pointers owned by the caller.
bool png_read(PngState& state, cv::Mat& out, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, png_fail, png_note);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &state, png_take);
  png_read_info(png, info);
  if (state.colour) png_icc(png, info, state);
  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);
  if (uint64_t(width) * height > uint64_t(MAX_PHOTO_PIXELS)) png_error(png, "too many pixels");
  int channels = 1;
  if (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_PALETTE)
    channels = png_get_valid(png, info, PNG_INFO_tRNS) ? 4 : 3;
  else if (type == PNG_COLOR_TYPE_GRAY_ALPHA || type == PNG_COLOR_TYPE_RGB_ALPHA)
    channels = 4;
  if (depth == 16) png_set_swap(png);  // samples in the machine's order
  if (channels < 4)
    png_set_strip_alpha(png);
  else
    png_set_tRNS_to_alpha(png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((type & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (type & PNG_COLOR_MASK_COLOR)
    png_set_bgr(png);
  else if (channels > 1)
    png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int sample = depth == 16 ? 2 : 1;
  if (png_get_rowbytes(png, info) != size_t(width) * size_t(channels * sample))
    png_error(png, "unexpected row layout");
  out.create(int(height), int(width), CV_MAKETYPE(depth == 16 ? CV_16U : CV_8U, channels));
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.ptr<uint8_t>(int(y));
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

cv::Mat decode_png(const std::vector<uint8_t>& bytes, std::string& warnings, PhotoColour* colour) {
  PngState state{bytes.data(), bytes.size(), 0, &warnings, {}, colour};
  cv::Mat out;
  std::vector<png_bytep> rows;
  if (!png_read(state, out, rows)) throw DecodeFailed(state.message);
  return out;
}

// ---- WebP -----------------------------------------------------------------

cv::Mat decode_webp(const std::vector<uint8_t>& bytes) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw DecodeFailed("no WebP decoder");
  WebPBitstreamFeatures& features = config.input;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
    throw DecodeFailed("no WebP picture");
  if (features.has_animation)
    throw NotAPhoto(
        "it is an animated WebP; only still pictures can be loaded (save the frame you want as "
        "a picture of its own)");
  check_pixels(uint64_t(features.width), uint64_t(features.height));
  const int channels = features.has_alpha ? 4 : 3;
  cv::Mat out(features.height, features.width, CV_8UC(channels));
  // A second thread filters while the first decodes: a fifth less time,
  // the same pixels.
  config.options.use_threads = 1;
  config.output.colorspace = channels == 4 ? MODE_BGRA : MODE_BGR;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out.data;
  config.output.u.RGBA.stride = int(out.step[0]);
  config.output.u.RGBA.size = out.step[0] * size_t(out.rows);
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);  // frees nothing of ours: the memory is external
  if (status != VP8_STATUS_OK) throw DecodeFailed("the WebP data is damaged");
  return out;
}

// The ICCP chunk of the extended format; damaged when its flag announces
// one that is not there.
PhotoColour webp_colour(const std::vector<uint8_t>& bytes) {
  PhotoColour colour;
  const WebPData data{bytes.data(), bytes.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  if (!demux) return colour;
  WebPChunkIterator chunk;
  if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
    colour.icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  } else {
    colour.damaged = (WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) != 0;
  }
  WebPDemuxDelete(demux);
  return colour;
}

// ---- TIFF -----------------------------------------------------------------

struct TiffState {
  const uint8_t* data;
  toff_t size, pos;
  std::string* warnings;
  std::string errors;
};

tmsize_t tiff_read(thandle_t h, void* out, tmsize_t n) {
  auto* s = static_cast<TiffState*>(h);
  // A seek may have left pos beyond the end; returning 0 there also keeps the subtraction below
  // from wrapping.
  if (n <= 0 || s->pos >= s->size) return 0;
  // Near the end the read is short: with size 100, pos 90 and n 20 it delivers 10 bytes, and
  // libtiff judges the shortfall.
  const toff_t take = std::min<toff_t>(toff_t(n), s->size - s->pos);
  std::memcpy(out, s->data + s->pos, size_t(take));
  s->pos += take;
  return tmsize_t(take);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffState*>(h);
  toff_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->size : 0;
  // toff_t is unsigned, so a sum that would wrap is refused before it is formed. A position past
  // the end is accepted, and tiff_read then delivers nothing.
  if (off > std::numeric_limits<toff_t>::max() - base) return toff_t(-1);
  s->pos = base + off;
  return s->pos;
}
// Nothing to release: the bytes belong to decode_tiff's caller.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffState*>(h)->size; }
// Returning 0 says that mapping is not available, so libtiff uses tiff_read instead.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_message(TIFF*, void* user, const char* module, const char* format, va_list args,
                 bool error) {
  auto* s = static_cast<TiffState*>(user);
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  const std::string line = std::string(module ? module : "TIFF") + ": " + text;
  if (error) {
    // Only the first error is kept; the failed helper in decode_tiff turns it into the exception's
    // text.
    if (s->errors.empty()) s->errors = line;
  } else {
    add_warning(*s->warnings, line.c_str());
  }
  return 1;  // handled: nothing reaches standard error
}
int tiff_error(TIFF* t, void* user, const char* module, const char* format, va_list args) {
  return tiff_message(t, user, module, format, args, true);
}
int tiff_warning(TIFF* t, void* user, const char* module, const char* format, va_list args) {
  return tiff_message(t, user, module, format, args, false);
}

struct TiffCloser {
  TIFF* t;
  ~TiffCloser() {
    if (t) TIFFClose(t);
  }
};

// The depth of grey or RGB samples that are copied as they are: unsigned 8
// or 16 bits, signed or unsigned 32 bits, 32- or 64-bit floating point; -1
// for any other.
int plain_tiff_depth(uint16_t bits, uint16_t format) {
  if (format == SAMPLEFORMAT_UINT)
    return bits == 8 ? CV_8U : bits == 16 ? CV_16U : bits == 32 ? CV_32S : -1;
  if (format == SAMPLEFORMAT_INT) return bits == 32 ? CV_32S : -1;
  if (format == SAMPLEFORMAT_IEEEFP) return bits == 32 ? CV_32F : bits == 64 ? CV_64F : -1;
  return -1;
}

// Grey or RGB samples of a plain depth, interleaved in strips: copied as they
// are (RGB turned to BGR), so deep samples keep every bit.
bool plain_tiff(TIFF* t, uint16_t photometric, uint16_t samples, uint16_t bits, uint16_t format,
                uint16_t planar) {
  if (TIFFIsTiled(t) || planar != PLANARCONFIG_CONTIG) return false;
  if (plain_tiff_depth(bits, format) < 0) return false;
  return (photometric == PHOTOMETRIC_MINISBLACK && samples == 1) ||
         (photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4));
}

// Swaps the first and third of every pixel's samples of T.
template <class T>
void rgb_to_bgr(uint8_t* row, uint32_t width, uint16_t samples) {
  auto* r = reinterpret_cast<T*>(row);
  for (uint32_t x = 0; x < width; ++x) std::swap(r[x * samples], r[x * samples + 2]);
}

cv::Mat decode_tiff(const std::vector<uint8_t>& bytes, std::string& warnings, PhotoColour* colour) {
  TiffState state{bytes.data(), toff_t(bytes.size()), 0, &warnings, {}};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) throw std::bad_alloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error, &state);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warning, &state);
  // No single buffer beyond what the largest photo needs.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(MAX_PHOTO_PIXELS) * 8);
  TiffCloser tiff{TIFFClientOpenExt("photo", "rm", &state, tiff_read, tiff_write, tiff_seek,
                                    tiff_close, tiff_size, tiff_map, tiff_unmap, options)};
  TIFFOpenOptionsFree(options);
  const auto failed = [&state](const char* fallback) {
    return DecodeFailed(state.errors.empty() ? fallback : state.errors);
  };
  if (!tiff.t) throw failed("no TIFF picture");
  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff.t, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.t, TIFFTAG_IMAGELENGTH, &height)) {
    throw failed("the picture has no size");
  }
  check_pixels(width, height);
  uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetFieldDefaulted(tiff.t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff.t, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff.t, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff.t, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tiff.t, TIFFTAG_PHOTOMETRIC, &photometric);
  uint32_t icc_size = 0;
  const uint8_t* icc = nullptr;
  if (colour && TIFFGetField(tiff.t, TIFFTAG_ICCPROFILE, &icc_size, &icc) && icc)
    colour->icc.assign(icc, icc + icc_size);

  if (plain_tiff(tiff.t, photometric, samples, bits, format, planar)) {
    const int depth = plain_tiff_depth(bits, format);
    cv::Mat out(int(height), int(width), CV_MAKETYPE(depth, samples));
    const size_t row_bytes = size_t(width) * samples * (bits / 8);
    if (size_t(TIFFScanlineSize64(tiff.t)) != row_bytes) throw failed("unexpected row layout");
    bool top_bit = false;  // an unsigned 32-bit sample beyond CV_32S
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = out.ptr<uint8_t>(int(y));
      if (TIFFReadScanline(tiff.t, row, y, 0) < 0) throw failed("the image data is damaged");
      if (depth == CV_32S && format == SAMPLEFORMAT_UINT) {
        const auto* u = reinterpret_cast<const uint32_t*>(row);
        for (size_t i = 0; i < size_t(width) * samples; ++i) top_bit |= (u[i] >> 31) != 0;
      }
      if (samples < 3) continue;
      if (bits == 8)
        rgb_to_bgr<uint8_t>(row, width, samples);
      else if (bits == 16)
        rgb_to_bgr<uint16_t>(row, width, samples);
      else if (bits == 32)
        rgb_to_bgr<uint32_t>(row, width, samples);
      else
        rgb_to_bgr<uint64_t>(row, width, samples);
    }
    if (top_bit) {
      // Halved, they keep their top bits and fit the signed samples.
      for (int y = 0; y < out.rows; ++y) {
        auto* u = out.ptr<uint32_t>(y);
        for (size_t i = 0; i < size_t(out.cols) * samples; ++i) u[i] >>= 1;
      }
    }
    return out;
  }

  // Everything else (palettes, 1-bit, YCbCr, CMYK, tiles, planes) through
  // libtiff's own conversion to 8-bit RGBA, the rows as stored like the
  // plain pictures above: the orientation tag is applied once, by the
  // caller. Asked for the file's own orientation, libtiff flips nothing;
  // asked for top-left it would flip a turned picture (but not turn it), and
  // the caller would then turn it again.
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff.t, TIFFTAG_ORIENTATION, &orientation);
  if (orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT) {
    orientation = ORIENTATION_TOPLEFT;
  }
  cv::Mat rgba(int(height), int(width), CV_8UC4);
  if (!TIFFReadRGBAImageOriented(tiff.t, width, height, reinterpret_cast<uint32_t*>(rgba.data),
                                 orientation, 1)) {
    throw failed("the image data is damaged");
  }
  uint16_t extra_count = 0;
  uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tiff.t, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  const bool alpha = extra_count > 0;
  cv::Mat out;
  if (grey && !alpha) {
    cv::extractChannel(rgba, out, 0);
  } else if (alpha) {
    cv::cvtColor(rgba, out, cv::COLOR_RGBA2BGRA);
  } else {
    cv::cvtColor(rgba, out, cv::COLOR_RGBA2BGR);
  }
  return out;
}

// ---- BMP ------------------------------------------------------------------

struct Bytes {
  const std::vector<uint8_t>& b;
  // Compares n with what is left instead of adding at and n, which could wrap for offsets taken
  // from the file. The readers below do no checking, so has must come first.
  bool has(size_t at, size_t n) const { return at <= b.size() && n <= b.size() - at; }
  uint32_t u16(size_t at) const { return uint32_t(b[at] | (b[at + 1] << 8)); }
  uint32_t u32(size_t at) const {
    // Widened before shifting, since a high byte shifted by 24 would not fit in a signed int.
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
  }
};

// Run-length coded indices (8 or 4 bits), bottom row first. Pixels the data
// skips keep index 0.
void unpack_rle(const Bytes& in, size_t pos, int bits, cv::Mat& index) {
  // Rows are stored bottom up, so y starts at the last row and falls; the loop also ends when it
  // passes the top without an end marker.
  int x = 0, y = index.rows - 1;
  const auto put = [&](int v) {
    // Positions outside the picture are dropped, yet x still advances, so the data can be read on
    // in step.
    if (x < index.cols && y >= 0) index.at<uint8_t>(y, x) = uint8_t(v);
    ++x;
  };
  while (y >= 0) {
    if (!in.has(pos, 2)) throw DecodeFailed("the run-length data ends early");
    const int count = in.b[pos], value = in.b[pos + 1];
    pos += 2;
    if (count > 0) {
      // A run repeats one byte. With 4 bits its two halves alternate, high half first: count 5 and
      // value 0x3A give 3, 10, 3, 10, 3.
      for (int i = 0; i < count && x < index.cols; ++i)
        put(bits == 8 ? value : (i & 1) ? value & 15 : value >> 4);
      continue;
    }
    // A count of zero makes the second byte a command: 0, 1 and 2 have fixed meanings, and larger
    // values announce literal indices.
    if (value == 0) {  // end of line
      x = 0;
      --y;
    } else if (value == 1) {  // end of picture
      return;
    } else if (value == 2) {  // move right and up
      if (!in.has(pos, 2)) throw DecodeFailed("the run-length data ends early");
      // The move can leave the picture. put ignores columns too far right, and a negative y ends
      // the loop.
      x += in.b[pos];
      y -= in.b[pos + 1];
      pos += 2;
    } else {  // value literal indices, padded to a whole 16-bit word
      // Two 4-bit indices share a byte: 5 of them take (5 + 1) / 2 = 3 bytes, and the padding
      // below moves pos on by 4.
      const size_t n = bits == 8 ? size_t(value) : (size_t(value) + 1) / 2;
      if (!in.has(pos, n)) throw DecodeFailed("the run-length data ends early");
      for (int i = 0; i < value; ++i) {
        const uint8_t byte = in.b[pos + size_t(bits == 8 ? i : i / 2)];
        put(bits == 8 ? byte : (i & 1) ? byte & 15 : byte >> 4);
      }
      pos += (n + 1) & ~size_t(1);
    }
  }
}

cv::Mat decode_bmp(const std::vector<uint8_t>& bytes) {
  const Bytes in{bytes};
  if (!in.has(0, 26)) throw DecodeFailed("the header is incomplete");
  const size_t data_at = in.u32(10);
  const uint32_t header = in.u32(14);
  long long width = 0, height = 0;
  uint32_t bits = 0, compression = 0, colours = 0;
  if (header == 12) {
    width = in.u16(18);
    height = in.u16(20);
    bits = in.u16(24);
  } else {
    if (header < 40 || !in.has(14, 40)) throw DecodeFailed("the header is incomplete");
    width = int32_t(in.u32(18));
    height = int32_t(in.u32(22));
    bits = in.u16(28);
    compression = in.u32(30);
    colours = in.u32(46);
  }
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (width <= 0) throw DecodeFailed("the picture has no pixels");
  check_pixels(uint64_t(width), uint64_t(height));
  enum : uint32_t { RGB = 0, RLE8 = 1, RLE4 = 2, BITFIELDS = 3, ALPHABITFIELDS = 6 };
  // Channel masks: in the header from 52 bytes on, else right after it.
  uint32_t masks[4] = {0, 0, 0, 0};
  size_t table_at = 14 + size_t(header);
  if (compression == BITFIELDS || compression == ALPHABITFIELDS) {
    const size_t at = header >= 52 ? 54 : table_at;
    const int n = header >= 56 || compression == ALPHABITFIELDS ? 4 : 3;
    if (!in.has(at, size_t(n) * 4)) throw DecodeFailed("the colour masks are missing");
    for (int i = 0; i < n; ++i) masks[i] = in.u32(at + size_t(i) * 4);
    if (header < 52) table_at += size_t(n) * 4;
  }
  const int w = int(width), h = int(height);
  cv::Mat out;

  if (bits == 1 || bits == 2 || bits == 4 || bits == 8) {
    if ((compression == RLE8 && bits != 8) || (compression == RLE4 && bits != 4) ||
        (compression != RGB && compression != RLE8 && compression != RLE4)) {
      throw DecodeFailed("unsupported compression");
    }
    const size_t entry = header == 12 ? 3 : 4;
    size_t n = colours > 0 && colours <= (1u << bits) ? colours : (size_t(1) << bits);
    // The table ends where the pixels begin.
    if (data_at > table_at) n = std::min(n, (data_at - table_at) / entry);
    cv::Vec3b table[256] = {};
    bool grey = true;
    for (size_t i = 0; i < n && in.has(table_at + i * entry, 3); ++i) {
      const size_t at = table_at + i * entry;
      table[i] = cv::Vec3b(bytes[at], bytes[at + 1], bytes[at + 2]);
      grey = grey && bytes[at] == bytes[at + 1] && bytes[at + 1] == bytes[at + 2];
    }
    cv::Mat index(h, w, CV_8UC1, cv::Scalar(0));
    if (compression == RGB) {
      const size_t stride = (size_t(w) * bits + 31) / 32 * 4;
      if (!in.has(data_at, stride * size_t(h))) throw DecodeFailed("the pixel data ends early");
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = bytes.data() + data_at + stride * size_t(top_down ? y : h - 1 - y);
        uint8_t* d = index.ptr<uint8_t>(y);
        for (int x = 0; x < w; ++x) {
          const size_t bit = size_t(x) * bits;
          d[x] = uint8_t((row[bit / 8] >> (8 - bits - int(bit % 8))) & ((1 << bits) - 1));
        }
      }
    } else {
      if (top_down) throw DecodeFailed("run-length pictures cannot run top down");
      unpack_rle(in, data_at, int(bits), index);
    }
    out.create(h, w, grey ? CV_8UC1 : CV_8UC3);
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = index.ptr<uint8_t>(y);
      if (grey) {
        uint8_t* d = out.ptr<uint8_t>(y);
        for (int x = 0; x < w; ++x) d[x] = table[s[x]][0];
      } else {
        cv::Vec3b* d = out.ptr<cv::Vec3b>(y);
        for (int x = 0; x < w; ++x) d[x] = table[s[x]];
      }
    }
    return out;
  }

  if (bits != 16 && bits != 24 && bits != 32) throw DecodeFailed("unsupported pixel size");
  const bool masked = compression == BITFIELDS || compression == ALPHABITFIELDS;
  if (compression != RGB && !masked) throw DecodeFailed("unsupported compression");
  const size_t stride = (size_t(w) * bits + 31) / 32 * 4;
  if (!in.has(data_at, stride * size_t(h))) throw DecodeFailed("the pixel data ends early");
  // 16-bit pixels without masks are 5-5-5.
  if (bits == 16 && !masked) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
  const bool alpha = bits != 24 && (bits == 16 || masked) && masks[3] != 0;
  out.create(h, w, alpha ? CV_8UC4 : CV_8UC3);
  // The value of a masked channel, brought to 8 bits: fewer bits are scaled
  // to the whole range (5-bit 31 is 255, not 248), more are truncated.
  const auto channel = [](uint32_t v, uint32_t mask) -> uint8_t {
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask & 1)) mask >>= 1, ++shift;
    int span = 0;
    while (mask & 1) mask >>= 1, ++span;
    const uint32_t c = span >= 32 ? v : (v >> shift) & ((uint32_t(1) << span) - 1);
    if (span >= 8) return uint8_t(c >> (span - 8));
    const uint32_t top = (uint32_t(1) << span) - 1;
    return uint8_t((c * 255 + top / 2) / top);
  };
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = bytes.data() + data_at + stride * size_t(top_down ? y : h - 1 - y);
    uint8_t* d = out.ptr<uint8_t>(y);
    const int cn = out.channels();
    for (int x = 0; x < w; ++x, d += cn) {
      if (bits == 24) {
        d[0] = s[3 * x], d[1] = s[3 * x + 1], d[2] = s[3 * x + 2];
      } else if (bits == 16) {
        const uint32_t t = uint32_t(s[2 * x] | (s[2 * x + 1] << 8));
        d[0] = channel(t, masks[2]);
        d[1] = channel(t, masks[1]);
        d[2] = channel(t, masks[0]);
        if (alpha) d[3] = channel(t, masks[3]);
      } else if (!masked) {
        d[0] = s[4 * x], d[1] = s[4 * x + 1], d[2] = s[4 * x + 2];
      } else {
        const uint32_t v =
            in.u32(data_at + stride * size_t(top_down ? y : h - 1 - y) + size_t(4) * size_t(x));
        d[0] = channel(v, masks[2]);
        d[1] = channel(v, masks[1]);
        d[2] = channel(v, masks[0]);
        if (alpha) d[3] = channel(v, masks[3]);
      }
    }
  }
  return out;
}

}  // namespace

cv::Mat decode_photo(PhotoFormat format, const std::vector<uint8_t>& bytes, std::string& warnings,
                     PhotoColour* colour, const std::atomic<bool>* cancel) {
  switch (format) {
    case PhotoFormat::jpeg:
      return decode_jpeg(bytes, warnings, colour);
    case PhotoFormat::png:
      return decode_png(bytes, warnings, colour);
    case PhotoFormat::webp:
      if (colour) *colour = webp_colour(bytes);
      return decode_webp(bytes);
    case PhotoFormat::tiff:
      return decode_tiff(bytes, warnings, colour);
    case PhotoFormat::bmp:
      return decode_bmp(bytes);
    case PhotoFormat::heif:
      return decode_heif(bytes, colour, cancel);
  }
  throw DecodeFailed("unknown format");
}

}  // namespace tessaro::decoding
