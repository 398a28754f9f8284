#include "tessaro/core/export/flate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "tessaro/core/errors.h"

namespace tessaro {

namespace {

// A piece comes out of libdeflate as a complete raw deflate stream: blocks,
// the last one marked final. To join pieces, the walk below finds where that
// last block begins and where the stream ends; the final mark is then cleared
// and an empty stored block added, which brings the stream to a byte boundary
// (as zlib's own sync flush does), so the next piece's bytes follow as they
// are. The walk decodes Huffman symbols without producing any output: sheets
// are mostly paper, a few symbols per 258 bytes, so it costs little beside
// the compression.

[[noreturn]] void corrupt() { throw IoError("compression failed"); }

// The stream's bits, least significant first within each byte.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t n) : data_(data), n_(n) {}

  // The next k (<= 32) bits without taking them; zeros past the end.
  uint32_t peek(int k) const {
    const size_t byte = pos_ >> 3;
    uint64_t v = 0;
    if (byte + 8 <= n_) {
      std::memcpy(&v, data_ + byte, 8);
    } else {
      for (size_t i = 0; byte + i < n_; ++i) v |= static_cast<uint64_t>(data_[byte + i]) << (8 * i);
    }
    v >>= pos_ & 7;
    return static_cast<uint32_t>(v & ((uint64_t{1} << k) - 1));
  }
  void skip(int k) {
    pos_ += static_cast<size_t>(k);
    if (pos_ > n_ * 8) corrupt();
  }
  uint32_t take(int k) {
    const uint32_t v = peek(k);
    skip(k);
    return v;
  }
  void align() { pos_ = (pos_ + 7) & ~size_t{7}; }
  size_t pos() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t n_;
  size_t pos_ = 0;
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "BitReader loads little-endian words");

// A canonical Huffman code: a table for codes of up to FAST_BITS bits, the
// counts per length for the longer ones.
class HuffmanCode {
 public:
  static constexpr int FAST_BITS = 10;

  void build(const uint8_t* lengths, int n) {
    count_.fill(0);
    for (int s = 0; s < n; ++s) ++count_[lengths[s]];
    count_[0] = 0;
    std::array<int, 16> offset{};
    for (int len = 1; len < 15; ++len) offset[len + 1] = offset[len] + count_[len];
    for (int s = 0; s < n; ++s) {
      if (lengths[s] != 0) symbol_[offset[lengths[s]]++] = static_cast<uint16_t>(s);
    }
    fast_.fill(0);
    int code = 0, index = 0;
    for (int len = 1; len <= FAST_BITS; ++len) {
      for (int k = 0; k < count_[len]; ++k, ++code, ++index) {
        // Codes are sent from their most significant bit: the table is
        // indexed by the bits as they arrive.
        int reversed = 0;
        for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1) << (len - 1 - b);
        const auto entry = static_cast<uint16_t>(symbol_[index] << 4 | len);
        for (int i = reversed; i < (1 << FAST_BITS); i += 1 << len) fast_[i] = entry;
      }
      code <<= 1;
    }
  }

  int decode(BitReader& in) const {
    const uint32_t bits = in.peek(15);
    if (const uint16_t e = fast_[bits & ((1u << FAST_BITS) - 1)]) {
      in.skip(e & 15);
      return e >> 4;
    }
    // Longer codes, one bit at a time.
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= 15; ++len) {
      code |= static_cast<int>((bits >> (len - 1)) & 1);
      const int count = count_[len];
      if (code - count < first) {
        in.skip(len);
        return symbol_[index + (code - first)];
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    corrupt();
  }

 private:
  std::array<uint16_t, 16> count_{};
  std::array<uint16_t, 288> symbol_{};
  std::array<uint16_t, 1 << FAST_BITS> fast_{};
};

constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct FixedCodes {
  HuffmanCode lit, dist;
  FixedCodes() {
    uint8_t l[288];
    std::fill(l, l + 144, 8);
    std::fill(l + 144, l + 256, 9);
    std::fill(l + 256, l + 280, 7);
    std::fill(l + 280, l + 288, 8);
    lit.build(l, 288);
    uint8_t d[30];
    std::fill(d, d + 30, 5);
    dist.build(d, 30);
  }
};

// Reads a dynamic block's code lengths and builds its two codes.
void read_dynamic_codes(BitReader& in, HuffmanCode& lit, HuffmanCode& dist) {
  static constexpr uint8_t ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                        11, 4,  12, 3, 13, 2, 14, 1, 15};
  const int n_lit = static_cast<int>(in.take(5)) + 257;
  const int n_dist = static_cast<int>(in.take(5)) + 1;
  const int n_len = static_cast<int>(in.take(4)) + 4;
  if (n_lit > 286 || n_dist > 30) corrupt();
  uint8_t len_lengths[19] = {};
  for (int i = 0; i < n_len; ++i) len_lengths[ORDER[i]] = static_cast<uint8_t>(in.take(3));
  HuffmanCode len_code;
  len_code.build(len_lengths, 19);
  uint8_t lengths[286 + 30];
  for (int i = 0; i < n_lit + n_dist;) {
    const int sym = len_code.decode(in);
    if (sym < 16) {
      lengths[i++] = static_cast<uint8_t>(sym);
      continue;
    }
    int repeat = 0;
    uint8_t value = 0;
    if (sym == 16) {
      if (i == 0) corrupt();
      value = lengths[i - 1];
      repeat = 3 + static_cast<int>(in.take(2));
    } else if (sym == 17) {
      repeat = 3 + static_cast<int>(in.take(3));
    } else {
      repeat = 11 + static_cast<int>(in.take(7));
    }
    if (i + repeat > n_lit + n_dist) corrupt();
    std::fill_n(lengths + i, repeat, value);
    i += repeat;
  }
  lit.build(lengths, n_lit);
  dist.build(lengths + n_lit, n_dist);
}

struct StreamShape {
  size_t final_block_bit;  // where the final block's header begins
  size_t end_bit;          // just past its end-of-block code
};

StreamShape walk_blocks(const uint8_t* data, size_t n) {
  static const FixedCodes fixed;
  BitReader in(data, n);
  HuffmanCode lit, dist;
  for (;;) {
    const size_t header = in.pos();
    const bool final = in.take(1) != 0;
    const uint32_t type = in.take(2);
    if (type == 0) {
      in.align();
      const uint32_t len = in.take(16);
      if ((in.take(16) ^ 0xFFFFu) != len) corrupt();
      in.skip(static_cast<int>(len) * 8);
    } else if (type == 1 || type == 2) {
      const HuffmanCode* l = &fixed.lit;
      const HuffmanCode* d = &fixed.dist;
      if (type == 2) {
        read_dynamic_codes(in, lit, dist);
        l = &lit;
        d = &dist;
      }
      for (;;) {
        const int sym = l->decode(in);
        if (sym < 256) continue;
        if (sym == 256) break;
        if (sym > 285) corrupt();
        in.skip(LENGTH_EXTRA[sym - 257]);
        const int ds = d->decode(in);
        if (ds >= 30) corrupt();
        in.skip(DISTANCE_EXTRA[ds]);
      }
    } else {
      corrupt();
    }
    if (final) return {header, in.pos()};
  }
}

// Bits least significant first, as deflate packs them.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void put(uint32_t bits, int k) {
    acc_ |= static_cast<uint64_t>(bits) << n_;
    n_ += k;
    while (n_ >= 8) {
      out_.push_back(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      n_ -= 8;
    }
  }
  // A Huffman code, sent from its most significant bit.
  void put_code(uint32_t code, int len) {
    uint32_t reversed = 0;
    for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
    put(reversed, len);
  }
  void align() {
    if (n_ > 0) put(0, 8 - n_);
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  int n_ = 0;
};

// The canonical codes of the given code lengths.
template <size_t N>
std::array<uint16_t, N> canonical_codes(const std::array<uint8_t, N>& lengths) {
  std::array<int, 16> count{};
  for (const uint8_t l : lengths) ++count[l];
  count[0] = 0;
  std::array<int, 16> next{};
  for (int len = 1, code = 0; len < 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  std::array<uint16_t, N> codes{};
  for (size_t s = 0; s < N; ++s) {
    if (lengths[s] != 0) codes[s] = static_cast<uint16_t>(next[lengths[s]]++);
  }
  return codes;
}

constexpr uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};

}  // namespace

FlatePiece flate_run(uint8_t value, size_t n) {
  FlatePiece piece;
  if (n == 0) return piece;
  // One dynamic block: the byte once, then copies of the byte before, 258 at
  // a time. Its code: 1 bit for a copy of 258, 5 for the byte and for the
  // end of the block, 6 for every other copy length; the two distance codes
  // (1 and 2, only 1 used) 1 bit each. Both codes are complete, as every
  // decoder accepts.
  std::array<uint8_t, 286> lit{};
  lit[value] = 5;
  lit[256] = 5;
  for (int s = 257; s < 285; ++s) lit[s] = 6;
  lit[285] = 1;
  const std::array<uint16_t, 286> lit_code = canonical_codes(lit);
  // The code lengths' own code: 2 bits for 18 (a run of 11-138 zeros), 3 for
  // 17 (3-10 zeros), 0, 1, 5, 6 and 16 (3-6 copies of the length before).
  std::array<uint8_t, 19> cl{};
  cl[18] = 2;
  for (const int s : {17, 0, 1, 5, 6, 16}) cl[s] = 3;
  const std::array<uint16_t, 19> cl_code = canonical_codes(cl);
  static constexpr uint8_t ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

  piece.bytes.reserve(64 + n / 258 / 4);
  BitWriter out(piece.bytes);
  out.put(0, 1);  // not final
  out.put(2, 2);  // dynamic codes
  out.put(286 - 257, 5);
  out.put(2 - 1, 5);
  int n_cl = 19;
  while (cl[ORDER[n_cl - 1]] == 0) --n_cl;
  out.put(static_cast<uint32_t>(n_cl - 4), 4);
  for (int i = 0; i < n_cl; ++i) out.put(cl[ORDER[i]], 3);
  auto cl_sym = [&](int s) {
    out.put_code(cl_code[static_cast<size_t>(s)], cl[static_cast<size_t>(s)]);
  };
  // The lengths of the 286 literal/length and 2 distance symbols.
  std::array<uint8_t, 288> lengths{};
  std::copy(lit.begin(), lit.end(), lengths.begin());
  lengths[286] = lengths[287] = 1;
  for (size_t i = 0; i < lengths.size();) {
    size_t same = 1;
    while (i + same < lengths.size() && lengths[i + same] == lengths[i]) ++same;
    if (lengths[i] == 0) {
      size_t z = same;
      while (z >= 11) {
        const size_t k = std::min<size_t>(z, 138);
        cl_sym(18);
        out.put(static_cast<uint32_t>(k - 11), 7);
        z -= k;
      }
      if (z >= 3) {
        cl_sym(17);
        out.put(static_cast<uint32_t>(z - 3), 3);
        z = 0;
      }
      for (; z > 0; --z) cl_sym(0);
    } else {
      cl_sym(lengths[i]);
      size_t rest = same - 1;
      while (rest >= 3) {
        const size_t k = std::min<size_t>(rest, 6);
        cl_sym(16);
        out.put(static_cast<uint32_t>(k - 3), 2);
        rest -= k;
      }
      for (; rest > 0; --rest) cl_sym(lengths[i]);
    }
    i += same;
  }

  auto sym = [&](int s) {
    out.put_code(lit_code[static_cast<size_t>(s)], lit[static_cast<size_t>(s)]);
  };
  auto copy = [&](size_t len) {
    int c = 28;
    while (LENGTH_BASE[c] > len) --c;
    sym(257 + c);
    if (c < 28) out.put(static_cast<uint32_t>(len - LENGTH_BASE[c]), LENGTH_EXTRA[c]);
    out.put_code(0, 1);  // distance 1
  };
  sym(value);
  size_t rest = n - 1;
  for (; rest >= 258; rest -= 258) copy(258);
  if (rest >= 3) {
    copy(rest);
  } else {
    for (; rest > 0; --rest) sym(value);
  }
  sym(256);
  // An empty stored block brings the stream to a byte boundary.
  out.put(0, 3);
  out.align();
  piece.bytes.insert(piece.bytes.end(), {0x00, 0x00, 0xFF, 0xFF});
  // The checksum of n copies of value.
  constexpr uint32_t MOD = 65521;
  const uint64_t v = value, m = n;
  const uint64_t a = (1 + v * (m % MOD)) % MOD;
  // b = n + v × n(n+1)/2, modulo MOD.
  const uint64_t tri =
      (m % 2 == 0 ? (m / 2 % MOD) * ((m + 1) % MOD) : (m % MOD) * ((m + 1) / 2 % MOD)) % MOD;
  const uint64_t b = (m % MOD + v * tri) % MOD;
  piece.adler = static_cast<uint32_t>(b << 16 | a);
  piece.size = n;
  return piece;
}

FlateCompressor::FlateCompressor(int level) : c_(libdeflate_alloc_compressor(level)) {
  if (!c_) throw IoError("cannot start compression");
}

FlateCompressor::~FlateCompressor() { libdeflate_free_compressor(c_); }

FlatePiece FlateCompressor::compress(const uint8_t* data, size_t n) {
  FlatePiece piece;
  if (n == 0) return piece;
  out_.resize(libdeflate_deflate_compress_bound(c_, n));
  const size_t size = libdeflate_deflate_compress(c_, data, n, out_.data(), out_.size());
  if (size == 0) throw IoError("compression failed");
  const StreamShape shape = walk_blocks(out_.data(), size);
  out_[shape.final_block_bit >> 3] &= static_cast<uint8_t>(~(1u << (shape.final_block_bit & 7)));
  // An empty stored block: three zero header bits, zeros to the byte
  // boundary, then the length 0 and its complement.
  const size_t used = (shape.end_bit + 7) >> 3;
  if (shape.end_bit & 7) out_[used - 1] &= static_cast<uint8_t>((1u << (shape.end_bit & 7)) - 1);
  piece.bytes.reserve(used + 5);
  piece.bytes.assign(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(used));
  if (used * 8 - shape.end_bit < 3) piece.bytes.push_back(0);
  piece.bytes.insert(piece.bytes.end(), {0x00, 0x00, 0xFF, 0xFF});
  piece.adler = libdeflate_adler32(1, data, n);
  piece.size = n;
  return piece;
}

void FlateCompressor::compress_pieces(const uint8_t* data, size_t n, std::vector<FlatePiece>& out) {
  // Runs are found eight bytes at a time: their ends may keep up to seven
  // bytes of paper in the pieces beside them.
  size_t pending = 0;  // the first byte not yet in a piece
  size_t run = 0;      // where the current run of paper words began
  bool in_run = false;
  auto close_run = [&](size_t end) {
    if (in_run && end - run >= PAPER_RUN_BYTES) {
      if (run > pending) out.push_back(compress(data + pending, run - pending));
      out.push_back(flate_run(255, end - run));
      pending = end;
    }
    in_run = false;
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, data + i, 8);
    if (w == ~uint64_t{0}) {
      if (!in_run) run = i;
      in_run = true;
    } else {
      close_run(i);
    }
  }
  if (in_run) {
    while (i < n && data[i] == 255) ++i;
    close_run(i);
  }
  if (n > pending) out.push_back(compress(data + pending, n - pending));
}

void Deflater::append(const FlatePiece& piece) {
  // Header: deflate with a 32 KiB window, no dictionary, the check bits.
  if (out_.empty()) out_ = {0x78, 0x9C};
  out_.insert(out_.end(), piece.bytes.begin(), piece.bytes.end());
  adler_ =
      static_cast<uint32_t>(adler32_combine(adler_, piece.adler, static_cast<z_off_t>(piece.size)));
}

std::vector<uint8_t> Deflater::finish() {
  if (out_.empty()) out_ = {0x78, 0x9C};
  // An empty final block of the fixed code, then the checksum, high byte first.
  out_.insert(out_.end(), {0x03, 0x00});
  for (int shift = 24; shift >= 0; shift -= 8)
    out_.push_back(static_cast<uint8_t>(adler_ >> shift));
  return std::move(out_);
}

}  // namespace tessaro
