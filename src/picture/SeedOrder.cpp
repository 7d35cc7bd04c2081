#include "picture/SeedOrder.h"

#include <algorithm>

#include "picture/Halftone.h"

namespace lumark {

namespace {

constexpr int32_t kCentre = 31;

// 1 for the tones whose dots are kept, 0 for tones 0 and 255: a dot of those is written to the
// spare entry, which the next one of them overwrites, so the scatter needs no branch.
constexpr std::array<uint32_t, 256> kKept = [] {
  std::array<uint32_t, 256> kept{};
  for (std::size_t t = 1; t <= 254; ++t)
    kept[t] = 1;
  return kept;
}();

}  // namespace

template <typename Tile>
SeedOrder<Tile>::SeedOrder(std::span<const uint8_t> map, int32_t W, int32_t H)
    : W_(W),
      H_(H),
      tilesAcross_(static_cast<uint32_t>((static_cast<std::size_t>(W) + kTile - 1) / kTile)),
      tileOffset_(std::size_t{tilesAcross_} * ((static_cast<std::size_t>(H) + kTile - 1) / kTile)),
      groupEnd_(kPlaces * kTones),
      // Room for every dot and the spare entry; the pages of the room left over are never touched.
      tiles_(static_cast<std::size_t>(W) * static_cast<std::size_t>(H) + 1) {
  const SpiralTables& spiral = Spiral();
  const auto width = static_cast<uint32_t>(W);
  for (std::size_t k = 0; k < kPlaces; ++k) {
    const auto cx = static_cast<uint32_t>(spiral.SpiralX[k] + kCentre);
    const auto cy = static_cast<uint32_t>(spiral.SpiralY[k] + kCentre);
    placeOfCell_[cx + kTile * cy] = static_cast<uint16_t>(k);
    // Wraps for a place below the last row of a very wide, low map: no dot stands there.
    placeOffset_[k] = cx + cy * width;
  }
  for (std::size_t tile = 0; tile < tileOffset_.size(); ++tile) {
    const auto tx = static_cast<uint32_t>(tile % tilesAcross_);
    const auto ty = static_cast<uint32_t>(tile / tilesAcross_);
    tileOffset_[tile] = tx * uint32_t{kTile} + ty * uint32_t{kTile} * width;
  }
  CountTones(map);
  Sort(map);
}

template <typename Tile>
void SeedOrder<Tile>::CountTones(std::span<const uint8_t> map) {
  // Four counts side by side, so that a run of one tone does not wait on its own count.
  std::array<std::array<std::size_t, kTones>, 4> counts{};
  const std::size_t dots = static_cast<std::size_t>(W_) * static_cast<std::size_t>(H_);
  std::size_t i = 0;
  for (; i + 4 <= dots; i += 4)
    for (std::size_t j = 0; j < 4; ++j)
      ++counts[j][map[i + j]];
  for (; i < dots; ++i)
    ++counts[0][map[i]];
  std::size_t position = 0;
  for (std::size_t t = 0; t < kTones; ++t) {
    const std::size_t dotsOfTone = counts[0][t] + counts[1][t] + counts[2][t] + counts[3][t];
    keptStart_[t] = static_cast<uint32_t>(position - (t == 0 ? 0 : runEnd_[0]));
    position += dotsOfTone;
    runEnd_[t] = position;
  }
  toneZeroDots_ = runEnd_[0];
}

template <typename Tile>
void SeedOrder<Tile>::Sort(std::span<const uint8_t> map) {
  // The places of each row of a tile by rising place, so that those of a stretch of places stand
  // together.
  struct Cell {
    uint16_t place;
    uint16_t x;
  };
  std::array<std::array<Cell, kTile>, kTile> rowCells{};
  for (std::size_t cy = 0; cy < kTile; ++cy) {
    for (std::size_t cx = 0; cx < kTile; ++cx)
      rowCells[cy][cx] = {placeOfCell_[cx + kTile * cy], static_cast<uint16_t>(cx)};
    std::sort(rowCells[cy].begin(), rowCells[cy].end(), [](Cell a, Cell b) { return a.place < b.place; });
  }

  const std::size_t tiles = tileOffset_.size();
  // The tones of a stretch of places in place order, tile by tile: read in this order, the dots
  // come as the list has them.
  std::vector<uint8_t> stretch(kStretchPlaces * tiles);
  Tile* kept = tiles_.data();
  std::array<uint32_t, kTones> next{};
  const auto spare = static_cast<uint32_t>(tiles_.size() - 1);
  for (std::size_t t = 1; t <= 254; ++t)
    next[t] = keptStart_[t];
  next[0] = next[255] = spare;

  for (std::size_t first = 0; first < kPlaces; first += kStretchPlaces) {
    // A cell beyond the map's edge reads as tone 0, whose dots are not kept.
    std::fill_n(stretch.data(), stretch.size(), uint8_t{0});
    const auto width = static_cast<std::size_t>(W_);
    for (std::size_t y = 0; y < static_cast<std::size_t>(H_); ++y) {
      const uint8_t* row = map.data() + y * width;
      const std::array<Cell, kTile>& cells = rowCells[y % kTile];
      const std::size_t tileRow = y / kTile * tilesAcross_;
      const auto from = std::lower_bound(cells.begin(), cells.end(), first,
                                         [](Cell c, std::size_t place) { return c.place < place; });
      for (auto cell = from; cell != cells.end() && cell->place < first + kStretchPlaces; ++cell) {
        if (cell->x >= width) continue;
        uint8_t* to = stretch.data() + (cell->place - first) * tiles + tileRow;
        const uint8_t* tone = row + cell->x;
        const std::size_t across = (width - cell->x + kTile - 1) / kTile;
        for (std::size_t tx = 0; tx < across; ++tx)
          to[tx] = tone[tx * kTile];
      }
    }
    for (std::size_t place = first; place < first + kStretchPlaces; ++place) {
      const uint8_t* tones = stretch.data() + (place - first) * tiles;
      for (std::size_t tile = 0; tile < tiles; ++tile) {
        const uint8_t t = tones[tile];
        kept[next[t]] = static_cast<Tile>(tile);
        next[t] += kKept[t];
      }
      std::copy(next.begin(), next.end(), groupEnd_.data() + place * kTones);
    }
  }
}

template <typename Tile>
void SeedOrder<Tile>::Fill(std::size_t first, std::span<uint32_t> at) const {
  if (at.empty()) return;
  std::size_t kept = first - toneZeroDots_;
  // The tone of the first position, then its group: the first place whose group ends behind it.
  std::size_t tone = 1;
  while (runEnd_[tone] <= first)
    ++tone;
  const auto groupOf = [this](std::size_t t, std::size_t entry) {
    std::size_t low = 0, high = kPlaces - 1;
    while (low < high) {
      const std::size_t middle = (low + high) / 2;
      if (GroupEnd(middle, t) > entry)
        high = middle;
      else
        low = middle + 1;
    }
    return low;
  };
  std::size_t place = groupOf(tone, kept);
  std::size_t filled = 0;
  for (;;) {
    const std::size_t end = std::min<std::size_t>(GroupEnd(place, tone), kept + (at.size() - filled));
    const uint32_t origin = placeOffset_[place];
    for (; kept < end; ++kept, ++filled)
      at[filled] = origin + tileOffset_[tiles_[kept]];
    if (filled == at.size()) return;
    if (++place == kPlaces) {
      do
        ++tone;
      while (runEnd_[tone] == runEnd_[tone - 1]);
      place = groupOf(tone, kept);
    }
  }
}

template class SeedOrder<uint16_t>;
template class SeedOrder<uint32_t>;

}  // namespace lumark
