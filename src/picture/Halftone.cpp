#include "picture/Halftone.h"

#include "core/LargeArray.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace lumark {

namespace {

constexpr int kTile = 64;
constexpr int kCentre = 31;  // the square reaches 31 cells before its seed and 32 behind it
constexpr uint8_t kFull = 255;

SpiralTables BuildSpiral() {
  SpiralTables t;
  std::array<bool, kTile * kTile> visited{};
  int n = 0;
  // Both steps are added up, not multiplied, so the rounding of the walk is that of the sums.
  for (double r = 0; r <= 80; r += 0.1) {
    for (double a = 0; a <= 6.28; a += 0.01) {
      const int gx = static_cast<int>(std::floor(std::sin(a) * r)) + kCentre;
      const int gy = static_cast<int>(std::floor(std::cos(a) * r)) + kCentre;
      if (gx < 0 || gx >= kTile || gy < 0 || gy >= kTile) continue;
      bool& seen = visited[static_cast<std::size_t>(gy * kTile + gx)];
      if (seen) continue;
      seen = true;
      t.SpiralX[static_cast<std::size_t>(n)] = gx - kCentre;
      t.SpiralY[static_cast<std::size_t>(n)] = gy - kCentre;
      ++n;
    }
    if (n == SpiralTables::kCells) break;  // every cell is listed: larger circles add nothing
  }
  return t;
}

bool IsPartTone(unsigned u) {
  return u - 1u < 254u;  // 1 ... 254
}

// One dot collection around a seed, over the map of one halftone run. Seeds whose whole square lies
// inside the map walk precomputed index steps; the others check every neighbour against the edges.
// One step of the spiral walk of a seed whose square lies inside the map: where the neighbour is
// in the map, and its offset from the seed.
struct Step {
  int32_t offset;  // dx + dy * W
  // dx + dy * 2^16: weighing it by a part u adds dx * u and dy * u at once. A dot gathers at most
  // 255, so the sum of dx * u stays within +-8160 and both halves can be read back apart.
  int32_t weight;
};

constexpr int32_t kWeightShift = 16;

int32_t PackedWeight(int32_t dx, int32_t dy) {
  return dx + dy * (1 << kWeightShift);
}

// The two sums packed by the weights of the steps.
int32_t SumOfDx(int32_t packed) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(packed) & 0xFFFFu));
}
int32_t SumOfDy(int32_t packed) {
  return (packed - SumOfDx(packed)) / (1 << kWeightShift);
}

// The part of a tone a cell holds: its tone when 1 ... 254, else 0. A table instead of a test, since
// a branch here would be mispredicted at every other neighbour.
constexpr std::array<uint8_t, 256> kPartOf = [] {
  std::array<uint8_t, 256> part{};
  for (int v = 1; v <= 254; ++v)
    part[static_cast<std::size_t>(v)] = static_cast<uint8_t>(v);
  return part;
}();

// One dot collection around a seed, over the map of one halftone run. Seeds whose whole square lies
// inside the map walk precomputed steps; the others check every neighbour against the edges.
class Collector {
 public:
  Collector(std::span<uint8_t> map, int32_t W, int32_t H)
      : map_(map.data()), width_(W), height_(H), spiral_(Spiral()) {
    // Offsets within a square fit 32 bits for any map narrower than 2^31 / 33 dots; a wider map
    // walks every seed with the edge checks.
    stepsFit_ = int64_t{W} * (kTile - kCentre) < INT32_MAX;
    if (!stepsFit_) return;
    for (std::size_t k = 0; k <= SpiralTables::kCells; ++k) {
      const int32_t dx = spiral_.SpiralX[k];
      const int32_t dy = spiral_.SpiralY[k];
      even_[k] = {dx + dy * W, PackedWeight(dx, dy)};
      odd_[k] = {dy + dx * W, PackedWeight(dy, dx)};
    }
  }

  void Collect(int32_t X, int32_t Y, uint8_t Cmax) {
    if (X < 0 || X >= width_ || Y < 0 || Y >= height_) return;
    const std::size_t at = Index(X, Y);
    if (!IsPartTone(map_[at])) return;
    CollectLive(X, Y, at, Cmax);
  }

  // A seed given by its index; most seeds have been taken by earlier dots and cost one look.
  void CollectAt(uint32_t at, uint8_t Cmax) {
    if (!IsPartTone(map_[at])) return;
    const auto Y = static_cast<int32_t>(at / static_cast<uint32_t>(width_));
    const auto X = static_cast<int32_t>(at - static_cast<uint32_t>(Y) * static_cast<uint32_t>(width_));
    CollectLive(X, Y, at, Cmax);
  }

  // Seeds follow one another across the whole map (one tile to the next), so the seed's cell is
  // fetched ahead of time.
  void FetchSeedCell(uint32_t at) const { __builtin_prefetch(map_ + at, 1); }

 private:
  void CollectLive(int32_t X, int32_t Y, std::size_t at, uint8_t Cmax) {
    // A seed on an odd square walks the spiral mirrored across its diagonal.
    const bool odd = ((static_cast<uint32_t>(X) + static_cast<uint32_t>(Y)) & 1u) != 0;
    // The walk without edge checks gathers exactly 255, as every halftone seed does.
    const bool inside = Cmax == kFull && stepsFit_ && X >= kCentre && Y >= kCentre &&
                        X < width_ - (kTile - kCentre - 1) && Y < height_ - (kTile - kCentre - 1);
    if (inside) {
      CollectInside(X, Y, map_ + at, odd ? odd_.data() : even_.data());
    } else {
      const int32_t* dx = odd ? spiral_.SpiralY.data() : spiral_.SpiralX.data();
      const int32_t* dy = odd ? spiral_.SpiralX.data() : spiral_.SpiralY.data();
      CollectNearEdge(X, Y, dx, dy, Cmax);
    }
  }

  std::size_t Index(int64_t x, int64_t y) const { return static_cast<std::size_t>(x + y * width_); }

  // sum / 255 rounded to the nearest integer. A whole number divided by 255 (odd) never ends in one
  // half, so rounding half up in integers gives exactly what rounding the floating-point quotient
  // with halves to even gives. The sums are never negative: they weigh coordinates inside the map.
  static int64_t NearestOfFraction(int64_t sum) { return (2 * sum + kFull) / (2 * kFull); }

  static int32_t PartOf(int32_t v) { return kPartOf[static_cast<std::size_t>(v)]; }

  // The walk of a seed whose square lies inside the map, four neighbours at a time and without a
  // branch per neighbour: a cell without a part of a tone gives 0 and keeps its value. The four that
  // bring the gathered tone to 255 are shared out exactly by CompleteInside. The sums of dx * u and
  // dy * u are kept relative to the seed and packed into one number.
  void CollectInside(int32_t X, int32_t Y, uint8_t* seed, const Step* step) {
    int32_t collected = 0;
    int32_t weighed = 0;
    for (int k = 0; k + 4 <= SpiralTables::kCells; k += 4) {
      const Step* s = step + k;
      uint8_t* const c0 = seed + s[0].offset;
      uint8_t* const c1 = seed + s[1].offset;
      uint8_t* const c2 = seed + s[2].offset;
      uint8_t* const c3 = seed + s[3].offset;
      const int32_t u0 = PartOf(*c0), u1 = PartOf(*c1), u2 = PartOf(*c2), u3 = PartOf(*c3);
      const int32_t reached = collected + u0 + u1 + u2 + u3;
      if (reached >= kFull) return CompleteInside(X, Y, seed, s, collected, weighed);
      *c0 = static_cast<uint8_t>(*c0 - u0);  // a part taken leaves 0
      *c1 = static_cast<uint8_t>(*c1 - u1);
      *c2 = static_cast<uint8_t>(*c2 - u2);
      *c3 = static_cast<uint8_t>(*c3 - u3);
      collected = reached;
      weighed += s[0].weight * u0 + s[1].weight * u1 + s[2].weight * u2 + s[3].weight * u3;
    }
    // The last entry of the spiral is the seed itself again, taken at the start: it adds nothing.
  }

  // The four neighbours in which the dot is completed: each gives the smaller of its part and the
  // room left up to 255, that is all of it before the neighbour that reaches 255, what completes the
  // dot at that neighbour (the rest stays in the cell), and nothing after it.
  void CompleteInside(int32_t X, int32_t Y, uint8_t* seed, const Step* s, int32_t collected,
                      int32_t weighed) {
    int32_t room = kFull - collected;
    for (int j = 0; j < 4; ++j) {
      uint8_t& cell = seed[s[j].offset];
      const int32_t part = std::min(PartOf(cell), room);
      room -= part;
      cell = static_cast<uint8_t>(cell - part);
      weighed += s[j].weight * part;
    }
    PlaceDot(X, Y, weighed);
  }

  // The full dot at the weighted centre of the 255 taken around (X, Y).
  void PlaceDot(int32_t X, int32_t Y, int32_t weighed) {
    const int64_t sumX = int64_t{X} * kFull + SumOfDx(weighed);
    const int64_t sumY = int64_t{Y} * kFull + SumOfDy(weighed);
    map_[Index(NearestOfFraction(sumX), NearestOfFraction(sumY))] = kFull;
  }

  void CollectNearEdge(int32_t X, int32_t Y, const int32_t* dx, const int32_t* dy, uint8_t Cmax) {
    int32_t collected = 0;
    int64_t sumX = 0;
    int64_t sumY = 0;
    for (int k = 0; k <= SpiralTables::kCells; ++k) {
      const int64_t nx = int64_t{X} + dx[k];
      const int64_t ny = int64_t{Y} + dy[k];
      if (nx < 0 || nx >= width_ || ny < 0 || ny >= height_) continue;
      uint8_t& cell = map_[Index(nx, ny)];
      int32_t u = cell;
      if (!IsPartTone(static_cast<unsigned>(u))) continue;
      cell = 0;
      collected += u;
      if (collected > kFull) {
        cell = static_cast<uint8_t>(collected - kFull);  // the part not needed stays
        u = Cmax + u - collected;
        collected = kFull;
      }
      sumX += nx * u;
      sumY += ny * u;
      if (collected == kFull) {
        map_[Index(NearestOfFraction(sumX), NearestOfFraction(sumY))] = kFull;
        return;
      }
    }
  }

  uint8_t* map_;
  int32_t width_;
  int32_t height_;
  const SpiralTables& spiral_;
  bool stepsFit_ = false;
  std::array<Step, SpiralTables::kCells + 1> even_{};
  std::array<Step, SpiralTables::kCells + 1> odd_{};
};

// The dots of the map by rising tone; within a tone by their place in the 64 x 64 tile (from the
// tile's middle outward), then by tile row, then by tile column. `runEnd[t]` is the position just
// behind the run of tone t.
struct SortedDots {
  explicit SortedDots(std::size_t dots) : index(dots) {}
  LargeArray<uint32_t> index;  // x + y * W
  std::array<std::size_t, 256> runEnd{};
};

// Calls visit(at) for every dot in the order of the tiles: by the place k in the 64 x 64 tile (from
// the tile's middle outward), then by tile row, then by tile column.
template <typename Visit>
void InTileOrder(int32_t W, int32_t H, Visit&& visit) {
  const SpiralTables& spiral = Spiral();
  for (std::size_t k = 0; k < SpiralTables::kCells; ++k) {
    const int64_t ox = spiral.SpiralX[k] + kCentre;
    const int64_t oy = spiral.SpiralY[k] + kCentre;
    for (int64_t y = oy; y < H; y += kTile) {
      const auto row = static_cast<uint32_t>(y * W);
      for (int64_t x = ox; x < W; x += kTile)
        visit(row + static_cast<uint32_t>(x));
    }
  }
}

// A counting sort by tone of the dots in tile order.
SortedDots SortByTone(std::span<const uint8_t> map, int32_t W, int32_t H) {
  const std::size_t dots = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  // A readable picture file of the largest length holds well under 2^32 dots.
  if (dots > std::numeric_limits<uint32_t>::max()) throw std::length_error("dot map too large");
  std::array<std::size_t, 256> count{};
  for (std::size_t i = 0; i < dots; ++i)
    ++count[map[i]];
  SortedDots sorted(dots);
  std::array<std::size_t, 256> next{};
  for (std::size_t t = 1; t < 256; ++t)
    next[t] = next[t - 1] + count[t - 1];
  uint32_t* index = sorted.index.data();
  InTileOrder(W, H, [&](uint32_t at) { index[next[map[at]]++] = at; });
  sorted.runEnd = next;
  return sorted;
}

// Seeds the dots of a stretch of the sorted list, one after another. The progress is told at every
// list position that is a multiple of 4096, with the number of seeds done up to and with it.
struct SeedWalk {
  static constexpr std::size_t kAhead = 16;  // seeds between fetching a seed's cell and using it
  static constexpr std::size_t kProgressEvery = 4096;

  const LargeArray<uint32_t>& index;
  Collector& collector;
  const HalftoneProgress& progress;
  int64_t seeds = 0;

  void Tell(std::size_t position, int64_t done) const {
    if (position % kProgressEvery == 0 && progress) progress(done);
  }

  void Forward(std::size_t first, std::size_t end) {
    const uint32_t* list = index.data();
    for (std::size_t position = first; position < end;) {
      // Up to the next multiple of 4096, then the progress of that position.
      const std::size_t stop = std::min(end, (position / kProgressEvery + 1) * kProgressEvery);
      if (position % kProgressEvery == 0) {
        collector.CollectAt(list[position], kFull);
        Tell(position, ++seeds);
        ++position;
      }
      const std::size_t from = position;
      for (; position < stop; ++position) {
        if (position + kAhead < end) collector.FetchSeedCell(list[position + kAhead]);
        collector.CollectAt(list[position], kFull);
      }
      seeds += static_cast<int64_t>(stop - from);
    }
  }

  void Backward(std::size_t first, std::size_t end) {
    const uint32_t* list = index.data();
    for (std::size_t position = end; position > first;) {
      // Down to the next multiple of 4096, whose progress is told after it.
      const std::size_t stop = std::max(first, (position - 1) / kProgressEvery * kProgressEvery);
      for (std::size_t p = position; p-- > stop;) {
        if (p >= first + kAhead) collector.FetchSeedCell(list[p - kAhead]);
        collector.CollectAt(list[p], kFull);
      }
      seeds += static_cast<int64_t>(position - stop);
      Tell(stop, seeds);
      position = stop;
    }
  }
};

// Every tone v becomes 255 - v, which for a byte is v with all bits flipped: eight at a time.
void Invert(std::span<uint8_t> map, std::size_t dots) {
  std::size_t i = 0;
  for (; i + 8 <= dots; i += 8) {
    uint64_t eight;
    std::memcpy(&eight, map.data() + i, 8);
    eight = ~eight;
    std::memcpy(map.data() + i, &eight, 8);
  }
  for (; i < dots; ++i)
    map[i] = static_cast<uint8_t>(kFull - map[i]);
}

}  // namespace

const SpiralTables& Spiral() {
  static const SpiralTables tables = BuildSpiral();
  return tables;
}

void Bit_COMP(std::span<uint8_t> map, int32_t W, int32_t H, int32_t X, int32_t Y, uint8_t Cmax) {
  if (W <= 0 || H <= 0) return;
  Collector(map, W, H).Collect(X, Y, Cmax);
}

void Halftone(std::span<uint8_t> map, int32_t W, int32_t H, const HalftoneProgress& progress) {
  const std::size_t dots = W > 0 && H > 0 ? static_cast<std::size_t>(W) * static_cast<std::size_t>(H) : 0;
  if (dots > 0) {
    SortedDots sorted = SortByTone(map, W, H);
    Collector collector(map, W, H);
    SeedWalk walk{sorted.index, collector, progress};
    // Pass 1: the dots of tones 1 ... 127, highest tone first and within a tone the last listed first.
    const std::size_t firstOfTone1 = sorted.runEnd[0];
    const std::size_t endOfTone127 = sorted.runEnd[127];
    walk.Backward(firstOfTone1, endOfTone127);
    Invert(map, dots);
    // Pass 2: the dots of tones 128 ... 255 in list order; those of 255 are 0 now and do nothing.
    walk.Forward(endOfTone127, dots);
    Invert(map, dots);
  }
  if (progress) progress(static_cast<int64_t>(dots));
}

}  // namespace lumark
