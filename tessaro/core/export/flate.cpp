// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/flate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "tessaro/core/errors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};

// Raster compression (compress_rows): a match search that knows rows and
// pixels, and deflate blocks with codes of their own.

constexpr size_t WINDOW = 32768;
constexpr size_t MAX_MATCH = 258;
constexpr int HASH_BITS = 15;
constexpr int CHAIN_DEPTH = 8;
// Symbols per block: each block gets codes fitted to its own part.
constexpr size_t BLOCK_SYMBOLS = size_t{1} << 16;
constexpr uint32_t MATCH_FLAG = 1u << 31;

constexpr uint16_t DISTANCE_BASE[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};

// Where a raster repeats itself, most likely first: the pixel before, the
// pixel above, above and one or two to either side, two rows up.
std::array<size_t, 7> repeat_distances(size_t row_bytes, size_t px) {
  return {px,
          row_bytes,
          row_bytes - px,
          row_bytes + px,
          row_bytes - 2 * px,
          row_bytes + 2 * px,
          2 * row_bytes};
}

uint64_t load64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// How many of the first max bytes at a equal those at b.
size_t match_length(const uint8_t* a, const uint8_t* b, size_t max) {
  size_t k = 0;
#if defined(__SSE2__)
  for (; k + 16 <= max; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    if (const unsigned differ =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu) {
      return k + static_cast<size_t>(__builtin_ctz(differ));
    }
  }
#endif
  for (; k + 8 <= max; k += 8) {
    if (const uint64_t x = load64(a + k) ^ load64(b + k)) {
      return k + static_cast<size_t>(__builtin_ctzll(x)) / 8;
    }
  }
  while (k < max && a[k] == b[k]) ++k;
  return k;
}

// best and best_d become the match at i at distance d, of at most max bytes,
// when it is longer than the best so far.
void longer_match(const uint8_t* data, size_t i, size_t d, size_t max, size_t& best,
                  size_t& best_d) {
  if (d == 0 || d > i || d > WINDOW || best == max) return;
  // A longer match must agree on the byte that ended the best so far.
  if (data[i + best] != data[i + best - d]) return;
  const size_t len = match_length(data + i, data + i - d, max);
  if (len > best) best = len, best_d = d;
}

// The same for the places a raster repeats itself first: the pixel before,
// the distance last used, and the repeat distances. Ties go to the nearer,
// cheaper distance.
void nearby_match(const uint8_t* data, size_t i, size_t max, size_t px, size_t last,
                  const std::array<size_t, 7>& fixed, size_t& best, size_t& best_d) {
  longer_match(data, i, px, max, best, best_d);
  longer_match(data, i, last, max, best, best_d);
  for (const size_t d : fixed) longer_match(data, i, d, max, best, best_d);
}

// The codes of copy lengths and distances, looked up.
struct CopyCodes {
  std::array<uint8_t, MAX_MATCH + 1> length{};  // by length
  std::array<uint8_t, 512> distance{};          // by d - 1 below 256, else 256 + (d - 1) / 128
  CopyCodes() {
    for (size_t len = 3; len <= MAX_MATCH; ++len) {
      int c = 28;
      while (LENGTH_BASE[c] > len) --c;
      length[len] = static_cast<uint8_t>(c);
    }
    for (size_t d = 1; d <= WINDOW; ++d) {
      int c = 29;
      while (DISTANCE_BASE[c] > d) --c;
      distance[d <= 256 ? d - 1 : 256 + ((d - 1) >> 7)] = static_cast<uint8_t>(c);
    }
  }
};
const CopyCodes COPY_CODES;

int length_code(size_t len) { return COPY_CODES.length[len]; }

int distance_code(size_t d) { return COPY_CODES.distance[d <= 256 ? d - 1 : 256 + ((d - 1) >> 7)]; }

// Code lengths of at most limit bits for the symbols' counts (0: unused),
// n <= 286, from a Huffman tree built by the two-queue method (symbols by
// count, then the joined nodes in the order made); counts are halved until
// the tree is shallow enough. At least two symbols must be used, so every
// code is complete.
void code_lengths(const uint32_t* count, int n, int limit, uint8_t* lengths) {
  constexpr int MAX_SYMBOLS = 286;
  std::array<uint32_t, MAX_SYMBOLS> f{};
  std::copy_n(count, n, f.begin());
  std::array<std::pair<uint64_t, int>, MAX_SYMBOLS> leaves{};  // count, symbol
  std::array<uint64_t, MAX_SYMBOLS> joined{};                  // weights of joined nodes
  std::array<int, 2 * MAX_SYMBOLS> parent{}, depth{};          // leaves, then joined nodes
  for (;;) {
    std::fill(lengths, lengths + n, 0);
    int m = 0;
    for (int s = 0; s < n; ++s) {
      if (f[static_cast<size_t>(s)] != 0)
        leaves[static_cast<size_t>(m++)] = {f[static_cast<size_t>(s)], s};
    }
    if (m == 1) lengths[leaves[0].second] = 1;
    if (m <= 1) return;
    std::sort(leaves.begin(), leaves.begin() + m);
    int next_leaf = 0, next_joined = 0, made = 0;
    // The lightest node not yet joined: a leaf, or a joined node (m + its
    // index). Joined nodes are made in order of weight.
    auto take = [&](uint64_t& weight) {
      const bool leaf = next_leaf < m;
      if (leaf && (next_joined >= made || leaves[static_cast<size_t>(next_leaf)].first <=
                                              joined[static_cast<size_t>(next_joined)])) {
        weight = leaves[static_cast<size_t>(next_leaf)].first;
        return next_leaf++;
      }
      weight = joined[static_cast<size_t>(next_joined)];
      return m + next_joined++;
    };
    for (; made < m - 1; ++made) {
      uint64_t wa = 0, wb = 0;
      const int a = take(wa), b = take(wb);
      joined[static_cast<size_t>(made)] = wa + wb;
      parent[static_cast<size_t>(a)] = parent[static_cast<size_t>(b)] = m + made;
    }
    const int root = 2 * m - 2;
    depth[static_cast<size_t>(root)] = 0;
    int deepest = 0;
    for (int node = root - 1; node >= 0; --node) {
      depth[static_cast<size_t>(node)] =
          depth[static_cast<size_t>(parent[static_cast<size_t>(node)])] + 1;
      if (node < m) {
        lengths[leaves[static_cast<size_t>(node)].second] =
            static_cast<uint8_t>(depth[static_cast<size_t>(node)]);
        deepest = std::max(deepest, depth[static_cast<size_t>(node)]);
      }
    }
    if (deepest <= limit) return;
    for (uint32_t& c : f) c = c == 0 ? 0 : (c + 1) / 2;
  }
}

// The canonical codes of code lengths, bit-reversed as they are sent.
void sent_codes(const uint8_t* lengths, int n, uint16_t* codes) {
  std::array<int, 16> count{};
  for (int s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  std::array<int, 16> next{};
  for (int len = 1, code = 0; len < 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (int s = 0; s < n; ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    const int code = next[len]++;
    int reversed = 0;
    for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1) << (len - 1 - b);
    codes[s] = static_cast<uint16_t>(reversed);
  }
}

// Bits least significant first, into a byte vector, 32 at a time.
class WordWriter {
 public:
  // Appends to out, which holds nothing else until flush().
  explicit WordWriter(std::vector<uint8_t>& out) : out_(out), pos_(out.size()) {}
  void put(uint32_t bits, int k) {
    acc_ |= static_cast<uint64_t>(bits) << n_;
    n_ += k;
    if (n_ >= 32) {
      if (pos_ + 4 > out_.size()) out_.resize(std::max(2 * out_.size(), pos_ + 4096));
      const auto w = static_cast<uint32_t>(acc_);
      std::memcpy(out_.data() + pos_, &w, 4);
      pos_ += 4;
      acc_ >>= 32;
      n_ -= 32;
    }
  }
  // Pads to a byte boundary and leaves out holding exactly what was put.
  void flush() {
    out_.resize(pos_);
    n_ = (n_ + 7) & ~7;
    for (; n_ > 0; n_ -= 8, acc_ >>= 8) out_.push_back(static_cast<uint8_t>(acc_));
    acc_ = 0;
    n_ = 0;
    pos_ = out_.size();
  }

 private:
  std::vector<uint8_t>& out_;
  size_t pos_;  // bytes of out_ written
  uint64_t acc_ = 0;
  int n_ = 0;
};

using LiteralCounts = std::array<uint32_t, 286>;
using DistanceCounts = std::array<uint32_t, 30>;

using CodeLengths = std::array<uint8_t, 286 + 30>;  // literal/length codes, then distance codes

// Writes one dynamic block, not final, of the symbols, which use the
// literal/length and distance codes as counted; returns the codes' lengths.
CodeLengths write_block(WordWriter& out, const std::vector<uint32_t>& symbols,
                        LiteralCounts lit_count, DistanceCounts dist_count) {
  lit_count[256] = 1;
  // Two distance codes at least, so both codes are complete.
  dist_count[0] = std::max<uint32_t>(dist_count[0], 1);
  dist_count[1] = std::max<uint32_t>(dist_count[1], 1);
  if (std::count_if(lit_count.begin(), lit_count.end(), [](uint32_t c) { return c > 0; }) < 2)
    lit_count[0] = std::max<uint32_t>(lit_count[0], 1);
  CodeLengths lengths{};
  code_lengths(lit_count.data(), 286, 15, lengths.data());
  code_lengths(dist_count.data(), 30, 15, lengths.data() + 286);
  int n_lit = 286, n_dist = 30;
  while (lengths[static_cast<size_t>(n_lit - 1)] == 0) --n_lit;
  while (lengths[static_cast<size_t>(286 + n_dist - 1)] == 0) --n_dist;
  std::array<uint16_t, 286> lit_code{};
  std::array<uint16_t, 30> dist_code{};
  sent_codes(lengths.data(), 286, lit_code.data());
  sent_codes(lengths.data() + 286, 30, dist_code.data());

  // The code lengths, run-length coded: (symbol, extra bits) pairs.
  std::array<uint8_t, 286 + 30> all{};
  std::copy_n(lengths.begin(), n_lit, all.begin());
  std::copy_n(lengths.begin() + 286, n_dist, all.begin() + n_lit);
  const int n_all = n_lit + n_dist;
  std::vector<std::pair<uint8_t, uint8_t>> runs;
  std::array<uint32_t, 19> cl_count{};
  auto cl = [&](int sym, int extra) {
    runs.emplace_back(static_cast<uint8_t>(sym), static_cast<uint8_t>(extra));
    ++cl_count[static_cast<size_t>(sym)];
  };
  for (int i = 0; i < n_all;) {
    const uint8_t v = all[static_cast<size_t>(i)];
    int same = 1;
    while (i + same < n_all && all[static_cast<size_t>(i + same)] == v) ++same;
    i += same;
    if (v == 0) {
      for (; same >= 11; same -= std::min(same, 138)) cl(18, std::min(same, 138) - 11);
      if (same >= 3) {
        cl(17, same - 3);
        same = 0;
      }
      for (; same > 0; --same) cl(0, 0);
    } else {
      cl(v, 0);
      for (--same; same >= 3; same -= std::min(same, 6)) cl(16, std::min(same, 6) - 3);
      for (; same > 0; --same) cl(v, 0);
    }
  }
  if (std::count_if(cl_count.begin(), cl_count.end(), [](uint32_t c) { return c > 0; }) < 2)
    cl_count[cl_count[0] ? 1 : 0] = 1;
  std::array<uint8_t, 19> cl_len{};
  std::array<uint16_t, 19> cl_code{};
  code_lengths(cl_count.data(), 19, 7, cl_len.data());
  sent_codes(cl_len.data(), 19, cl_code.data());
  static constexpr uint8_t ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                        11, 4,  12, 3, 13, 2, 14, 1, 15};
  int n_cl = 19;
  while (n_cl > 4 && cl_len[ORDER[n_cl - 1]] == 0) --n_cl;

  out.put(0, 1);  // not final
  out.put(2, 2);  // dynamic codes
  out.put(static_cast<uint32_t>(n_lit - 257), 5);
  out.put(static_cast<uint32_t>(n_dist - 1), 5);
  out.put(static_cast<uint32_t>(n_cl - 4), 4);
  for (int i = 0; i < n_cl; ++i) out.put(cl_len[ORDER[i]], 3);
  static constexpr uint8_t RUN_EXTRA[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 2, 3, 7};
  for (const auto& [sym, extra] : runs) {
    out.put(cl_code[sym], cl_len[sym]);
    if (RUN_EXTRA[sym]) out.put(extra, RUN_EXTRA[sym]);
  }

  for (const uint32_t s : symbols) {
    if (!(s & MATCH_FLAG)) {
      out.put(lit_code[s], lengths[s]);
      continue;
    }
    const size_t len = (s >> 15) & 511, d = (s & 32767) + 1;
    const int lc = length_code(len);
    out.put(lit_code[static_cast<size_t>(257 + lc)], lengths[static_cast<size_t>(257 + lc)]);
    if (LENGTH_EXTRA[lc]) out.put(static_cast<uint32_t>(len - LENGTH_BASE[lc]), LENGTH_EXTRA[lc]);
    const int dc = distance_code(d);
    out.put(dist_code[static_cast<size_t>(dc)], lengths[static_cast<size_t>(286 + dc)]);
    if (DISTANCE_EXTRA[dc])
      out.put(static_cast<uint32_t>(d - DISTANCE_BASE[dc]), DISTANCE_EXTRA[dc]);
  }
  out.put(lit_code[256], lengths[256]);
  return lengths;
}

// What symbols cost, in bits, under the codes of the block before; the first
// block of a piece goes by a guess for sheets: paper (zeros, as the rows'
// differences from the row above make it) cheap, a line's pixels dear.
class Prices {
 public:
  Prices() {
    lit_.fill(7.0f);
    lit_[0] = 2.0f;
    len_code_.fill(6.0f);
    dist_code_.fill(4.0f);
    fill_lengths();
  }
  void learn(const CodeLengths& lengths) {
    // A symbol the block did not use gets a long code's price.
    auto bits = [](uint8_t len) { return len != 0 ? static_cast<float>(len) : 12.0f; };
    for (size_t s = 0; s < 256; ++s) lit_[s] = bits(lengths[s]);
    for (size_t c = 0; c < 29; ++c) len_code_[c] = bits(lengths[257 + c]);
    for (size_t c = 0; c < 30; ++c) dist_code_[c] = bits(lengths[286 + c]);
    fill_lengths();
  }
  float literal(uint8_t v) const { return lit_[v]; }
  float length(size_t len) const { return len_[len]; }
  float distance(size_t d) const {
    const int c = distance_code(d);
    return dist_code_[static_cast<size_t>(c)] + DISTANCE_EXTRA[c];
  }
  float copy(size_t len, size_t d) const { return length(len) + distance(d); }

 private:
  void fill_lengths() {
    for (size_t len = 3; len <= MAX_MATCH; ++len) {
      const int c = length_code(len);
      len_[len] = len_code_[static_cast<size_t>(c)] + LENGTH_EXTRA[c];
    }
  }
  std::array<float, 256> lit_{};
  std::array<float, 29> len_code_{};
  std::array<float, 30> dist_code_{};
  std::array<float, MAX_MATCH + 1> len_{};  // by length, its extra bits included
};

}  // namespace

struct FlateCompressor::RowState {
  std::vector<uint32_t> head;     // by hash of four bytes: the last place + 1 in the piece
  std::vector<uint32_t> head3;    // likewise, of three bytes
  std::vector<uint32_t> chain;    // by place modulo the window: the place before of its hash
  std::vector<uint32_t> symbols;  // the block being gathered
  std::vector<uint8_t> out;       // the piece's blocks, before they are its own
  std::vector<uint8_t> filtered;  // compress_rows_up's rows with their filter bytes
  std::vector<uint8_t> sample;    // and its samples
};

FlatePiece FlateCompressor::compress_rows(const uint8_t* data, size_t n, size_t row_bytes,
                                          int pixel_bytes) {
  FlatePiece piece;
  if (n == 0) return piece;
  if (!rows_) rows_ = std::make_unique<RowState>();
  RowState& st = *rows_;
  st.head.assign(size_t{1} << HASH_BITS, 0);
  st.head3.assign(size_t{1} << HASH_BITS, 0);
  st.symbols.clear();
  st.symbols.reserve(BLOCK_SYMBOLS);
  st.out.clear();
  WordWriter out(st.out);

  const size_t px = static_cast<size_t>(std::max(1, pixel_bytes));
  const std::array<size_t, 7> fixed = repeat_distances(row_bytes, px);
  size_t last = px;  // the distance last used
  uint32_t* head = st.head.data();
  st.chain.resize(WINDOW);
  uint32_t* chain = st.chain.data();
  uint32_t* head3 = st.head3.data();
  // Matches of three bytes pay off near by, or as a whole pixel of colour
  // (three literals) at any distance.
  const size_t far3 = px >= 3 ? WINDOW : 16;
  auto hash3 = [data](size_t i) {
    const uint32_t three = data[i] | data[i + 1] << 8 | data[i + 2] << 16;
    return (three * 2654435761u) >> (32 - HASH_BITS);
  };
  auto hash = [data](size_t i) {
    uint32_t four;
    std::memcpy(&four, data + i, 4);
    return (four * 2654435761u) >> (32 - HASH_BITS);
  };
  // Each byte a copy covers is worth about this many bits (a little less
  // than a line's pixel costs as a literal; more for colour, whose pixels
  // come in threes): the copy chosen at a place is the one that saves the
  // most for what it costs under the prices. The longest copy is often a
  // distant one, whose distance alone costs 10-13 extra bits; a shorter one
  // from near by may save more.
  const float worth = px >= 3 ? 4.0f : 2.5f;
  // Earlier places of the same bytes: in grey, where the repeat distances
  // find what saves the most, only the nearest; the whole chain saved a
  // hundredth more at half again the time.
  const int chain_depth = px >= 3 ? CHAIN_DEPTH : 1;
  Prices prices;
  // The match at i that saves the most: its length (0 for none worth it)
  // and distance.
  auto find = [&](size_t i) {
    const size_t max = std::min(MAX_MATCH, n - i);
    if (max < 3) return std::pair<size_t, size_t>{0, 0};
    size_t best = 0, best_d = 0;
    float best_gain = 0, best_dp = 0;
    const uint32_t here3 = data[i] | data[i + 1] << 8 | data[i + 2] << 16;
    auto consider = [&](size_t d) __attribute__((always_inline)) {
      if (d == 0 || d > i || d > WINDOW) return;
      // Four bytes from i - d end at i + 2 at most, inside the data.
      uint32_t there;
      std::memcpy(&there, data + i - d, 4);
      if (((there ^ here3) & 0xFFFFFFu) != 0) return;
      const float dp = prices.distance(d);
      // A distance no cheaper saves more only by going further.
      if (best != 0 && dp >= best_dp && (best == max || data[i + best] != data[i + best - d]))
        return;
      const size_t len = match_length(data + i, data + i - d, max);
      const float gain = static_cast<float>(len) * worth - prices.length(len) - dp;
      if (best == 0 || gain > best_gain) best = len, best_d = d, best_gain = gain, best_dp = dp;
    };
    // Paper repeats the byte before, or the distance last used, to the
    // longest copy there is, at the cheapest distances.
    consider(px);
    if (best == max) return std::pair{best, best_d};
    consider(last);
    if (best == max) return std::pair{best, best_d};
    for (const size_t d : fixed) consider(d);
    if (best < max && max >= 4) {
      // Earlier places of the same four bytes, nearest first.
      uint32_t at = head[hash(i)];
      for (int k = 0; k < chain_depth && at != 0 && i + 1 - at <= WINDOW; ++k) {
        consider(i + 1 - at);
        const uint32_t before = chain[(at - 1) & (WINDOW - 1)];
        if (before >= at) break;
        at = before;
      }
    }
    if (best < 4) {
      const uint32_t at = head3[hash3(i)];
      if (at != 0 && i + 1 - at <= WINDOW) consider(i + 1 - at);
    }
    if (best < 3 || (best == 3 && best_d > far3) || best_gain <= 0) best = 0;
    return std::pair{best, best_d};
  };
  auto remember = [&](size_t i) {
    if (i + 4 > n) return;
    uint32_t& h = head[hash(i)];
    chain[i & (WINDOW - 1)] = h;
    h = static_cast<uint32_t>(i + 1);
    head3[hash3(i)] = static_cast<uint32_t>(i + 1);
  };
  LiteralCounts lit_count{};
  DistanceCounts dist_count{};
  auto flush_block = [&] {
    prices.learn(write_block(out, st.symbols, lit_count, dist_count));
    st.symbols.clear();
    lit_count.fill(0);
    dist_count.fill(0);
  };
  auto emit_literal = [&](uint8_t value) {
    st.symbols.push_back(value);
    ++lit_count[value];
    if (st.symbols.size() >= BLOCK_SYMBOLS) flush_block();
  };
  auto emit_copy = [&](size_t len, size_t d) {
    st.symbols.push_back(MATCH_FLAG | static_cast<uint32_t>(len << 15) |
                         static_cast<uint32_t>(d - 1));
    ++lit_count[static_cast<size_t>(257 + length_code(len))];
    ++dist_count[static_cast<size_t>(distance_code(d))];
    if (st.symbols.size() >= BLOCK_SYMBOLS) flush_block();
  };
  std::pair<size_t, size_t> here = find(0);
  for (size_t i = 0; i < n;) {
    const auto [len, d] = here;
    remember(i);
    if (len == 0) {
      emit_literal(data[i]);
      ++i;
      if (i < n) here = find(i);
      continue;
    }
    // A literal first and the match one byte on may cost less for what they
    // cover: a longer match, or a run of paper after a line's pixels as the
    // byte before repeated rather than as a distant copy. Each byte covered
    // beyond the other way's is worth a bit.
    if (i + 1 < n && (len < 32 || d > 16)) {
      const auto [next_len, next_d] = find(i + 1);
      if (next_len != 0 &&
          prices.literal(data[i]) + prices.copy(next_len, next_d) <
              prices.copy(len, d) + static_cast<float>(next_len + 1) - static_cast<float>(len)) {
        emit_literal(data[i]);
        ++i;
        here = {next_len, next_d};
        continue;
      }
    }
    emit_copy(len, d);
    last = d;
    i += len;
    if (i < n) here = find(i);
  }
  if (!st.symbols.empty()) flush_block();
  // An empty stored block brings the stream to a byte boundary.
  out.put(0, 3);
  out.flush();
  piece.bytes.reserve(st.out.size() + 4);
  piece.bytes.assign(st.out.begin(), st.out.end());
  piece.bytes.insert(piece.bytes.end(), {0x00, 0x00, 0xFF, 0xFF});
  piece.adler = libdeflate_adler32(1, data, n);
  piece.size = n;
  return piece;
}

namespace {

// Rows [r0, r0 + n) of a raster (rows stride bytes apart from first on) with
// their filter bytes, at out: the row as it is (None), or its difference
// from the row above (Up) for every row but the raster's first.
void filter_rows(const uint8_t* first, ptrdiff_t stride, int r0, int n, size_t row_bytes, bool up,
                 uint8_t* out) {
  const size_t line = row_bytes + 1;
  for (int r = r0; r < r0 + n; ++r) {
    const uint8_t* __restrict cur = first + r * stride;
    uint8_t* __restrict o = out + line * static_cast<size_t>(r - r0);
    if (!up || r == 0) {
      o[0] = 0;  // None
      std::memcpy(o + 1, cur, row_bytes);
      continue;
    }
    const uint8_t* __restrict above = cur - stride;
    o[0] = 2;  // Up
    ++o;
    // The next row is fetched meanwhile: rows of a sheet lie far apart in
    // its band, and waiting for each in turn took most of the time.
    const bool next = r + 1 < r0 + n;
    for (size_t x0 = 0; x0 < row_bytes; x0 += 64) {
      if (next) __builtin_prefetch(cur + stride + x0);
      const size_t x1 = std::min(row_bytes, x0 + 64);
      for (size_t x = x0; x < x1; ++x) o[x] = static_cast<uint8_t>(cur[x] - above[x]);
    }
  }
}

// Which filter packs a piece smaller is judged on a few samples of it.
constexpr int SAMPLES = 3, SAMPLE_ROWS = 6;

// About how many bits the rows compressor packs data into: a quick parse
// that looks for matches only where compress_rows looks first (the pixel
// before, the distance last used, the row above and beside it), its symbols
// priced by their share of all (as the block's own codes price them). Of
// use only to compare two forms of the same data.
double estimated_bits(const uint8_t* data, size_t n, size_t row_bytes, size_t px) {
  std::array<uint32_t, 286> lit{};
  std::array<uint32_t, 30> dist{};
  double extra = 0;
  const std::array<size_t, 7> fixed = repeat_distances(row_bytes, px);
  size_t last = px;
  for (size_t i = 0; i < n;) {
    const size_t max = std::min(MAX_MATCH, n - i);
    size_t best = 0, best_d = 0;
    nearby_match(data, i, max, px, last, fixed, best, best_d);
    if (best < 3) {
      ++lit[data[i]];
      ++i;
      continue;
    }
    const int lc = length_code(best), dc = distance_code(best_d);
    ++lit[static_cast<size_t>(257 + lc)];
    ++dist[static_cast<size_t>(dc)];
    extra += LENGTH_EXTRA[lc] + DISTANCE_EXTRA[dc];
    last = best_d;
    i += best;
  }
  auto priced = [](const uint32_t* count, size_t k) {
    double total = 0, bits = 0;
    for (size_t s = 0; s < k; ++s) total += count[s];
    for (size_t s = 0; s < k; ++s)
      if (count[s]) bits += count[s] * std::log2(total / count[s]);
    return bits;
  };
  return priced(lit.data(), lit.size()) + priced(dist.data(), dist.size()) + extra;
}

}  // namespace

FlatePiece FlateCompressor::compress_rows_up(const uint8_t* first, ptrdiff_t stride, int rows,
                                             size_t row_bytes, int pixel_bytes) {
  if (rows <= 0 || row_bytes == 0) return {};
  if (!rows_) rows_ = std::make_unique<RowState>();
  const size_t line = row_bytes + 1;
  bool up = true;  // for pieces too short to judge by samples
  if (rows >= 4 * SAMPLES * SAMPLE_ROWS) {
    // Samples spread over the piece, each packed both ways.
    std::vector<uint8_t>& sample = rows_->sample;
    sample.resize(line * SAMPLE_ROWS);
    double as_is = 0, differences = 0;
    const size_t px = static_cast<size_t>(std::max(1, pixel_bytes));
    for (int k = 0; k < SAMPLES; ++k) {
      const int r0 = 1 + (rows - 1 - SAMPLE_ROWS) * k / (SAMPLES - 1);
      for (const bool u : {false, true}) {
        filter_rows(first, stride, r0, SAMPLE_ROWS, row_bytes, u, sample.data());
        (u ? differences : as_is) += estimated_bits(sample.data(), sample.size(), line, px);
      }
    }
    up = differences <= as_is;
  }
  std::vector<uint8_t>& f = rows_->filtered;
  f.resize(line * static_cast<size_t>(rows));
  filter_rows(first, stride, 0, rows, row_bytes, up, f.data());
  return compress_rows(f.data(), f.size(), line, pixel_bytes);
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
