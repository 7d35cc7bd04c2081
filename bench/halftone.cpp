// The dot-collecting halftone alone, on a 3000 x 3000 photograph: the bitmap that LUMARK_BENCH_PICTURE
// names (bench/dotmap_vs_imagemagick.sh prepares one from a real photograph), or else a photograph-like
// map of shading, edges, flat areas and grain. Goal: 40 million dots a second or more on one core.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "picture/Bmp.h"
#include "picture/Halftone.h"
#include "picture/PictureFile.h"

namespace {

struct ToneMap {
  int32_t W = 0;
  int32_t H = 0;
  std::vector<uint8_t> tones;  // W * H + 1
};

ToneMap FromBitmap(const std::string& path) {
  lumark::PictureFileBytes file = lumark::ReadPictureFile(path);
  const lumark::BmpHeader header = lumark::ReadBmpHeader(file.bytes());
  if (header.verdict != lumark::BmpVerdict::Readable)
    throw std::runtime_error("not a readable bitmap: " + path);
  ToneMap map{header.width, header.height, {}};
  map.tones.assign(static_cast<std::size_t>(map.W) * static_cast<std::size_t>(map.H) + 1, 0);
  lumark::DecodeBmpTones(file.bytes(), header, map.tones);
  return map;
}

ToneMap PhotographLike(int32_t W, int32_t H) {
  ToneMap map{W, H, std::vector<uint8_t>(static_cast<std::size_t>(W) * static_cast<std::size_t>(H) + 1, 0)};
  std::mt19937 random(12345);
  std::normal_distribution<double> grain(0, 6);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      double v = 120 + 90 * std::sin(x * 0.004) * std::cos(y * 0.003) + 25 * std::sin((x + y) * 0.02);
      if (std::hypot(x - W * 0.7, y - H * 0.4) < W * 0.15) v = 235;  // a bright object
      if (x < W / 6) v *= 0.15;                                      // a deep shadow
      map.tones[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(W)] =
          static_cast<uint8_t>(std::clamp(v + grain(random), 0.0, 255.0));
    }
  return map;
}

const ToneMap& Picture() {
  static const ToneMap map = [] {
    const char* path = std::getenv("LUMARK_BENCH_PICTURE");
    return path != nullptr && *path != '\0' ? FromBitmap(path) : PhotographLike(3000, 3000);
  }();
  return map;
}

void BM_Halftone(benchmark::State& state) {
  const ToneMap& picture = Picture();
  std::vector<uint8_t> map;
  lumark::Spiral();  // built once for the program's life
  for (auto _ : state) {
    state.PauseTiming();
    map = picture.tones;
    state.ResumeTiming();
    lumark::Halftone(map, picture.W, picture.H);
    benchmark::DoNotOptimize(map.data());
  }
  // The map's fingerprint: a faster halftone must leave it as it was.
  uint64_t fingerprint = 14695981039346656037ull;  // FNV-1a
  for (const uint8_t tone : map)
    fingerprint = (fingerprint ^ tone) * 1099511628211ull;
  char label[32];
  std::snprintf(label, sizeof label, "map %016llx", static_cast<unsigned long long>(fingerprint));
  state.SetLabel(label);
  const double dots = static_cast<double>(picture.W) * picture.H;
  state.counters["dots/s"] = benchmark::Counter(dots, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["Mdots"] = dots / 1e6;
}
BENCHMARK(BM_Halftone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
