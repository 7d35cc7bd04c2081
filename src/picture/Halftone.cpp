#include "picture/Halftone.h"

#include "picture/SeedOrder.h"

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

  // The part of a tone a cell holds: its tone when 1 ... 254, else 0. Worked out without a branch,
  // which would be mispredicted at every other neighbour, and without a table, whose look-up would
  // lengthen the wait on every neighbour by a load.
  static uint32_t PartOf(uint32_t v) { return v & (0u - static_cast<uint32_t>(v - 1u < 254u)); }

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
      const uint32_t v0 = *c0, v1 = *c1, v2 = *c2, v3 = *c3;
      const uint32_t u0 = PartOf(v0), u1 = PartOf(v1), u2 = PartOf(v2), u3 = PartOf(v3);
      const int32_t reached = collected + static_cast<int32_t>(u0 + u1 + u2 + u3);
      if (reached >= kFull) return CompleteInside(X, Y, seed, s, collected, weighed);
      *c0 = static_cast<uint8_t>(v0 - u0);  // a part taken leaves 0
      *c1 = static_cast<uint8_t>(v1 - u1);
      *c2 = static_cast<uint8_t>(v2 - u2);
      *c3 = static_cast<uint8_t>(v3 - u3);
      collected = reached;
      weighed += static_cast<int32_t>(
          static_cast<uint32_t>(s[0].weight) * u0 + static_cast<uint32_t>(s[1].weight) * u1 +
          static_cast<uint32_t>(s[2].weight) * u2 + static_cast<uint32_t>(s[3].weight) * u3);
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
      const int32_t part = std::min(static_cast<int32_t>(PartOf(cell)), room);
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

// Seeds the dots of a stretch of the seed order, one after another, a stretch of 4096 list
// positions at a time. The progress is told at every list position that is a multiple of 4096, with
// the number of seeds done up to and with it.
template <typename Tile>
class SeedWalk {
 public:
  SeedWalk(const SeedOrder<Tile>& order, Collector& collector, const HalftoneProgress& progress)
      : order_(order), collector_(collector), progress_(progress) {}

  // From `first` up to `end`, each dot seeded.
  void Forward(std::size_t first, std::size_t end) { Ahead(first, end, true); }
  // From `first` up to `end` where no seed can collect anything: only the progress goes on.
  void ForwardIdle(std::size_t first, std::size_t end) { Ahead(first, end, false); }

  // From `end` back down to `first`.
  void Backward(std::size_t first, std::size_t end) {
    for (std::size_t position = end; position > first;) {
      // Down to the next multiple of 4096, whose progress is told after it.
      const std::size_t stop = std::max(first, (position - 1) / kProgressEvery * kProgressEvery);
      const std::span<const uint32_t> seeds = Take(stop, position);
      for (std::size_t i = seeds.size(); i-- > 0;) {
        if (i >= kAhead) collector_.FetchSeedCell(seeds[i - kAhead]);
        collector_.CollectAt(seeds[i], kFull);
      }
      seeds_ += static_cast<int64_t>(position - stop);
      Tell(stop, seeds_);
      position = stop;
    }
  }

 private:
  static constexpr std::size_t kAhead = 16;  // seeds between fetching a seed's cell and using it
  static constexpr std::size_t kProgressEvery = 4096;

  void Tell(std::size_t position, int64_t done) const {
    if (position % kProgressEvery == 0 && progress_) progress_(done);
  }

  // The map indices of the list positions from `first` up to `end`, at most 4096 of them.
  std::span<const uint32_t> Take(std::size_t first, std::size_t end) {
    const std::span<uint32_t> seeds(stretch_.data(), end - first);
    order_.Fill(first, seeds);
    return seeds;
  }

  void Ahead(std::size_t first, std::size_t end, bool seeding) {
    for (std::size_t position = first; position < end;) {
      // Up to the next multiple of 4096; the progress of a multiple is told after its own seed.
      const std::size_t stop = std::min(end, (position / kProgressEvery + 1) * kProgressEvery);
      const std::span<const uint32_t> seeds = seeding ? Take(position, stop) : std::span<const uint32_t>();
      for (std::size_t i = 0; i < seeds.size(); ++i) {
        if (i + kAhead < seeds.size()) collector_.FetchSeedCell(seeds[i + kAhead]);
        collector_.CollectAt(seeds[i], kFull);
        if (i == 0) Tell(position, seeds_ + 1);
      }
      if (!seeding) Tell(position, seeds_ + 1);
      seeds_ += static_cast<int64_t>(stop - position);
      position = stop;
    }
  }

  const SeedOrder<Tile>& order_;
  Collector& collector_;
  const HalftoneProgress& progress_;
  std::array<uint32_t, kProgressEvery> stretch_{};
  int64_t seeds_ = 0;
};

// Both passes over the map in the seed order.
template <typename Tile>
void SeedBothPasses(std::span<uint8_t> map, int32_t W, int32_t H, const HalftoneProgress& progress) {
  const std::size_t dots = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  const SeedOrder<Tile> order(map, W, H);
  Collector collector(map, W, H);
  SeedWalk<Tile> walk(order, collector, progress);
  // Pass 1: the dots of tones 1 ... 127, highest tone first and within a tone the last listed first.
  walk.Backward(order.RunEnd(0), order.RunEnd(127));
  Invert(map, dots);
  // Pass 2: the dots of tones 128 ... 255 in list order; those of 255 are 0 now and do nothing.
  walk.Forward(order.RunEnd(127), order.RunEnd(254));
  walk.ForwardIdle(order.RunEnd(254), dots);
  Invert(map, dots);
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
  // A readable picture file of the largest length holds well under 2^32 dots.
  if (dots > std::numeric_limits<uint32_t>::max()) throw std::length_error("dot map too large");
  if (dots > 0) {
    const std::size_t tiles =
        static_cast<std::size_t>((W + kTile - 1) / kTile) * static_cast<std::size_t>((H + kTile - 1) / kTile);
    if (tiles <= std::size_t{1} << 16)
      SeedBothPasses<uint16_t>(map, W, H, progress);
    else
      SeedBothPasses<uint32_t>(map, W, H, progress);
  }
  if (progress) progress(static_cast<int64_t>(dots));
}

}  // namespace lumark
