// The frame reader of the virtual machines' sockets: 2,000,000 small frames (a purge each, four
// bytes) arrive in one go, as from a program that sends without pause, and are taken one by one.
// Goal: the cost grows with the bytes, not with the frames waiting (well under a second).

#include <benchmark/benchmark.h>

#include <vector>

#include "link/SimFrames.h"

namespace {

void TwoMillionSmallFrames(benchmark::State& state) {
  namespace simlink = lumark::simlink;
  std::vector<uint8_t> stream;
  const uint8_t mask[] = {3};
  for (int i = 0; i < 2'000'000; ++i)
    simlink::AppendFrame(stream, simlink::FrameType::Purge, mask);
  for (auto _ : state) {
    simlink::FrameReader reader;
    std::size_t frames = 0;
    // As the server reads its socket: 4 KB at a time, every frame taken as soon as it is whole.
    for (std::size_t at = 0; at < stream.size(); at += 4096) {
      reader.Feed(std::span(stream).subspan(at, std::min<std::size_t>(4096, stream.size() - at)));
      while (reader.Next())
        ++frames;
    }
    benchmark::DoNotOptimize(frames);
  }
}
BENCHMARK(TwoMillionSmallFrames)->Unit(benchmark::kMillisecond);

// The same frames fed all at once before any is taken.
void TwoMillionSmallFramesFedAtOnce(benchmark::State& state) {
  namespace simlink = lumark::simlink;
  std::vector<uint8_t> stream;
  const uint8_t mask[] = {3};
  for (int i = 0; i < 2'000'000; ++i)
    simlink::AppendFrame(stream, simlink::FrameType::Purge, mask);
  for (auto _ : state) {
    simlink::FrameReader reader;
    reader.Feed(stream);
    std::size_t frames = 0;
    while (reader.Next())
      ++frames;
    benchmark::DoNotOptimize(frames);
  }
}
BENCHMARK(TwoMillionSmallFramesFedAtOnce)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
