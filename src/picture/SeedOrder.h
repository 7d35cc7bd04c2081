#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/LargeArray.h"

namespace lumark {

// The order in which the halftone seeds its dots: every dot of the map by rising tone; within a tone
// by its place k in its 64 x 64 tile (the tile's middle first, outward), then by tile row, then by
// tile column. A list position counts from the first dot of tone 0.
//
// The list is not stored as it reads. The dots of tones 0 and 255 are only counted, since no seed of
// either tone ever collects anything. The others are kept in groups of one tone and one place k, in
// list order, each dot by the number of its tile alone: two bytes a dot while the map has at most
// 65536 tiles (`Tile` = uint16_t), four beyond (uint32_t). Where a group ends stands in a table of
// 4096 places by 256 tones.
template <typename Tile>
class SeedOrder {
 public:
  // Throws std::bad_alloc when the memory cannot be had.
  SeedOrder(std::span<const uint8_t> map, int32_t W, int32_t H);

  // The list position just behind the run of tone t.
  std::size_t RunEnd(int tone) const { return runEnd_[static_cast<std::size_t>(tone)]; }

  // The map indices (x + y * W) of the dots at the list positions from `first` on, one for each entry
  // of `at`; every one of them of a tone from 1 to 254.
  void Fill(std::size_t first, std::span<uint32_t> at) const;

 private:
  static constexpr std::size_t kPlaces = 4096;
  static constexpr std::size_t kTones = 256;
  static constexpr std::size_t kTile = 64;
  // The places sorted at a time: the tones of so many places of every tile stand in memory at once.
  static constexpr std::size_t kStretchPlaces = 256;

  std::size_t GroupEnd(std::size_t place, std::size_t tone) const { return groupEnd_[place * kTones + tone]; }
  void CountTones(std::span<const uint8_t> map);
  void Sort(std::span<const uint8_t> map);

  int32_t W_;
  int32_t H_;
  uint32_t tilesAcross_;
  std::array<uint32_t, kPlaces> placeOffset_{};  // x + y * W of place k in the tile at (0, 0)
  std::array<uint16_t, 64 * 64> placeOfCell_{};  // k of the cell (x, y) of a tile, at x + 64 * y
  LargeArray<uint32_t> tileOffset_;              // x + y * W of each tile's first cell
  // Where the group of each place and tone ends, counted in kept entries, which leave out the dots of
  // tones 0 and 255.
  LargeArray<uint32_t> groupEnd_;
  std::array<uint32_t, kTones> keptStart_{};  // where each tone's kept entries begin
  LargeArray<Tile> tiles_;                    // the kept dots in list order, and one spare entry behind them
  std::array<std::size_t, kTones> runEnd_{};
  std::size_t toneZeroDots_ = 0;  // the list positions before the first kept entry
};

extern template class SeedOrder<uint16_t>;
extern template class SeedOrder<uint32_t>;

}  // namespace lumark
