#include "tessaro/core/export/flate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace tessaro {
namespace {

// zlib's own reading of a stream: the data, or a failure when the stream is
// broken, its checksum wrong or anything follows its end.
std::vector<uint8_t> inflate_strictly(const std::vector<uint8_t>& z, size_t expected_size) {
  std::vector<uint8_t> out(expected_size + 16);
  z_stream zs{};
  EXPECT_EQ(inflateInit(&zs), Z_OK);
  zs.next_in = const_cast<Bytef*>(z.data());
  zs.avail_in = static_cast<uInt>(z.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&zs, Z_FINISH);
  EXPECT_EQ(rc, Z_STREAM_END) << (zs.msg ? zs.msg : "");
  EXPECT_EQ(zs.avail_in, 0u) << "bytes after the stream's end";
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

// Sheet-like data: paper with lines and antialiased specks, or noise, which
// libdeflate stores rather than packs.
std::vector<uint8_t> sample(size_t n, bool noise, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> d(n, 255);
  for (size_t i = 0; i < n; ++i) {
    if (noise) {
      d[i] = static_cast<uint8_t>(rng());
    } else if (i % 2362 < 40 || rng() % 97 == 0) {
      d[i] = static_cast<uint8_t>(rng() % 256);
    }
  }
  return d;
}

TEST(FlateTest, PiecesJoinIntoOneStreamOfTheWholeData) {
  struct Case {
    const char* name;
    size_t size;
    bool noise;
    size_t piece;  // bytes per piece; 0: pieces of varying sizes
    int level;
  };
  const Case cases[] = {
      {"one piece", 200000, false, 200000, FLATE_LEVEL},
      {"many blocks per piece", 3000000, false, 1500000, FLATE_LEVEL},
      {"uneven pieces end anywhere within a byte", 400000, false, 0, FLATE_LEVEL},
      {"single bytes", 300, false, 1, FLATE_LEVEL},
      {"stored blocks", 300000, true, 100000, FLATE_LEVEL},
      {"stored blocks only", 200000, true, 0, 0},
      {"fastest level", 500000, false, 0, 1},
      {"strongest level", 100000, false, 0, 12},
      {"empty", 0, false, 1, FLATE_LEVEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> data = sample(c.size, c.noise, static_cast<unsigned>(c.size));
    FlateCompressor compressor(c.level);
    Deflater z;
    std::mt19937 rng(7);
    for (size_t at = 0; at < data.size();) {
      const size_t n = std::min(data.size() - at, c.piece ? c.piece : 1 + rng() % 60000);
      z.add(compressor, data.data() + at, n);
      at += n;
    }
    const std::vector<uint8_t> stream = z.finish();
    EXPECT_EQ(inflate_strictly(stream, data.size()), data);
  }
}

TEST(FlateTest, PiecesCompressedApartAndJoinedInOrder) {
  // As the export does: pieces of several streams compressed by different
  // compressors, each stream joined in its data's order.
  const std::vector<uint8_t> a = sample(900000, false, 1), b = sample(700000, false, 2);
  FlateCompressor one(FLATE_LEVEL), two(FLATE_LEVEL);
  std::vector<FlatePiece> pa, pb;
  for (size_t at = 0; at < a.size(); at += 300000)
    pa.push_back(one.compress(a.data() + at, 300000));
  for (size_t at = 0; at < b.size(); at += 350000)
    pb.push_back(two.compress(b.data() + at, 350000));
  pa.push_back(two.compress(a.data(), 0));  // an empty piece changes nothing
  Deflater za, zb;
  for (const FlatePiece& p : pa) za.append(p);
  for (const FlatePiece& p : pb) zb.append(p);
  EXPECT_EQ(inflate_strictly(za.finish(), a.size()), a);
  EXPECT_EQ(inflate_strictly(zb.finish(), b.size()), b);
}

}  // namespace
}  // namespace tessaro
