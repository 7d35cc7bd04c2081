#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace lumark {

// The cells of a 64 x 64 square around a dot, nearest first: every offset pair (dx, dy) with
// -31 <= dx, dy <= 32 once, in entries 0 ... 4095. Entry 4096 is (0, 0) again and is never written.
struct SpiralTables {
  static constexpr int kCells = 4096;
  std::array<int32_t, kCells + 1> SpiralX{};
  std::array<int32_t, kCells + 1> SpiralY{};
};

// The tables are the same for every picture; they are built once, on first use.
const SpiralTables& Spiral();

// Collects one dot around the seed (X, Y) of the W x H tone map: takes tone from the nearest dots that
// hold a part of one (1 ... 254) until 255 is gathered, and puts a full dot (255) at the weighted
// centre of what it took. A seed on an odd square (X + Y odd) walks the spiral mirrored across its
// diagonal. Nothing happens for a seed outside the map or whose tone is 0 or 255.
void Bit_COMP(std::span<uint8_t> map, int32_t W, int32_t H, int32_t X, int32_t Y, uint8_t Cmax);

// Told the number of seeds done so far whenever the seed list reaches a position that is a multiple
// of 4096, and once more at the end with every dot of the map counted.
using HalftoneProgress = std::function<void(int64_t seedsDone)>;

// The dot-collecting halftone: turns the W x H grey tones of `map` (0 black ... 255 white, dot (x, y)
// at x + y * W) into strike dots in place: 255 strike, 0 nothing, and rarely 1 ... 254, a residue that
// no dot took up. Pass 1 gathers the brightness of the darker half into sparse full dots; pass 2,
// on the inverted map, gathers the darkness of the lighter half into sparse gaps.
void Halftone(std::span<uint8_t> map, int32_t W, int32_t H, const HalftoneProgress& progress = {});

}  // namespace lumark
