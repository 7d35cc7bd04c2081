/*
 * Builds uncompressed bitmaps in memory and moves byte vectors to and from disk. Header allocates
 * the whole file zeroed and fills in its fields; the Bmp functions then write palette and pixels
 * in place, asking the callback for pixels from the top row down while RowAt turns the rows over
 * for storage. Header and RowAt each work out the stride and the start of the rows, so a change of
 * layout has to go into both.
 */
#include "support/BmpFiles.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lumark::testing {

namespace {

// A width of 5 at 24 bits is 120 bits, rounded up to 16 bytes: 15 of pixels and 1 of padding. Rows
// start after 54 header bytes and 4 bytes a palette entry, so at 1078 for 256 entries.
std::vector<uint8_t> Header(int32_t W, int32_t H, uint16_t bits, uint32_t paletteEntries) {
  const uint32_t stride = (static_cast<uint32_t>(W) * bits + 31) / 32 * 4;
  const uint32_t rowsAt = 54 + 4 * paletteEntries;
  const uint32_t size = rowsAt + stride * static_cast<uint32_t>(H);
  std::vector<uint8_t> file(size, 0);
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file, 2, size);
  PutU32(file, 10, rowsAt);
  PutU32(file, 14, 40);
  PutU32(file, 18, static_cast<uint32_t>(W));
  PutU32(file, 22, static_cast<uint32_t>(H));
  file[26] = 1;  // planes
  // The bit count is a 16-bit field; the upper two bytes written here fall in the compression
  // field, which must be 0 anyway.
  PutU32(file, 28, bits);
  PutU32(file, 34, stride * static_cast<uint32_t>(H));
  PutU32(file, 46, paletteEntries);
  return file;
}

// With H = 3, the top row y = 0 is stored last, two strides after the start of the rows.
std::size_t RowAt(int32_t W, int32_t H, uint16_t bits, uint32_t paletteEntries, int32_t y) {
  const std::size_t stride = (static_cast<std::size_t>(W) * bits + 31) / 32 * 4;
  return 54 + 4 * paletteEntries + stride * static_cast<std::size_t>(H - 1 - y);
}

// N must equal the entry count given to Header, or the colours run into the rows. The fourth byte
// of an entry keeps its 0.
template <std::size_t N>
void PutPalette(std::vector<uint8_t>& file, const std::array<Bgr, N>& palette) {
  for (std::size_t i = 0; i < N; ++i) {
    file[54 + 4 * i] = palette[i].b;
    file[55 + 4 * i] = palette[i].g;
    file[56 + 4 * i] = palette[i].r;
  }
}

}  // namespace

// Stores the low byte first whatever the host's byte order; at() throws when the field reaches
// past the end.
void PutU32(std::vector<uint8_t>& file, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    file.at(at + static_cast<std::size_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t U32(const std::vector<uint8_t>& file, std::size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | file.at(at + static_cast<std::size_t>(i));
  return value;
}

std::vector<uint8_t> Bmp24(int32_t W, int32_t H, const std::function<Bgr(int32_t, int32_t)>& pixel) {
  std::vector<uint8_t> file = Header(W, H, 24, 0);
  for (int32_t y = 0; y < H; ++y) {
    std::size_t at = RowAt(W, H, 24, 0, y);
    for (int32_t x = 0; x < W; ++x, at += 3) {
      const Bgr c = pixel(x, y);
      file[at] = c.b;
      file[at + 1] = c.g;
      file[at + 2] = c.r;
    }
  }
  return file;
}

std::vector<uint8_t> Bmp8(int32_t W, int32_t H, const std::array<Bgr, 256>& palette,
                          const std::function<uint8_t(int32_t, int32_t)>& index) {
  std::vector<uint8_t> file = Header(W, H, 8, 256);
  PutPalette(file, palette);
  for (int32_t y = 0; y < H; ++y) {
    const std::size_t at = RowAt(W, H, 8, 256, y);
    for (int32_t x = 0; x < W; ++x)
      file[at + static_cast<std::size_t>(x)] = index(x, y);
  }
  return file;
}

std::vector<uint8_t> Bmp1(int32_t W, int32_t H, const std::array<Bgr, 2>& palette,
                          const std::function<bool(int32_t, int32_t)>& bit) {
  std::vector<uint8_t> file = Header(W, H, 1, 2);
  PutPalette(file, palette);
  for (int32_t y = 0; y < H; ++y) {
    const std::size_t at = RowAt(W, H, 1, 2, y);
    for (int32_t x = 0; x < W; ++x) {
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Clear bits need no
      // write, as the file starts zeroed.
      if (bit(x, y)) file[at + static_cast<std::size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return file;
}

std::vector<uint8_t> GreyBmp24(int32_t W, int32_t H, uint8_t grey) {
  return Bmp24(W, H, [grey](int32_t, int32_t) { return Bgr{grey, grey, grey}; });
}

std::vector<uint8_t> ShadedPortrait(int32_t W, int32_t H) {
  return Bmp24(W, H, [](int32_t x, int32_t y) {
    if (y >= 6 && y <= 9) return Bgr{0, 0, 0};
    // Stays within 60 to 249, so black appears only in the band.
    const auto grey = static_cast<uint8_t>(60 + (x * 7 + y * 5) % 190);
    return Bgr{grey, grey, grey};
  });
}

void WriteFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace lumark::testing
