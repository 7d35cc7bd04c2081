#include "picture/Halftone.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/Rounding.h"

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
class Collector {
 public:
  Collector(std::span<uint8_t> map, int32_t W, int32_t H)
      : map_(map.data()), W_(W), H_(H), spiral_(Spiral()) {
    for (std::size_t k = 0; k <= SpiralTables::kCells; ++k) {
      const int64_t dx = spiral_.SpiralX[k];
      const int64_t dy = spiral_.SpiralY[k];
      stepEven_[k] = static_cast<std::ptrdiff_t>(dx + dy * W);
      stepOdd_[k] = static_cast<std::ptrdiff_t>(dy + dx * W);
    }
  }

  void Collect(int32_t X, int32_t Y, uint8_t Cmax) {
    if (X < 0 || X >= W_ || Y < 0 || Y >= H_) return;
    const std::size_t at = Index(X, Y);
    if (!IsPartTone(map_[at])) return;
    const bool odd = ((static_cast<uint32_t>(X) + static_cast<uint32_t>(Y)) & 1u) != 0;
    const int32_t* dx = odd ? spiral_.SpiralY.data() : spiral_.SpiralX.data();
    const int32_t* dy = odd ? spiral_.SpiralX.data() : spiral_.SpiralY.data();
    const bool inside =
        X >= kCentre && Y >= kCentre && X < W_ - (kTile - kCentre - 1) && Y < H_ - (kTile - kCentre - 1);
    if (inside) {
      CollectInside(X, Y, at, odd ? stepOdd_.data() : stepEven_.data(), dx, dy, Cmax);
    } else {
      CollectNearEdge(X, Y, dx, dy, Cmax);
    }
  }

 private:
  std::size_t Index(int64_t x, int64_t y) const { return static_cast<std::size_t>(x + y * W_); }

  // Takes up to the part of `cell` that completes the dot; true once 255 are gathered.
  bool Take(uint8_t& cell, int64_t nx, int64_t ny, uint8_t Cmax) {
    unsigned u = cell;
    cell = 0;
    collected_ += static_cast<int32_t>(u);
    if (collected_ > kFull) {
      cell = static_cast<uint8_t>(collected_ - kFull);  // the part not needed stays
      u = static_cast<unsigned>(Cmax + static_cast<int32_t>(u) - collected_);
      collected_ = kFull;
    }
    sumX_ += nx * u;
    sumY_ += ny * u;
    if (collected_ != kFull) return false;
    const int64_t cx = RoundToInt32(static_cast<double>(sumX_) / kFull);
    const int64_t cy = RoundToInt32(static_cast<double>(sumY_) / kFull);
    map_[Index(cx, cy)] = kFull;
    return true;
  }

  void Start() {
    collected_ = 0;
    sumX_ = 0;
    sumY_ = 0;
  }

  void CollectInside(int32_t X, int32_t Y, std::size_t at, const std::ptrdiff_t* step, const int32_t* dx,
                     const int32_t* dy, uint8_t Cmax) {
    Start();
    uint8_t* seed = map_ + at;
    for (int k = 0; k <= SpiralTables::kCells; ++k) {
      uint8_t& cell = seed[step[k]];
      if (!IsPartTone(cell)) continue;
      if (Take(cell, int64_t{X} + dx[k], int64_t{Y} + dy[k], Cmax)) return;
    }
  }

  void CollectNearEdge(int32_t X, int32_t Y, const int32_t* dx, const int32_t* dy, uint8_t Cmax) {
    Start();
    for (int k = 0; k <= SpiralTables::kCells; ++k) {
      const int64_t nx = int64_t{X} + dx[k];
      const int64_t ny = int64_t{Y} + dy[k];
      if (nx < 0 || nx >= W_ || ny < 0 || ny >= H_) continue;
      uint8_t& cell = map_[Index(nx, ny)];
      if (!IsPartTone(cell)) continue;
      if (Take(cell, nx, ny, Cmax)) return;
    }
  }

  uint8_t* map_;
  int32_t W_;
  int32_t H_;
  const SpiralTables& spiral_;
  std::array<std::ptrdiff_t, SpiralTables::kCells + 1> stepEven_{};
  std::array<std::ptrdiff_t, SpiralTables::kCells + 1> stepOdd_{};
  int32_t collected_ = 0;
  int64_t sumX_ = 0;
  int64_t sumY_ = 0;
};

// The dots of the map by rising tone; within a tone by their place in the 64 x 64 tile (from the
// tile's middle outward), then by tile row, then by tile column. `runEnd[t]` is the position just
// behind the run of tone t.
struct SortedDots {
  std::vector<uint32_t> index;  // x + y * W
  std::array<std::size_t, 256> runEnd{};
};

SortedDots SortByTone(std::span<const uint8_t> map, int32_t W, int32_t H) {
  const std::size_t dots = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  // A readable picture file of the largest length holds well under 2^32 dots.
  if (dots > std::numeric_limits<uint32_t>::max()) throw std::length_error("dot map too large");
  SortedDots sorted;
  std::array<std::size_t, 256> count{};
  for (std::size_t i = 0; i < dots; ++i)
    ++count[map[i]];
  std::array<std::size_t, 256> next{};
  for (std::size_t t = 1; t < 256; ++t)
    next[t] = next[t - 1] + count[t - 1];
  sorted.index.resize(dots);
  const SpiralTables& spiral = Spiral();
  for (std::size_t k = 0; k < SpiralTables::kCells; ++k) {
    const int64_t ox = spiral.SpiralX[k] + kCentre;
    const int64_t oy = spiral.SpiralY[k] + kCentre;
    for (int64_t y = oy; y < H; y += kTile) {
      const std::size_t row = static_cast<std::size_t>(y * W);
      for (int64_t x = ox; x < W; x += kTile) {
        const std::size_t at = row + static_cast<std::size_t>(x);
        sorted.index[next[map[at]]++] = static_cast<uint32_t>(at);
      }
    }
  }
  sorted.runEnd = next;
  return sorted;
}

void Invert(std::span<uint8_t> map, std::size_t dots) {
  for (std::size_t i = 0; i < dots; ++i)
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
    int64_t seeds = 0;
    const auto seed = [&](std::size_t position) {
      const uint32_t at = sorted.index[position];
      const auto y = static_cast<int32_t>(at / static_cast<uint32_t>(W));
      const auto x = static_cast<int32_t>(at - static_cast<uint32_t>(y) * static_cast<uint32_t>(W));
      collector.Collect(x, y, kFull);
      ++seeds;
      if (position % 4096 == 0 && progress) progress(seeds);
    };
    // Pass 1: the dots of tones 1 ... 127, highest tone first and within a tone the last listed first.
    const std::size_t firstOfTone1 = sorted.runEnd[0];
    const std::size_t endOfTone127 = sorted.runEnd[127];
    for (std::size_t position = endOfTone127; position-- > firstOfTone1;)
      seed(position);
    Invert(map, dots);
    // Pass 2: the dots of tones 128 ... 255 in list order; those of 255 are 0 now and do nothing.
    for (std::size_t position = endOfTone127; position < dots; ++position)
      seed(position);
    Invert(map, dots);
  }
  if (progress) progress(static_cast<int64_t>(dots));
}

}  // namespace lumark
