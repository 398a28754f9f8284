// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/image_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <optional>

#include "tessaro/core/colour_profile.h"
#include "tessaro/core/errors.h"
#include "tessaro/core/heif_decoder.h"
#include "tessaro/core/photo_decoders.h"
#include "tessaro/core/platform/files.h"

namespace tessaro {

namespace {

// Reads numbers from a borrowed buffer in the byte order set by little. u16 and u32 check nothing
// themselves, so the caller must first make sure of the range, through ok or a size test.
struct Reader {
  const uint8_t* data;
  size_t size;
  bool little;
  // Compares n with size - off instead of forming off + n, which could wrap for a huge offset; the
  // first test keeps the subtraction from going below zero.
  bool ok(size_t off, size_t n) const { return off <= size && n <= size - off; }
  uint16_t u16(size_t off) const {
    return little ? static_cast<uint16_t>(data[off] | (data[off + 1] << 8))
                  : static_cast<uint16_t>((data[off] << 8) | data[off + 1]);
  }
  // Each byte is widened first: shifted by 24 as a plain int, a byte of 128 or more would run into
  // the sign bit.
  uint32_t u32(size_t off) const {
    return little ? (uint32_t(data[off]) | (uint32_t(data[off + 1]) << 8) |
                     (uint32_t(data[off + 2]) << 16) | (uint32_t(data[off + 3]) << 24))
                  : ((uint32_t(data[off]) << 24) | (uint32_t(data[off + 1]) << 16) |
                     (uint32_t(data[off + 2]) << 8) | uint32_t(data[off + 3]));
  }
};

// Orientation tag (0x0112) of IFD0 in a TIFF structure.
int tiff_orientation(const uint8_t* data, size_t size) {
  // The fixed header takes 8 bytes: byte order, the number 42 and the offset of IFD0.
  if (size < 8) return 1;
  Reader r{data, size, false};
  if (data[0] == 'I' && data[1] == 'I') {
    r.little = true;
  } else if (!(data[0] == 'M' && data[1] == 'M')) {
    return 1;
  }
  if (r.u16(2) != 42) return 1;
  const size_t ifd = r.u32(4);
  if (!r.ok(ifd, 2)) return 1;
  const size_t count = r.u16(ifd);
  for (size_t i = 0; i < count; ++i) {
    // The directory is a 2-byte count followed by 12-byte entries, so with ifd = 8 the first entry
    // starts at 10 and the second at 22.
    const size_t entry = ifd + 2 + i * 12;
    if (!r.ok(entry, 12)) return 1;
    if (r.u16(entry) == 0x0112) {
      // A 16-bit value sits at the front of the entry's 4-byte value field in both byte orders, so
      // u16 at + 8 fits either.
      const int v = r.u16(entry + 8);
      return (v >= 1 && v <= 8) ? v : 1;
    }
  }
  return 1;
}

// Walks the segments that follow the start marker until one with the Exif prefix turns up. The
// first such segment decides, even when its TIFF data yields only 1.
int jpeg_orientation(const std::vector<uint8_t>& b) {
  size_t pos = 2;
  while (pos + 4 <= b.size()) {
    if (b[pos] != 0xFF) return 1;
    const uint8_t marker = b[pos + 1];
    // These markers stand alone without a length field, so just their two bytes are skipped.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;  // image data: no EXIF before it
    const size_t len = (size_t(b[pos + 2]) << 8) | b[pos + 3];
    if (len < 2 || pos + 2 + len > b.size()) return 1;
    if (marker == 0xE1 && len >= 8 && std::memcmp(&b[pos + 4], "Exif\0\0", 6) == 0) {
      // len counts its own 2 bytes and the 6-byte prefix too: len = 40 leaves 32 bytes of TIFF
      // data, starting 10 bytes past the start of the marker.
      return tiff_orientation(&b[pos + 10], len - 8);
    }
    pos += 2 + len;
  }
  return 1;
}

// Chunks start after the 8-byte signature. Each has 4 bytes of length, 4 of type, the data and 4
// of CRC, hence the 12 bytes beyond len; the CRC is not verified.
int png_orientation(const std::vector<uint8_t>& b) {
  size_t pos = 8;
  while (pos + 12 <= b.size()) {
    const size_t len = (size_t(b[pos]) << 24) | (size_t(b[pos + 1]) << 16) |
                       (size_t(b[pos + 2]) << 8) | size_t(b[pos + 3]);
    // The loop condition guarantees pos + 12 <= b.size(), so this subtraction cannot wrap.
    if (len > b.size() - pos - 12) return 1;
    if (std::memcmp(&b[pos + 4], "eXIf", 4) == 0) return tiff_orientation(&b[pos + 8], len);
    if (std::memcmp(&b[pos + 4], "IDAT", 4) == 0) return 1;
    pos += 12 + len;
  }
  return 1;
}

int webp_orientation(const std::vector<uint8_t>& b) {
  size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const size_t len = size_t(b[pos + 4]) | (size_t(b[pos + 5]) << 8) | (size_t(b[pos + 6]) << 16) |
                       (size_t(b[pos + 7]) << 24);
    if (len > b.size() - pos - 8) return 1;
    if (std::memcmp(&b[pos], "EXIF", 4) == 0) {
      const uint8_t* d = &b[pos + 8];
      size_t n = len;
      // The TIFF data may come bare or behind the prefix that JPEG uses. tiff_orientation expects
      // the byte-order mark first, so the prefix is dropped.
      if (n >= 6 && std::memcmp(d, "Exif\0\0", 6) == 0) {
        d += 6;
        n -= 6;
      }
      return tiff_orientation(d, n);
    }
    // RIFF pads odd-sized data with a byte that len does not count: len = 5 and len = 6 both
    // advance by 14.
    pos += 8 + len + (len & 1);
  }
  return 1;
}

}  // namespace

int exif_orientation(const std::vector<uint8_t>& b) {
  if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) return jpeg_orientation(b);
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
    return png_orientation(b);
  if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 &&
      std::memcmp(b.data() + 8, "WEBP", 4) == 0) {
    return webp_orientation(b);
  }
  if (b.size() >= 8 &&
      (std::memcmp(b.data(), "II", 2) == 0 || std::memcmp(b.data(), "MM", 2) == 0)) {
    return tiff_orientation(b.data(), b.size());
  }
  if (decoding::heif_brand(b)) {
    const std::vector<uint8_t> tiff = decoding::heif_exif_tiff(b);
    return tiff_orientation(tiff.data(), tiff.size());
  }
  return 1;
}

// Values 5 to 8 swap width and height. For 1 and for values outside the range the result is img
// itself, sharing its pixels, not a copy.
cv::Mat apply_orientation(const cv::Mat& img, int orientation) {
  cv::Mat out;
  switch (orientation) {
    case 2:
      cv::flip(img, out, 1);
      break;
    case 3:
      cv::rotate(img, out, cv::ROTATE_180);
      break;
    case 4:
      cv::flip(img, out, 0);
      break;
    case 5:
      cv::transpose(img, out);
      break;
    case 6:
      cv::rotate(img, out, cv::ROTATE_90_CLOCKWISE);
      break;
    case 7:
      // Orientation 7 mirrors about the other diagonal than 5, which equals a transpose followed
      // by a half turn.
      cv::transpose(img, out);
      cv::rotate(out, out, cv::ROTATE_180);
      break;
    case 8:
      cv::rotate(img, out, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
    default:
      return img;
  }
  return out;
}

// 8-bit input with 1, 3 or 4 channels is returned sharing its pixels, so writing to the result
// changes the input too.
cv::Mat to_8bit(const cv::Mat& img) {
  cv::Mat out;
  switch (img.depth()) {
    case CV_8U:
      out = img;
      break;
    case CV_8S:
      // Moves the signed range up: -128 becomes 0, 0 becomes 128 and 127 becomes 255.
      img.convertTo(out, CV_8U, 1.0, 128.0);
      break;
    case CV_16U:
    case CV_16S:
    case CV_32S: {
      // Many files keep 10-, 12- or 8-bit data in 16-bit samples. Take the
      // bits actually used (up to the highest set bit of the largest sample)
      // and keep their top 8, truncating; full 16-bit data keeps its high byte.
      // 32-bit data is taken the same way, from 0 or, with negative samples,
      // from its lowest value.
      cv::Mat wide;
      // 64 bits wide, since the span from the lowest to the largest 32-bit sample can reach 2^32 -
      // 1.
      int64_t offset = 0;
      if (img.depth() == CV_32S) {
        wide = img;
        double lo = 0;
        cv::minMaxLoc(img.reshape(1), &lo, nullptr);
        if (lo < 0) offset = -int64_t(lo);
      } else {
        img.convertTo(wide, CV_32S, 1.0, img.depth() == CV_16S ? 32768 : 0);
      }
      double hi = 0;
      // reshape(1) treats the channels as extra columns, so one maximum, and hence one shift,
      // serves all channels and keeps their proportions.
      cv::minMaxLoc(wide.reshape(1), nullptr, &hi);
      const int64_t top = int64_t(hi) + offset;
      int bits = 0;
      while (bits < 33 && (int64_t(1) << bits) <= top) ++bits;
      // With offset 0, a largest sample of 1000 needs 10 bits, so the shift is 2 and 1000 becomes
      // 250, 500 becomes 125. Up to 255 the shift is 0 and values pass unchanged.
      const int shift = std::max(0, bits - 8);
      out.create(img.size(), CV_MAKETYPE(CV_8U, img.channels()));
      const int n = img.cols * img.channels();
      for (int y = 0; y < img.rows; ++y) {
        const int32_t* s = wide.ptr<int32_t>(y);
        uint8_t* d = out.ptr<uint8_t>(y);
        for (int i = 0; i < n; ++i) d[i] = static_cast<uint8_t>((int64_t(s[i]) + offset) >> shift);
      }
      break;
    }
    default: {
      cv::Mat f;
      img.convertTo(f, CV_32F);
      // Clamping comes before the scaling so that samples outside 0 to 1 cannot leave the range of
      // uint8_t in the cast below, which truncates: 0.5 gives 127.
      cv::min(cv::max(f, 0.0), 1.0, f);
      f *= 255.0f;
      cv::Mat trunc(f.size(), CV_MAKETYPE(CV_8U, f.channels()));
      const size_t n = f.total() * f.channels();
      // The loop below walks all samples as one flat run, which needs rows without gaps between
      // them.
      cv::Mat fc = f.isContinuous() ? f : f.clone();
      const float* src = fc.ptr<float>();
      uint8_t* dst = trunc.ptr<uint8_t>();
      for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i]);
      out = trunc;
      break;
    }
  }
  // The first channel is repeated as blue, green and red, and the second becomes alpha.
  if (out.channels() == 2) {
    std::vector<cv::Mat> ga;
    cv::split(out, ga);
    cv::Mat bgra;
    cv::merge(std::vector<cv::Mat>{ga[0], ga[0], ga[0], ga[1]}, bgra);
    out = bgra;
  } else if (out.channels() > 4) {
    throw InvalidArgument("Unsupported channel count: " + std::to_string(out.channels()));
  }
  return out;
}

namespace {

// Width and height of IFD0 in a BigTIFF structure: 8-byte offsets and counts,
// 20-byte entries.
std::optional<cv::Size> bigtiff_size(const uint8_t* data, size_t size) {
  if (size < 16) return std::nullopt;
  Reader r{data, size, data[0] == 'I'};
  // After the number 43 the header gives the offset size, 8, and a zero; the offset of IFD0
  // follows at byte 8.
  if (r.u16(4) != 8 || r.u16(6) != 0) return std::nullopt;
  const auto u64 = [&r](size_t off) {
    const uint64_t a = r.u32(off), b = r.u32(off + 4);
    return r.little ? (b << 32) | a : (a << 32) | b;
  };
  const uint64_t ifd = u64(8);
  // Compared in 64 bits first, since the cast would cut a large offset where size_t is narrower.
  if (ifd > size || !r.ok(size_t(ifd), 8)) return std::nullopt;
  const uint64_t count = u64(size_t(ifd));
  long long w = -1, h = -1;
  // count comes from the file and may be any 64-bit number; the cap bounds the loop and keeps the
  // entry offset small.
  for (uint64_t i = 0; i < count && i < 4096; ++i) {
    const size_t entry = size_t(ifd) + 8 + size_t(i) * 20;
    if (!r.ok(entry, 20)) break;
    const uint16_t tag = r.u16(entry), type = r.u16(entry + 2);
    // Type 3 is a 16-bit and type 4 a 32-bit number. A narrow value fills just the front of the
    // field, so reading the full width would inflate it in big-endian files.
    const uint64_t v = type == 3   ? r.u16(entry + 12)
                       : type == 4 ? r.u32(entry + 12)
                                   : u64(entry + 12);
    const long long clipped = (long long)std::min<uint64_t>(v, INT32_MAX);
    if (tag == 256) w = clipped;
    if (tag == 257) h = clipped;
  }
  if (w < 0 || h < 0) return std::nullopt;
  return cv::Size(int(w), int(h));
}

// Width and height of IFD0 in a TIFF structure.
std::optional<cv::Size> tiff_size(const uint8_t* data, size_t size) {
  if (size < 8) return std::nullopt;
  Reader r{data, size, data[0] == 'I'};
  if (r.u16(2) == 43) return bigtiff_size(data, size);
  if (r.u16(2) != 42) return std::nullopt;
  const size_t ifd = r.u32(4);
  if (!r.ok(ifd, 2)) return std::nullopt;
  long long w = -1, h = -1;
  const size_t count = r.u16(ifd);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + i * 12;
    // A directory that is cut off ends the search but keeps a size already found; -1 marks one
    // that did not appear.
    if (!r.ok(entry, 12)) break;
    const uint16_t tag = r.u16(entry), type = r.u16(entry + 2);
    const long long v = type == 3 ? r.u16(entry + 8) : r.u32(entry + 8);
    if (tag == 256) w = v;
    if (tag == 257) h = v;
  }
  if (w < 0 || h < 0) return std::nullopt;
  return cv::Size(int(std::min<long long>(w, INT32_MAX)), int(std::min<long long>(h, INT32_MAX)));
}

}  // namespace

std::optional<cv::Size> declared_size(const std::vector<uint8_t>& b) {
  const auto be16 = [&](size_t at) { return int((b[at] << 8) | b[at + 1]); };
  const auto be32 = [&](size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
           b[at + 3];
  };
  const auto le16 = [&](size_t at) { return int(b[at] | (b[at + 1] << 8)); };
  const auto le24 = [&](size_t at) { return int(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)); };
  if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
    size_t pos = 2;
    while (pos + 9 <= b.size()) {
      if (b[pos] != 0xFF) return std::nullopt;
      const uint8_t m = b[pos + 1];
      if (m == 0xFF) {
        ++pos;
        continue;
      }
      if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) {
        pos += 2;
        continue;
      }
      if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
        return cv::Size(be16(pos + 7), be16(pos + 5));
      }
      if (m == 0xDA || m == 0xD9) return std::nullopt;
      pos += 2 + size_t(be16(pos + 2));
    }
    return std::nullopt;
  }
  if (b.size() >= 24 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0 &&
      std::memcmp(&b[12], "IHDR", 4) == 0) {
    return cv::Size(int(std::min<uint32_t>(be32(16), INT32_MAX)),
                    int(std::min<uint32_t>(be32(20), INT32_MAX)));
  }
  if (b.size() >= 30 && std::memcmp(b.data(), "RIFF", 4) == 0 &&
      std::memcmp(&b[8], "WEBP", 4) == 0) {
    if (std::memcmp(&b[12], "VP8X", 4) == 0) return cv::Size(le24(24) + 1, le24(27) + 1);
    if (std::memcmp(&b[12], "VP8 ", 4) == 0) return cv::Size(le16(26) & 0x3FFF, le16(28) & 0x3FFF);
    if (std::memcmp(&b[12], "VP8L", 4) == 0 && b.size() >= 25) {
      const uint32_t bits = uint32_t(b[21]) | (uint32_t(b[22]) << 8) | (uint32_t(b[23]) << 16) |
                            (uint32_t(b[24]) << 24);
      return cv::Size(int(bits & 0x3FFF) + 1, int((bits >> 14) & 0x3FFF) + 1);
    }
    return std::nullopt;
  }
  if (b.size() >= 8 && ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'))) {
    return tiff_size(b.data(), b.size());
  }
  if (decoding::heif_brand(b)) return decoding::heif_declared_size(b);
  if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
    const Reader r{b.data(), b.size(), true};
    const uint32_t header = r.u32(14);
    if (header == 12) return cv::Size(r.u16(18), r.u16(20));  // the oldest header: 16-bit sizes
    if (header < 40) return std::nullopt;
    // A negative height stores the rows top-down.
    const long long w = int32_t(r.u32(18)), h = int32_t(r.u32(22));
    if (w <= 0 || h == 0) return std::nullopt;
    const long long ah = h < 0 ? -h : h;
    return cv::Size(int(std::min<long long>(w, INT32_MAX)),
                    int(std::min<long long>(ah, INT32_MAX)));
  }
  return std::nullopt;
}

std::optional<PhotoFormat> photo_format(const std::vector<uint8_t>& b) {
  const auto starts = [&b](const char* sig, size_t n) {
    return b.size() >= n && std::memcmp(b.data(), sig, n) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return PhotoFormat::png;
  if (starts("\xFF\xD8\xFF", 3)) return PhotoFormat::jpeg;
  if (starts("BM", 2) && b.size() >= 26) return PhotoFormat::bmp;
  if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
    return PhotoFormat::tiff;
  if (b.size() >= 16 && starts("RIFF", 4) && std::memcmp(&b[8], "WEBP", 4) == 0)
    return PhotoFormat::webp;
  if (decoding::heif_brand(b)) return PhotoFormat::heif;
  return std::nullopt;
}

namespace {

// True when JPEG data ends before its end-of-image marker: decoded from
// memory, the missing rows are filled in without any warning.
bool jpeg_cut_short(const std::vector<uint8_t>& b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
  size_t pos = 2;
  while (pos + 2 <= b.size()) {
    if (b[pos] != 0xFF) return false;  // not a marker where one belongs: leave it to the decoder
    const uint8_t m = b[pos + 1];
    if (m == 0xFF) {
      ++pos;
      continue;
    }
    if (m == 0xD9) return false;
    if ((m >= 0xD0 && m <= 0xD7) || m == 0x01) {
      pos += 2;
      continue;
    }
    if (pos + 4 > b.size()) return true;
    // When the length leads past the end, the loop stops and the data counts as cut short.
    pos += 2 + ((size_t(b[pos + 2]) << 8) | b[pos + 3]);
    if (m != 0xDA) continue;
    // Entropy-coded data runs to the next marker: FF followed by anything
    // but a stuffed 00, a restart marker or fill bytes.
    while (pos + 1 < b.size() && !(b[pos] == 0xFF && b[pos + 1] != 0x00 && b[pos + 1] != 0xFF &&
                                   !(b[pos + 1] >= 0xD0 && b[pos + 1] <= 0xD7))) {
      // Stops at the next marker, so the outer loop goes on to further scans of a progressive
      // file, or at the last byte, which leads to true.
      ++pos;
    }
  }
  return true;
}

const char* const UNSUPPORTED =
    "only PNG, JPEG, BMP, TIFF, WebP, HEIC and AVIF images can be loaded";

[[noreturn]] void unreadable(const std::string& path, const std::string& reason) {
  throw FileNotFound("cannot read the photo " + path + ": " + reason);
}

// "1.5 GB", "800 MB": a file's size as a user reads it.
std::string size_text(uint64_t bytes) {
  char buf[32];
  if (bytes >= (uint64_t(1) << 30))
    std::snprintf(buf, sizeof buf, "%.1f GB", double(bytes) / double(uint64_t(1) << 30));
  else
    std::snprintf(buf, sizeof buf, "%.0f MB", double(bytes) / double(1 << 20));
  return buf;
}

void refuse_kind(const std::string& path, const platform::PathInfo& st) {
  if (st.error != 0) unreadable(path, platform::error_text(st.error));
  if (st.folder) unreadable(path, "it is a folder");
  if (!st.regular) unreadable(path, "it is not a regular file");
  if (st.size > MAX_PHOTO_FILE_BYTES) {
    unreadable(path,
               "the file is " + size_text(st.size) + ", more than the 1 GB a photo file may have");
  }
}

// The file's bytes. Only a regular file is opened (a FIFO would block in
// open(), a device never end); reading stops at the size limit and when
// *cancel is set, and a file that is no photo is refused by its first bytes.
std::vector<uint8_t> read_bytes(const std::string& path, const std::atomic<bool>* cancel) {
  refuse_kind(path, platform::path_info(path));
  // Non-blocking, should the name be swapped for a FIFO after the look.
  int fd = -1;
  if (int err = platform::open_for_reading(path, fd)) unreadable(path, platform::error_text(err));
  struct Closer {
    int fd;
    // Closes the descriptor on every way out of read_bytes, including the exceptions thrown in the
    // loop.
    ~Closer() { platform::close_descriptor(fd); }
  } closer{fd};
  const platform::PathInfo st = platform::descriptor_info(fd);
  // Asked again of the open descriptor, since the name may have come to mean another file between
  // the first look and the opening.
  refuse_kind(path, st);
  std::vector<uint8_t> bytes;
  // refuse_kind has bounded this size. It is only a hint, as the file may grow meanwhile, so the
  // loop tests the limit again on the bytes received.
  bytes.reserve(static_cast<size_t>(st.size));
  std::vector<uint8_t> chunk(size_t(1) << 20);
  bool sniffed = false;
  for (;;) {
    // Polled before each read of at most 1 MiB, so a cancel waits for one read at most.
    if (cancel && cancel->load()) throw Cancelled("cancelled");
    size_t n = 0;
    if (int err = platform::read_some(fd, chunk.data(), chunk.size(), n))
      unreadable(path, platform::error_text(err));
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk.data(), chunk.data() + n);
    if (bytes.size() > MAX_PHOTO_FILE_BYTES) {
      unreadable(path, "the file is more than the 1 GB a photo file may have");
    }
    // 64 bytes are more than any test in photo_format needs, so the verdict is final and a large
    // foreign file is refused early. Shorter files are judged after the loop.
    if (!sniffed && bytes.size() >= 64) {
      sniffed = true;
      if (!photo_format(bytes)) unreadable(path, UNSUPPORTED);
    }
  }
  if (bytes.empty()) unreadable(path, "the file is empty");
  if (!photo_format(bytes)) unreadable(path, UNSUPPORTED);
  return bytes;
}

// The decoder's warnings that speak of damage, joined by "; ".
std::string damage_of(const std::string& warnings) {
  static const char* const SIGNS[] = {"corrupt",    "premature end", "truncat",
                                      "read error", "crc error",     "damaged"};
  std::string out;
  size_t start = 0;
  while (start < warnings.size()) {
    size_t end = warnings.find('\n', start);
    if (end == std::string::npos) end = warnings.size();
    std::string line = warnings.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // SIGNS are lower case, so the search runs on a lowered copy while the reported line keeps the
    // decoder's spelling.
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    bool damage = false;
    for (const char* sign : SIGNS) damage = damage || lower.find(sign) != std::string::npos;
    // Repeats are found by substring search, so a line contained in an earlier one is left out
    // too.
    if (!damage || out.find(line) != std::string::npos) continue;
    if (!out.empty()) out += "; ";
    out += line;
  }
  return out;
}

}  // namespace

void check_photo_size(const std::string& path, long long width_px, long long height_px) {
  // Even two sides clipped to INT32_MAX multiply to about 4.6e18, which fits a long long.
  if (width_px * height_px <= MAX_PHOTO_PIXELS) return;
  throw InvalidArgument("the photo " + path + " is " + std::to_string(width_px) + "\u00d7" +
                        std::to_string(height_px) + " px, more than the " +
                        std::to_string(MAX_PHOTO_PIXELS / 1000000) +
                        " megapixels a photo may have");
}

cv::Mat read_image_file(const std::string& path, std::string* damage,
                        const std::atomic<bool>* cancel, std::string* colour_warning) {
  const std::vector<uint8_t> bytes = read_bytes(path, cancel);
  // The size is known before the decoder allocates anything for it.
  const std::optional<cv::Size> size = declared_size(bytes);
  // A HEIF file's boxes are read whole: where they fail the file is cut short
  // or is no HEIF.
  if (!size && *photo_format(bytes) == PhotoFormat::heif)
    unreadable(path, "the image data is damaged or incomplete");
  if (!size) unreadable(path, "its header gives no picture size");
  check_photo_size(path, size->width, size->height);
  if (cancel && cancel->load()) throw Cancelled("cancelled");
  cv::Mat decoded;
  std::string warnings;
  PhotoColour colour;
  try {
    decoded = decoding::decode_photo(*photo_format(bytes), bytes, warnings, &colour, cancel);
  } catch (const decoding::NotAPhoto& e) {
    unreadable(path, e.what());
  } catch (const decoding::DecodeFailed&) {
    // The decoder's own text names its internal checks, not the file's fault.
    unreadable(path, "the image data is damaged or incomplete");
  } catch (const cv::Exception&) {
    unreadable(path, "the image data is damaged or incomplete");
  }
  if (decoded.empty() || decoded.dims != 2)
    unreadable(path, "the image data is damaged or incomplete");
  check_photo_size(path, decoded.cols, decoded.rows);
  if (damage) {
    *damage = damage_of(warnings);
    if (damage->empty() && jpeg_cut_short(bytes)) *damage = "Premature end of JPEG file";
  }
  cv::Mat img = to_8bit(decoded);
  decoded.release();
  // Grey photos keep their values, whatever profile they carry.
  const bool profile_used =
      img.channels() < 3 || (convert_to_srgb(img, colour.icc) && !colour.damaged);
  if (colour_warning) *colour_warning = profile_used ? "" : DAMAGED_PROFILE_WARNING;
  return apply_orientation(img, exif_orientation(bytes));
}

}  // namespace tessaro
