#include "tessaro/core/image_io.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tessaro/core/errors.h"

namespace tessaro {

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  bool little;
  bool ok(size_t off, size_t n) const { return off <= size && n <= size - off; }
  uint16_t u16(size_t off) const {
    return little ? static_cast<uint16_t>(data[off] | (data[off + 1] << 8))
                  : static_cast<uint16_t>((data[off] << 8) | data[off + 1]);
  }
  uint32_t u32(size_t off) const {
    return little ? (uint32_t(data[off]) | (uint32_t(data[off + 1]) << 8) |
                     (uint32_t(data[off + 2]) << 16) | (uint32_t(data[off + 3]) << 24))
                  : ((uint32_t(data[off]) << 24) | (uint32_t(data[off + 1]) << 16) |
                     (uint32_t(data[off + 2]) << 8) | uint32_t(data[off + 3]));
  }
};

// Orientation tag (0x0112) of IFD0 in a TIFF structure.
int tiff_orientation(const uint8_t* data, size_t size) {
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
    const size_t entry = ifd + 2 + i * 12;
    if (!r.ok(entry, 12)) return 1;
    if (r.u16(entry) == 0x0112) {
      const int v = r.u16(entry + 8);
      return (v >= 1 && v <= 8) ? v : 1;
    }
  }
  return 1;
}

int jpeg_orientation(const std::vector<uint8_t>& b) {
  size_t pos = 2;
  while (pos + 4 <= b.size()) {
    if (b[pos] != 0xFF) return 1;
    const uint8_t marker = b[pos + 1];
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;  // image data: no EXIF before it
    const size_t len = (size_t(b[pos + 2]) << 8) | b[pos + 3];
    if (len < 2 || pos + 2 + len > b.size()) return 1;
    if (marker == 0xE1 && len >= 8 && std::memcmp(&b[pos + 4], "Exif\0\0", 6) == 0) {
      return tiff_orientation(&b[pos + 10], len - 8);
    }
    pos += 2 + len;
  }
  return 1;
}

int png_orientation(const std::vector<uint8_t>& b) {
  size_t pos = 8;
  while (pos + 12 <= b.size()) {
    const size_t len = (size_t(b[pos]) << 24) | (size_t(b[pos + 1]) << 16) |
                       (size_t(b[pos + 2]) << 8) | size_t(b[pos + 3]);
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
    const size_t len = size_t(b[pos + 4]) | (size_t(b[pos + 5]) << 8) |
                       (size_t(b[pos + 6]) << 16) | (size_t(b[pos + 7]) << 24);
    if (len > b.size() - pos - 8) return 1;
    if (std::memcmp(&b[pos], "EXIF", 4) == 0) {
      const uint8_t* d = &b[pos + 8];
      size_t n = len;
      if (n >= 6 && std::memcmp(d, "Exif\0\0", 6) == 0) {
        d += 6;
        n -= 6;
      }
      return tiff_orientation(d, n);
    }
    pos += 8 + len + (len & 1);
  }
  return 1;
}

}  // namespace

int exif_orientation(const std::vector<uint8_t>& b) {
  if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) return jpeg_orientation(b);
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return png_orientation(b);
  if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 &&
      std::memcmp(b.data() + 8, "WEBP", 4) == 0) {
    return webp_orientation(b);
  }
  if (b.size() >= 8 && (std::memcmp(b.data(), "II", 2) == 0 || std::memcmp(b.data(), "MM", 2) == 0)) {
    return tiff_orientation(b.data(), b.size());
  }
  return 1;
}

cv::Mat apply_orientation(const cv::Mat& img, int orientation) {
  cv::Mat out;
  switch (orientation) {
    case 2: cv::flip(img, out, 1); break;
    case 3: cv::rotate(img, out, cv::ROTATE_180); break;
    case 4: cv::flip(img, out, 0); break;
    case 5: cv::transpose(img, out); break;
    case 6: cv::rotate(img, out, cv::ROTATE_90_CLOCKWISE); break;
    case 7:
      cv::transpose(img, out);
      cv::rotate(out, out, cv::ROTATE_180);
      break;
    case 8: cv::rotate(img, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    default: return img;
  }
  return out;
}

cv::Mat to_8bit(const cv::Mat& img) {
  cv::Mat out;
  switch (img.depth()) {
    case CV_8U: out = img; break;
    case CV_8S: img.convertTo(out, CV_8U, 1.0, 128.0); break;
    case CV_16U:
    case CV_16S: {
      // Many files keep 10-, 12- or 8-bit data in 16-bit samples. Take the
      // bits actually used (up to the highest set bit of the largest sample)
      // and keep their top 8, truncating; full 16-bit data keeps its high byte.
      const int offset = img.depth() == CV_16S ? 32768 : 0;
      cv::Mat wide;
      img.convertTo(wide, CV_32S, 1.0, offset);
      double hi = 0;
      cv::minMaxLoc(wide.reshape(1), nullptr, &hi);
      int bits = 0;
      while (bits < 16 && (1 << bits) <= static_cast<int>(hi)) ++bits;
      const int shift = std::max(0, bits - 8);
      out.create(img.size(), CV_MAKETYPE(CV_8U, img.channels()));
      const int n = img.cols * img.channels();
      for (int y = 0; y < img.rows; ++y) {
        const int32_t* s = wide.ptr<int32_t>(y);
        uint8_t* d = out.ptr<uint8_t>(y);
        for (int i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(s[i] >> shift);
      }
      break;
    }
    default: {
      cv::Mat f;
      img.convertTo(f, CV_32F);
      cv::min(cv::max(f, 0.0), 1.0, f);
      f *= 255.0f;
      cv::Mat trunc(f.size(), CV_MAKETYPE(CV_8U, f.channels()));
      const size_t n = f.total() * f.channels();
      cv::Mat fc = f.isContinuous() ? f : f.clone();
      const float* src = fc.ptr<float>();
      uint8_t* dst = trunc.ptr<uint8_t>();
      for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i]);
      out = trunc;
      break;
    }
  }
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

cv::Mat read_image_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileNotFound(path);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) throw FileNotFound(path);
  cv::Mat decoded;
  try {
    decoded = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    throw FileNotFound(path);
  }
  if (decoded.empty() || decoded.dims != 2) throw FileNotFound(path);
  cv::Mat img = to_8bit(decoded);
  return apply_orientation(img, exif_orientation(bytes));
}

}  // namespace tessaro
