// How long the contour walk computes before the carriage moves, on pictures of growing size: the
// scan of the dot map, 628 rays and the line-of-sight thinning.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "machine/ContourGeometry.h"

namespace {

std::vector<uint8_t> Disc(int32_t W, int32_t H) {
  std::vector<uint8_t> tones(static_cast<std::size_t>(W) * static_cast<std::size_t>(H) + 1, 0);
  const int64_t r = std::min(W, H) * 2 / 5;
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const int64_t dx = x - W / 2;
      const int64_t dy = y - H / 2;
      if (dx * dx + dy * dy <= r * r) tones[static_cast<std::size_t>(x + static_cast<int64_t>(y) * W)] = 255;
    }
  }
  return tones;
}

void BM_PlanContour(benchmark::State& state) {
  const auto W = static_cast<int32_t>(state.range(0));
  const auto H = static_cast<int32_t>(state.range(1));
  const std::vector<uint8_t> tones = Disc(W, H);
  int32_t kept = 0;
  for (auto _ : state) {
    const lumark::ContourPlan plan = lumark::PlanContour(tones, W, H, {W / 2, H - 1}, [] { return false; });
    kept = lumark::WalkedPointCount(plan.points);
    benchmark::DoNotOptimize(kept);
  }
  state.counters["dots"] = static_cast<double>(W) * H;
  state.counters["kept"] = kept;
}
BENCHMARK(BM_PlanContour)
    ->Args({600, 400})
    ->Args({2400, 1600})
    ->Args({6000, 4000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
