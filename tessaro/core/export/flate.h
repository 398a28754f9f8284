// SPDX-License-Identifier: GPL-3.0-or-later
// Compression for the PDF's images (the Flate filter). libdeflate compresses
// whole buffers only, so an image is compressed piece by piece (a band of rows
// at a time) and the pieces are joined into one zlib stream: no whole image
// has to be held uncompressed, and the pieces of different images can be
// compressed on different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct libdeflate_compressor;

namespace tessaro {

// For pages other than the sheets (whose rows go to compress_rows): on such
// bytes this level is about as fast as zlib's level 2 was and packs them a
// third to two fifths smaller; higher levels cost far more time for little.
inline constexpr int FLATE_LEVEL = 5;

// A compressed piece of a stream, ready to be joined to the pieces before it.
struct FlatePiece {
  std::vector<uint8_t> bytes;  // deflate blocks, none final, ending on a byte boundary
  uint32_t adler = 1;          // checksum of the piece's own data
  size_t size = 0;             // bytes of data
};

// A compressor at one level with its working space. One thread at a time.
class FlateCompressor {
 public:
  // level: libdeflate's 0-12. Throws IoError("cannot start compression").
  explicit FlateCompressor(int level);
  ~FlateCompressor();
  FlateCompressor(const FlateCompressor&) = delete;
  FlateCompressor& operator=(const FlateCompressor&) = delete;

  // Compresses n bytes that lie one after another in memory. Pieces of a few
  // hundred kilobytes or more pack about as well as the whole data.
  // Throws IoError("compression failed").
  FlatePiece compress(const uint8_t* data, size_t n);
  // Compresses whole rows of a raster, row_bytes each with pixel_bytes per
  // pixel, as one piece. Rather than libdeflate's search at every byte,
  // matches are looked for where a raster repeats itself: the pixel before,
  // the row above and its neighbours, the distance last used, and earlier
  // places of the same four bytes. A stretch of paper then costs a few word
  // comparisons per 258 bytes, where libdeflate hashes every byte. Of the
  // matches found the one that saves the most bits under the codes of the
  // block before is taken, not the longest: after a line's pixels, the
  // paper's run costs less as the byte before repeated than as a copy from
  // a row or more away. The sheets of the deflate benchmark pack a quarter
  // (outlines alone) to a tenth (with tints) smaller than at FLATE_LEVEL, in
  // a third to four fifths of its time.
  FlatePiece compress_rows(const uint8_t* data, size_t n, size_t row_bytes, int pixel_bytes);
  // rows rows of row_bytes each, stride bytes apart from first on, compressed
  // as an image with a PNG predictor reads them (PDF's /Predictor 15): each
  // row after a filter byte, either as it is (None) or, but for the piece's
  // first row, as its difference from the row above (Up), whichever packs a
  // few samples of the piece smaller. Lines that run down the page become
  // zeros but for the few pixels where they move, and sheets of such lines
  // pack up to a third smaller; long slanting lines repeat the row above a
  // little aside, which the rows as they are show best. The pieces of one
  // image may be joined in any number.
  FlatePiece compress_rows_up(const uint8_t* first, ptrdiff_t stride, int rows, size_t row_bytes,
                              int pixel_bytes);

 private:
  struct RowState;
  libdeflate_compressor* c_;
  std::vector<uint8_t> out_;        // libdeflate's output, before it is joinable
  std::unique_ptr<RowState> rows_;  // compress_rows's working space
};

// One zlib stream joined from pieces, in the order of the data. The pieces
// may be compressed on any threads.
class Deflater {
 public:
  void append(const FlatePiece& piece);
  void add(FlateCompressor& with, const uint8_t* data, size_t n) { append(with.compress(data, n)); }
  // The complete zlib stream; the Deflater is spent afterwards.
  std::vector<uint8_t> finish();

 private:
  std::vector<uint8_t> out_;  // the blocks so far
  uint32_t adler_ = 1;
};

}  // namespace tessaro
