// SPDX-License-Identifier: GPL-3.0-or-later
// The sheets' compressors are our own deflate encoders: whatever the bytes, a
// stream joined from their pieces must inflate with zlib to exactly the data
// (the rows unfiltered as a PDF reader's PNG predictor does).
//
// The first bytes choose the work: the compressor (whole buffer, rows, rows
// with the predictor), the pixel size, the row length and where the data is
// cut into pieces; the rest is the data.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tessaro/core/export/flate.h"

namespace {

// The rows as a PNG predictor gives them back: each row after its filter
// byte, either as it is (0) or as its difference from the row above (2).
bool unfilter(const std::vector<uint8_t>& filtered, size_t row_bytes, std::vector<uint8_t>& out) {
  out.clear();
  const size_t line = row_bytes + 1;
  if (filtered.size() % line != 0) return false;
  for (size_t at = 0; at < filtered.size(); at += line) {
    const uint8_t kind = filtered[at];
    const size_t row = out.size();
    out.insert(out.end(), filtered.begin() + long(at) + 1, filtered.begin() + long(at + line));
    if (kind == 0) continue;
    if (kind != 2) return false;
    if (row == 0) continue;  // the row above the first is zeros
    for (size_t x = 0; x < row_bytes; ++x)
      out[row + x] = uint8_t(out[row + x] + out[row - row_bytes + x]);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int mode = data[0] % 3;
  const int pixel_bytes = 1 + data[1] % 4;
  const size_t row_bytes = size_t(pixel_bytes) * (1 + data[2] % 64);
  const size_t rows_per_piece = 1 + data[3] % 16;
  const uint8_t* body = data + 4;
  size_t n = size - 4;
  if (mode != 0) n -= n % row_bytes;  // whole rows
  const size_t piece_bytes = mode == 0 ? rows_per_piece * 4096 : rows_per_piece * row_bytes;

  static tessaro::FlateCompressor compressor(5);
  tessaro::Deflater joined;
  for (size_t at = 0; at < n || (n == 0 && at == 0); at += piece_bytes) {
    const size_t len = std::min(piece_bytes, n - at);
    if (mode == 0) {
      joined.append(compressor.compress(body + at, len));
    } else if (mode == 1) {
      joined.append(compressor.compress_rows(body + at, len, row_bytes, pixel_bytes));
    } else {
      joined.append(compressor.compress_rows_up(body + at, ptrdiff_t(row_bytes),
                                                int(len / row_bytes), row_bytes, pixel_bytes));
    }
    if (n == 0) break;
  }
  const std::vector<uint8_t> stream = joined.finish();

  // Inflate with zlib: the stream must be whole, checksum included.
  const size_t rows = mode == 0 ? 0 : n / row_bytes;
  // One byte more than expected, so that a stream too long shows.
  std::vector<uint8_t> inflated((mode == 2 ? n + rows : n) + 1);
  uLongf got = uLongf(inflated.size());
  const int rc = uncompress(inflated.data(), &got, stream.data(), uLong(stream.size()));
  if (rc != Z_OK) __builtin_trap();
  inflated.resize(got);
  if (mode == 2) {
    std::vector<uint8_t> plain;
    if (!unfilter(inflated, row_bytes, plain)) __builtin_trap();
    inflated.swap(plain);
  }
  if (inflated.size() != n || (n > 0 && std::memcmp(inflated.data(), body, n) != 0)) {
    __builtin_trap();
  }
  return 0;
}
