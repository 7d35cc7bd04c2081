// The bitmap reader over arbitrary bytes: every header the reader accepts must decode without a read
// outside the file's bytes (libFuzzer hands each input over in a buffer of exactly its size), and a
// small accepted picture goes through the halftone too.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "picture/Bmp.h"
#include "picture/Halftone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const lumark::BmpHeader header = lumark::ReadBmpHeader(file);
  if (header.verdict != lumark::BmpVerdict::Readable) return 0;
  const std::size_t dots = static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height);
  std::vector<uint8_t> tones(dots + 1, 0);
  lumark::DecodeBmpTones(file, header, tones);
  constexpr std::size_t kLargestHalftone = 256 * 256;
  if (dots <= kLargestHalftone) lumark::Halftone(tones, header.width, header.height);
  return 0;
}
