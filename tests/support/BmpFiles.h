#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace lumark::testing {

struct Bgr {
  uint8_t b = 0, g = 0, r = 0;
};

// Bitmap files as a picture program writes them: "BM", the right file size, the 40-byte header, no
// compression, rows bottom-up on 4-byte boundaries (the last row padded too). `pixel(x, y)` has y = 0
// at the top of the picture.
std::vector<uint8_t> Bmp24(int32_t W, int32_t H, const std::function<Bgr(int32_t x, int32_t y)>& pixel);
std::vector<uint8_t> Bmp8(int32_t W, int32_t H, const std::array<Bgr, 256>& palette,
                          const std::function<uint8_t(int32_t x, int32_t y)>& index);
std::vector<uint8_t> Bmp1(int32_t W, int32_t H, const std::array<Bgr, 2>& palette,
                          const std::function<bool(int32_t x, int32_t y)>& bit);

// A 24-bit picture of one grey.
std::vector<uint8_t> GreyBmp24(int32_t W, int32_t H, uint8_t grey);
// A portrait-like picture of the job tests: a shaded field with a black band across rows 6 to 9,
// which holds no work.
std::vector<uint8_t> ShadedPortrait(int32_t W, int32_t H);

// Header fields the tests change.
void PutU32(std::vector<uint8_t>& file, std::size_t at, uint32_t value);
uint32_t U32(const std::vector<uint8_t>& file, std::size_t at);

void WriteFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::filesystem::path& file);

}  // namespace lumark::testing
