// SPDX-License-Identifier: GPL-3.0-or-later
#include "tessaro/core/export/flate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/export/pdf_read.h"
#include "core/test_util.h"
#include "tessaro/core/colorize/quantize.h"
#include "tessaro/core/export/master.h"
#include "tessaro/core/export/zone_lines.h"
#include "tessaro/core/pipeline.h"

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

TEST(FlateTest, RowsJoinIntoOneStreamOfTheWholeData) {
  // Rasters as the sheets are: paper with lines that run down and across the
  // rows, grey and in colour; rows wider than the window of back references;
  // noise; data shorter than a match; and blocks of many symbols.
  struct Case {
    const char* name;
    size_t row_bytes;
    int pixel_bytes;
    size_t rows;
    bool noise;
  };
  const Case cases[] = {
      {"grey sheet", 2362, 1, 300, false},
      {"colour sheet", 3 * 2362, 3, 120, false},
      {"rows wider than the window", 70866, 1, 12, false},
      {"one pixel wide", 1, 1, 5000, false},
      {"one colour pixel wide", 3, 3, 2000, false},
      {"noise", 1000, 1, 400, true},
      {"shorter than a match", 2, 1, 1, false},
      {"a single byte", 1, 1, 1, false},
  };
  FlateCompressor compressor(FLATE_LEVEL);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data = sample(c.row_bytes * c.rows, c.noise, 11);
    if (!c.noise) {
      // A line drifting across the rows, one pixel every other row.
      for (size_t r = 0; r < c.rows; ++r) {
        const size_t x = (r / 2 * static_cast<size_t>(c.pixel_bytes)) % c.row_bytes;
        for (size_t k = 0; k < 9 && x + k < c.row_bytes; ++k)
          data[r * c.row_bytes + x + k] = static_cast<uint8_t>(40 + 20 * k);
      }
    }
    // In pieces of whole rows, as the sheets are compressed.
    const size_t piece_rows = std::max<size_t>(1, c.rows / 3);
    Deflater z;
    for (size_t r = 0; r < c.rows; r += piece_rows) {
      const size_t m = std::min(piece_rows, c.rows - r);
      const FlatePiece piece = compressor.compress_rows(
          data.data() + r * c.row_bytes, m * c.row_bytes, c.row_bytes, c.pixel_bytes);
      EXPECT_EQ(piece.size, m * c.row_bytes);
      z.append(piece);
    }
    z.append(compressor.compress_rows(data.data(), 0, c.row_bytes, c.pixel_bytes));  // nothing
    EXPECT_EQ(inflate_strictly(z.finish(), data.size()), data);
  }
  // Byte k about twice as rare as byte k - 1: a Huffman tree deeper than
  // deflate's 15 bits, which the codes are limited to.
  std::mt19937 rng(5);
  std::vector<uint8_t> skewed(300000);
  for (uint8_t& b : skewed) b = static_cast<uint8_t>(std::min(__builtin_ctz(rng() | 1u << 30), 29));
  Deflater z;
  z.append(compressor.compress_rows(skewed.data(), skewed.size(), 997, 1));
  EXPECT_EQ(inflate_strictly(z.finish(), skewed.size()), skewed);
}

// Paper with an antialiased circle about (cx, 300) and a grid of lines,
// across every 400 columns and every grid_rows rows.
std::vector<uint8_t> drawing(size_t w, size_t h, double cx, size_t grid_rows) {
  std::vector<uint8_t> grey(w * h, 255);
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      const double d = std::abs(std::hypot(double(x) - cx, double(y) - 300) - 250);
      if (d < 3) grey[y * w + x] = static_cast<uint8_t>(60 + d * 60);
      if (x % 400 < 3 || y % grid_rows < 3) grey[y * w + x] = 40;
    }
  }
  return grey;
}

TEST(FlateTest, RowsOfASheetPackNoLargerThanLibdeflate) {
  // Paper with a grid of lines and antialiased curves, in colour: the
  // search along rows and pixels finds what the general one does.
  const size_t w = 2000, h = 600;
  std::vector<uint8_t> grey = drawing(w, h, 900, 400);
  std::vector<uint8_t> rgb(3 * grey.size());
  for (size_t i = 0; i < grey.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = grey[i];
  FlateCompressor compressor(FLATE_LEVEL);
  for (const auto& [data, px] : {std::pair{&grey, 1}, std::pair{&rgb, 3}}) {
    SCOPED_TRACE(px);
    const FlatePiece rows = compressor.compress_rows(data->data(), data->size(), w * px, px);
    EXPECT_LE(rows.bytes.size(), compressor.compress(data->data(), data->size()).bytes.size());
    Deflater z;
    z.append(rows);
    EXPECT_EQ(inflate_strictly(z.finish(), data->size()), *data);
  }
}

// Paper with lines down the page every 150 columns, antialiased, that sway
// a fraction of a pixel from row to row; or specks that move a pixel to the
// left or the right from row to row, each row the row above moved.
std::vector<uint8_t> moving(size_t w, size_t h, bool specks) {
  std::mt19937 rng(3);
  std::vector<uint8_t> grey(w * h, 255);
  if (specks) {
    for (size_t x = 0; x < w; ++x)
      if (rng() % 10 == 0) grey[x] = static_cast<uint8_t>(rng());
    for (size_t y = 1; y < h; ++y) {
      const bool left = rng() % 2 == 0;
      for (size_t x = 1; x + 1 < w; ++x)
        grey[y * w + x] = grey[(y - 1) * w + (left ? x + 1 : x - 1)];
    }
    return grey;
  }
  std::vector<double> centre(w / 150 + 1);
  for (size_t k = 0; k < centre.size(); ++k) centre[k] = 75.0 + 150.0 * double(k);
  for (size_t y = 0; y < h; ++y) {
    for (double& c : centre) c += std::uniform_real_distribution<double>(-0.1, 0.1)(rng);
    for (const double c : centre) {
      for (int x = static_cast<int>(c) - 3; x <= static_cast<int>(c) + 3; ++x) {
        const double d = std::abs(double(x) - c);
        if (x >= 0 && x < static_cast<int>(w) && d < 2.5)
          grey[y * w + static_cast<size_t>(x)] = static_cast<uint8_t>(40 + d * 86);
      }
    }
  }
  return grey;
}

TEST(FlateTest, PredictedRowsReadBackAsTheWindowInTheFilterThatPacksThemSmaller) {
  // A window of a wider drawing (rows stride bytes apart), grey and in
  // colour, compressed in pieces whose first rows stand alone; read as a PDF
  // reader reads /Predictor 15, the stream gives the window's pixels. Lines
  // down the page go as differences from the row above, and pack smaller so;
  // rows that repeat the row above moved aside go as they are.
  const size_t full_w = 2600, w = 2000, x0 = 300, h = 750;
  FlateCompressor compressor(FLATE_LEVEL);
  for (const bool specks : {false, true}) {
    std::vector<uint8_t> grey = moving(full_w, h, specks);
    std::vector<uint8_t> rgb(3 * grey.size());
    for (size_t i = 0; i < grey.size(); ++i) {
      rgb[3 * i] = grey[i];
      rgb[3 * i + 1] = static_cast<uint8_t>(grey[i] / 2);
      rgb[3 * i + 2] = static_cast<uint8_t>(255 - grey[i]);
    }
    for (const auto& [data, px] : {std::pair{&grey, size_t{1}}, std::pair{&rgb, size_t{3}}}) {
      SCOPED_TRACE(std::string(specks ? "specks" : "lines") + ", " + std::to_string(px) +
                   " bytes per pixel");
      const size_t stride = full_w * px, row_bytes = w * px;
      std::string window;
      for (size_t y = 0; y < h; ++y)
        window.append(reinterpret_cast<const char*>(data->data() + y * stride + x0 * px),
                      row_bytes);
      Deflater predicted, plain;
      for (size_t y0 = 0; y0 < h; y0 += 250) {
        const size_t m = std::min<size_t>(250, h - y0);
        const FlatePiece piece = compressor.compress_rows_up(
            data->data() + y0 * stride + x0 * px, static_cast<ptrdiff_t>(stride),
            static_cast<int>(m), row_bytes, static_cast<int>(px));
        EXPECT_EQ(piece.size, m * (row_bytes + 1));
        predicted.append(piece);
        plain.append(compressor.compress_rows(
            reinterpret_cast<const uint8_t*>(window.data()) + y0 * row_bytes, m * row_bytes,
            row_bytes, static_cast<int>(px)));
      }
      const std::vector<uint8_t> z = predicted.finish();
      const size_t plain_size = plain.finish().size();
      // Specks: no larger than the rows alone but for a filter byte a row.
      EXPECT_LT(z.size(), specks ? plain_size * 115 / 100 : plain_size);
      const std::vector<uint8_t> rows = inflate_strictly(z, h * (row_bytes + 1));
      std::string pixels(rows.begin(), rows.end());
      ASSERT_TRUE(test::unpredict_png_rows(pixels, row_bytes, px));
      EXPECT_TRUE(pixels == window);
      // Every piece's first row as it is; the others by the filter chosen.
      for (const size_t y0 : {0, 250, 500}) {
        EXPECT_EQ(rows[y0 * (row_bytes + 1)], 0);
        EXPECT_EQ(rows[(y0 + 1) * (row_bytes + 1)], specks ? 0 : 2);
      }
    }
  }
  EXPECT_TRUE(compressor.compress_rows_up(nullptr, 0, 0, w, 1).bytes.empty());
}

TEST(FlateTest, ZoneLinesPackAboutAsSmallAsTheSlowestGeneralSearchDoes) {
  // The zone lines of a photo's tints, as a sheet prints them: runs of
  // paper between a line's few pixels. A run after such pixels costs less
  // as the byte before repeated than as the longest copy there is, a row or
  // more away, whose distance alone takes 10 to 13 extra bits. libdeflate's
  // best level, a near-optimal parse, packing the very same rows (filter
  // bytes and all) is the measure: the longest copies made it a fifth
  // larger.
  const cv::Mat photo = load_image(test::testdata("coffee.png"));
  const QuantizeResult qr = quantize(photo, 8);
  const int w = 2400, h = 1600, piece_rows = 800;
  const cv::Mat cover = zone_line_mask(qr.labels, w, h, ZONE_LINE_MM * PRINT_PX_PER_MM);
  cv::Mat grey(h, w, CV_8UC1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      grey.at<uint8_t>(y, x) = static_cast<uint8_t>(255 - cover.at<uint8_t>(y, x) * 195 / 255);
  }
  FlateCompressor compressor(FLATE_LEVEL), best(12);
  size_t rows_size = 0, best_size = 0;
  for (int y0 = 0; y0 < h; y0 += piece_rows) {
    const FlatePiece piece = compressor.compress_rows_up(
        grey.ptr(y0), static_cast<ptrdiff_t>(grey.step), piece_rows, static_cast<size_t>(w), 1);
    rows_size += piece.bytes.size();
    Deflater z;
    z.append(piece);
    const std::vector<uint8_t> rows = inflate_strictly(z.finish(), piece.size);
    best_size += best.compress(rows.data(), rows.size()).bytes.size();
    std::string pixels(rows.begin(), rows.end());
    ASSERT_TRUE(test::unpredict_png_rows(pixels, static_cast<size_t>(w), 1));
    EXPECT_TRUE(pixels == std::string(grey.ptr<char>(y0), grey.ptr<char>(y0 + piece_rows)));
  }
  EXPECT_LT(rows_size, best_size * 117 / 100)
      << rows_size << " bytes; libdeflate at its best level: " << best_size;
}

}  // namespace
}  // namespace tessaro
