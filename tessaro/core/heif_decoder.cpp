// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/heif_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "tessaro/core/abandonable.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/image_io.h"
#include "tessaro/core/photo_decoders.h"

#include <libheif/heif.h>

namespace tessaro::decoding {

namespace {

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
         uint32_t(b[at + 3]);
}

// One box of an ISO media file: its type and where its contents lie.
struct Box {
  char type[5] = {};
  size_t body = 0, end = 0;
};

// The box at pos within [pos, end), pos moved past it; false at the end or
// where the sizes do not fit.
bool next_box(const std::vector<uint8_t>& b, size_t& pos, size_t end, Box& box) {
  if (end < pos || end - pos < 8) return false;
  uint64_t size = be32(b, pos);
  size_t header = 8;
  if (size == 1) {
    if (end - pos < 16) return false;
    size = (uint64_t(be32(b, pos + 8)) << 32) | be32(b, pos + 12);
    header = 16;
  } else if (size == 0) {
    size = end - pos;
  }
  if (size < header || size > end - pos) return false;
  std::memcpy(box.type, &b[pos + 4], 4);
  box.body = pos + header;
  box.end = pos + size_t(size);
  pos = box.end;
  return true;
}

// The first box of the type within [from, end).
bool find_box(const std::vector<uint8_t>& b, size_t from, size_t end, const char* type, Box& box) {
  while (next_box(b, from, end, box)) {
    if (std::memcmp(box.type, type, 4) == 0) return true;
  }
  return false;
}

// True when the file's item properties hold a rotation or mirroring (the
// 'ipco' box in 'iprp' of the top-level 'meta').
bool turns_itself(const std::vector<uint8_t>& b) {
  Box meta, iprp, ipco, prop;
  if (!find_box(b, 0, b.size(), "meta", meta) || meta.end - meta.body < 4) return false;
  if (!find_box(b, meta.body + 4, meta.end, "iprp", iprp)) return false;  // after version, flags
  if (!find_box(b, iprp.body, iprp.end, "ipco", ipco)) return false;
  size_t pos = ipco.body;
  while (next_box(b, pos, ipco.end, prop)) {
    if (std::memcmp(prop.type, "irot", 4) == 0 || std::memcmp(prop.type, "imir", 4) == 0)
      return true;
  }
  return false;
}

struct Context {
  heif_context* c = heif_context_alloc();
  ~Context() {
    if (c) heif_context_free(c);
  }
};
struct Handle {
  heif_image_handle* h = nullptr;
  ~Handle() {
    if (h) heif_image_handle_release(h);
  }
};
struct Image {
  heif_image* i = nullptr;
  ~Image() {
    if (i) heif_image_release(i);
  }
};
struct Nclx {
  heif_color_profile_nclx* p = nullptr;
  ~Nclx() {
    if (p) heif_nclx_color_profile_free(p);
  }
};
struct Options {
  heif_decoding_options* o = heif_decoding_options_alloc();
  ~Options() {
    if (o) heif_decoding_options_free(o);
  }
};

[[noreturn]] void fail(const heif_error& e) {
  throw DecodeFailed(e.message && *e.message ? e.message : "the HEIF data cannot be read");
}

// Reads the file's boxes from memory (libheif opens no file of its own) and
// takes its primary picture.
void open_primary(const std::vector<uint8_t>& bytes, Context& ctx, Handle& handle) {
  if (!ctx.c) throw std::bad_alloc();
  heif_error e =
      heif_context_read_from_memory_without_copy(ctx.c, bytes.data(), bytes.size(), nullptr);
  if (e.code != heif_error_Ok) fail(e);
  e = heif_context_get_primary_image_handle(ctx.c, &handle.h);
  if (e.code != heif_error_Ok) fail(e);
}

RgbPrimaries::Curve curve_of(heif_transfer_characteristics t) {
  switch (t) {
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
      return RgbPrimaries::Curve::gamma22;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
      return RgbPrimaries::Curve::gamma28;
    case heif_transfer_characteristic_linear:
      return RgbPrimaries::Curve::linear;
    default:
      // sRGB's own, and the video curves (BT.709, 601, 2020) whose pictures
      // screens show with it; HDR curves are read the same way.
      return RgbPrimaries::Curve::srgb;
  }
}

// The ICC profile the file embeds, or one made from its primaries.
PhotoColour colour_of(const heif_image_handle* handle, const heif_image* image) {
  PhotoColour colour;
  if (const size_t n = heif_image_handle_get_raw_color_profile_size(handle); n > 0) {
    colour.icc.resize(n);
    if (heif_image_handle_get_raw_color_profile(handle, colour.icc.data()).code != heif_error_Ok) {
      colour.icc.clear();
      colour.damaged = true;
    }
    return colour;
  }
  Nclx nclx;
  // The file's colour box first, else what the coded picture itself says.
  if (heif_image_handle_get_nclx_color_profile(handle, &nclx.p).code != heif_error_Ok &&
      heif_image_get_nclx_color_profile(image, &nclx.p).code != heif_error_Ok) {
    return colour;
  }
  if (!nclx.p || nclx.p->color_primaries == heif_color_primaries_unspecified) return colour;
  const heif_color_profile_nclx& n = *nclx.p;
  const RgbPrimaries p{
      n.color_primary_red_x,   n.color_primary_red_y,   n.color_primary_green_x,
      n.color_primary_green_y, n.color_primary_blue_x,  n.color_primary_blue_y,
      n.color_primary_white_x, n.color_primary_white_y, curve_of(n.transfer_characteristics)};
  if (is_srgb(p)) return colour;
  colour.icc = profile_for_primaries(p);
  colour.damaged = colour.icc.empty();
  return colour;
}

// The decoding itself.
cv::Mat decode_now(const std::vector<uint8_t>& bytes, PhotoColour* colour) {
  Context ctx;
  Handle handle;
  open_primary(bytes, ctx, handle);
  const long long w = heif_image_handle_get_width(handle.h),
                  h = heif_image_handle_get_height(handle.h);
  if (w <= 0 || h <= 0) throw DecodeFailed("the picture has no pixels");
  if (w * h > MAX_PHOTO_PIXELS) throw DecodeFailed("the picture is larger than its header says");
  const bool alpha = heif_image_handle_has_alpha_channel(handle.h) != 0;
  const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle.h) > 8;
  const heif_chroma chroma =
      deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
           : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  Options options;
  if (!options.o) throw std::bad_alloc();
  Image image;
  heif_error e = heif_decode_image(handle.h, &image.i, heif_colorspace_RGB, chroma, options.o);
  if (e.code != heif_error_Ok) fail(e);
  int stride = 0;
  const uint8_t* data = heif_image_get_plane_readonly(image.i, heif_channel_interleaved, &stride);
  const int iw = heif_image_get_width(image.i, heif_channel_interleaved),
            ih = heif_image_get_height(image.i, heif_channel_interleaved);
  if (!data || iw <= 0 || ih <= 0 || (long long)iw * ih > MAX_PHOTO_PIXELS)
    throw DecodeFailed("the picture has no pixels");
  const int cn = alpha ? 4 : 3;
  const int sample = deep ? 2 : 1;
  if (stride < iw * cn * sample) throw DecodeFailed("unexpected row layout");
  // 10- and 12-bit samples keep their top 8 bits, as 16-bit PNGs do.
  const int shift =
      deep ? std::max(0, heif_image_get_bits_per_pixel_range(image.i, heif_channel_interleaved) - 8)
           : 0;
  const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle.h);
  cv::Mat out(ih, iw, CV_8UC(cn));
  for (int y = 0; y < ih; ++y) {
    const uint8_t* s = data + size_t(y) * size_t(stride);
    uint8_t* d = out.ptr<uint8_t>(y);
    for (int x = 0; x < iw; ++x, d += cn, s += cn * sample) {
      uint8_t v[4];
      for (int c = 0; c < cn; ++c) {
        v[c] = deep ? uint8_t(std::min(255, (s[2 * c] | (s[2 * c + 1] << 8)) >> shift)) : s[c];
      }
      d[0] = v[2], d[1] = v[1], d[2] = v[0];
      if (alpha) {
        d[3] = v[3];
        if (premultiplied && v[3] < 255) {
          for (int c = 0; c < 3; ++c) d[c] = v[3] ? uint8_t(std::min(255, d[c] * 255 / v[3])) : 0;
        }
      }
    }
  }
  if (colour) *colour = colour_of(handle.h, image.i);
  return out;
}

}  // namespace

bool heif_brand(const std::vector<uint8_t>& b) {
  if (b.size() < 16 || std::memcmp(&b[4], "ftyp", 4) != 0) return false;
  const size_t size = be32(b, 0);
  if (size < 16) return false;
  const size_t end = std::min(size, b.size());
  static const char* const BRANDS[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                       "mif1", "msf1", "mif2", "avif", "avis"};
  const auto named = [&b](size_t at) {
    for (const char* brand : BRANDS)
      if (std::memcmp(&b[at], brand, 4) == 0) return true;
    return false;
  };
  if (named(8)) return true;
  for (size_t at = 16; at + 4 <= end; at += 4) {  // compatible brands, after the minor version
    if (named(at)) return true;
  }
  return false;
}

std::optional<cv::Size> heif_declared_size(const std::vector<uint8_t>& bytes) {
  Context ctx;
  Handle handle;
  try {
    open_primary(bytes, ctx, handle);
  } catch (const DecodeFailed&) {
    return std::nullopt;
  }
  const int w = heif_image_handle_get_width(handle.h), h = heif_image_handle_get_height(handle.h);
  if (w <= 0 || h <= 0) return std::nullopt;
  return cv::Size(w, h);
}

std::vector<uint8_t> heif_exif_tiff(const std::vector<uint8_t>& bytes) {
  if (turns_itself(bytes)) return {};
  Context ctx;
  Handle handle;
  try {
    open_primary(bytes, ctx, handle);
  } catch (const DecodeFailed&) {
    return {};
  }
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle.h, "Exif", &id, 1) < 1) return {};
  std::vector<uint8_t> exif(heif_image_handle_get_metadata_size(handle.h, id));
  if (exif.size() < 4 || heif_image_handle_get_metadata(handle.h, id, exif.data()).code) return {};
  // The block starts with the offset of the TIFF header after those 4 bytes.
  const size_t offset = be32(exif, 0);
  if (offset > exif.size() - 4) return {};
  return std::vector<uint8_t>(exif.begin() + 4 + long(offset), exif.end());
}

cv::Mat decode_heif(const std::vector<uint8_t>& bytes, PhotoColour* colour,
                    const std::atomic<bool>* cancel) {
  // libheif cannot be stopped within a picture: the decoding runs on a thread
  // of its own, with a copy of the bytes, and is left to end by itself when
  // the caller cancels.
  struct Decoding {
    std::vector<uint8_t> bytes;
    cv::Mat out;
    PhotoColour colour;
  };
  if (cancel && cancel->load()) throw Cancelled("cancelled");
  auto d = std::make_shared<Decoding>();
  d->bytes = bytes;
  run_abandonable([d] { d->out = decode_now(d->bytes, &d->colour); }, cancel);
  if (colour) *colour = std::move(d->colour);
  return d->out;
}

}  // namespace tessaro::decoding
