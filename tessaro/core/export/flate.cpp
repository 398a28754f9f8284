#include "tessaro/core/export/flate.h"

#include <algorithm>

#include "tessaro/core/errors.h"

namespace tessaro {

Deflater::Deflater(int level) {
  if (deflateInit(&zs_, level) != Z_OK) throw IoError("cannot start compression");
}

Deflater::~Deflater() { deflateEnd(&zs_); }

void Deflater::add(const uint8_t* data, size_t n) {
  while (n > 0) {
    // avail_in is 32 bits wide.
    const size_t piece = std::min<size_t>(n, 1u << 30);
    zs_.next_in = const_cast<Bytef*>(data);
    zs_.avail_in = static_cast<uInt>(piece);
    while (zs_.avail_in > 0) pump(Z_NO_FLUSH);
    data += piece;
    n -= piece;
  }
}

std::vector<uint8_t> Deflater::finish() {
  zs_.next_in = nullptr;
  zs_.avail_in = 0;
  while (pump(Z_FINISH) != Z_STREAM_END) {
  }
  out_.resize(zs_.total_out);
  return std::move(out_);
}

int Deflater::pump(int flush) {
  if (out_.size() == zs_.total_out) out_.resize(std::max<size_t>(1 << 16, out_.size() * 3 / 2));
  zs_.next_out = out_.data() + zs_.total_out;
  zs_.avail_out = static_cast<uInt>(std::min<size_t>(out_.size() - zs_.total_out, 1u << 30));
  const int rc = deflate(&zs_, flush);
  if (rc == Z_STREAM_ERROR) throw IoError("compression failed");
  return rc;
}

}  // namespace tessaro
