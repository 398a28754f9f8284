// zlib compression for the PDF's images (the Flate filter), fed piece by
// piece so that no whole image has to be held uncompressed. One thread at a
// time per Deflater.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaro {

// Speed over size: sheets are mostly paper, which any level packs well.
inline constexpr int FLATE_LEVEL = 2;

class Deflater {
 public:
  // level: zlib's 0-9. Throws IoError("cannot start compression").
  explicit Deflater(int level);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void add(const uint8_t* data, size_t n);
  // The complete zlib stream; the Deflater is spent afterwards.
  std::vector<uint8_t> finish();

 private:
  int pump(int flush);

  z_stream zs_{};
  std::vector<uint8_t> out_;
};

}  // namespace tessaro
