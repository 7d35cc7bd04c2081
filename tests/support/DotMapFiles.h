#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/EngravingHarness.h"

namespace lumark::testing {

// The dots of a binary PGM dot map (255 strike, 0 none), as `lumark-tool dotmap` writes it.
inline std::vector<Dot> DotsOfMapFile(const std::filesystem::path& pgm) {
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, most = 0;
  in >> magic >> w >> h >> most;
  in.get();
  std::vector<Dot> dots;
  if (magic != "P5" || w <= 0 || h <= 0) return dots;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (in.get() > 0) dots.push_back({x, y});
  return dots;
}

// The strikes of lumark-sim's strike log ("x y t_ms" lines, machine units), in the order struck.
inline std::vector<NeedlePoint> StrikesOfLog(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::vector<NeedlePoint> strikes;
  int32_t x = 0, y = 0;
  std::string time;
  while (in >> x >> y >> time)
    strikes.push_back({x, y});
  return strikes;
}

}  // namespace lumark::testing
