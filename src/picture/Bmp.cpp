#include "picture/Bmp.h"

#include <array>
#include <cstddef>

#include "picture/Tone.h"

namespace lumark {

namespace {

constexpr std::size_t kFileSizeAt = 2;
constexpr std::size_t kWidthAt = 18;
constexpr std::size_t kHeightAt = 22;
constexpr std::size_t kBitCountAt = 28;
constexpr std::size_t kColourTableAt = 54;
constexpr std::size_t kColourTableBytes = 256 * 4;

uint32_t U32At(std::span<const uint8_t> file, std::size_t at) {
  return static_cast<uint32_t>(file[at]) | static_cast<uint32_t>(file[at + 1]) << 8 |
         static_cast<uint32_t>(file[at + 2]) << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
}

// Where the pixel rows of each bit count begin: behind the 40-byte header, the two-entry colour
// table of a 1-bit file or the full colour table of an 8-bit file.
uint64_t RowsStartFor(uint32_t bitCount) {
  switch (bitCount) {
    case 1:
      return 62;
    case 8:
      return kColourTableAt + kColourTableBytes;
    default:
      return 54;
  }
}

// Bytes from one row start to the next: rows begin on 4-byte boundaries.
uint64_t RowStride(uint64_t width, uint32_t bitCount) {
  return (width * bitCount + 31) / 32 * 4;
}

// Bytes of pixels in one row, without the padding behind them.
uint64_t RowPixelBytes(uint64_t width, uint32_t bitCount) {
  return (width * bitCount + 7) / 8;
}

// The three decoders walk the stored rows from the bottom row of the picture up to the top row.

void DecodeRows24(std::span<const uint8_t> file, int32_t W, int32_t H, std::span<uint8_t> tones,
                  const std::function<void()>& afterRow) {
  const std::size_t stride = RowStride(static_cast<uint64_t>(W), 24);
  const uint8_t* row = file.data() + RowsStartFor(24);
  for (int32_t y = H - 1; y >= 0; --y, row += stride) {
    uint8_t* out = tones.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(W);
    const uint8_t* pixel = row;
    for (int32_t x = 0; x < W; ++x, pixel += 3) {
      out[x] = ToneOf(pixel[0], pixel[1], pixel[2]);
    }
    if (afterRow) afterRow();
  }
}

void DecodeRows8(std::span<const uint8_t> file, int32_t W, int32_t H, std::span<uint8_t> tones,
                 const std::function<void()>& afterRow) {
  std::array<uint8_t, 256> grey{};
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const uint8_t* entry = file.data() + kColourTableAt + 4 * i;  // blue, green, red, reserved
    grey[i] = ToneOf(entry[0], entry[1], entry[2]);
  }
  const std::size_t stride = RowStride(static_cast<uint64_t>(W), 8);
  const uint8_t* row = file.data() + RowsStartFor(8);
  for (int32_t y = H - 1; y >= 0; --y, row += stride) {
    uint8_t* out = tones.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(W);
    for (int32_t x = 0; x < W; ++x)
      out[x] = grey[row[x]];
    if (afterRow) afterRow();
  }
}

// A set bit is a full tone whatever the colour table says: the table is not read.
void DecodeRows1(std::span<const uint8_t> file, int32_t W, int32_t H, std::span<uint8_t> tones,
                 const std::function<void()>& afterRow) {
  const std::size_t stride = RowStride(static_cast<uint64_t>(W), 1);
  const uint8_t* row = file.data() + RowsStartFor(1);
  for (int32_t y = H - 1; y >= 0; --y, row += stride) {
    uint8_t* out = tones.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(W);
    for (int32_t x = 0; x < W; ++x) {
      const bool set = (row[x >> 3] & (0x80u >> (x & 7))) != 0;
      out[x] = set ? 255 : 0;
    }
    if (afterRow) afterRow();
  }
}

}  // namespace

BmpHeader ReadBmpHeader(std::span<const uint8_t> file) {
  BmpHeader header;
  const uint64_t length = file.size();
  if (length > kMaxPictureFileBytes) return header;
  if (length < kFileSizeAt + 4) return header;
  if (U32At(file, kFileSizeAt) != length) {
    header.verdict = BmpVerdict::WrongFileSize;
    return header;
  }
  return ReadBmpLayout(file);
}

BmpHeader ReadBmpLayout(std::span<const uint8_t> file) {
  BmpHeader header;
  const uint64_t length = file.size();
  if (length > kMaxPictureFileBytes) return header;
  if (length < kBitCountAt + 4) return header;
  const uint32_t bitCount = U32At(file, kBitCountAt);
  if (bitCount != 1 && bitCount != 8 && bitCount != 24) return header;

  const auto width = static_cast<int32_t>(U32At(file, kWidthAt));
  const auto height = static_cast<int32_t>(U32At(file, kHeightAt));
  // A picture without pixels would still make the sketch as tall (or wide) as the header claims.
  if (width <= 0 || height <= 0) return header;
  if (bitCount == 8 && kColourTableAt + kColourTableBytes > length) return header;
  const uint64_t stride = RowStride(static_cast<uint64_t>(width), bitCount);
  if (stride > length) return header;
  const uint64_t end = RowsStartFor(bitCount) + stride * static_cast<uint64_t>(height - 1) +
                       RowPixelBytes(static_cast<uint64_t>(width), bitCount);
  if (end > length) return header;

  header.verdict = BmpVerdict::Readable;
  header.width = width;
  header.height = height;
  header.bitCount = bitCount;
  return header;
}

void DecodeBmpTones(std::span<const uint8_t> file, const BmpHeader& header, std::span<uint8_t> tones,
                    const std::function<void()>& afterRow) {
  if (header.verdict != BmpVerdict::Readable) return;
  const int32_t W = header.width;
  const int32_t H = header.height;
  if (tones.size() < static_cast<std::size_t>(W) * static_cast<std::size_t>(H)) return;
  switch (header.bitCount) {
    case 24:
      DecodeRows24(file, W, H, tones, afterRow);
      break;
    case 8:
      DecodeRows8(file, W, H, tones, afterRow);
      break;
    case 1:
      DecodeRows1(file, W, H, tones, afterRow);
      break;
    default:
      break;
  }
}

}  // namespace lumark
