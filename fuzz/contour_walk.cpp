// The contour walk on any dot map and start point: no grid read may leave the grid, and every move
// stays within the box of the map and the start point.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "machine/ContourGeometry.h"

using lumark::WalkPoint;

namespace {

struct Reader {
  const uint8_t* data;
  std::size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const int32_t W = in.Word() % 301;
  const int32_t H = in.Word() % 301;
  // Start points anywhere on the carriage's range, and some way beyond it on both sides.
  const WalkPoint start{static_cast<int32_t>(in.Word()) * 2 - 65536,
                        static_cast<int32_t>(in.Word()) * 2 - 65536};
  std::vector<uint8_t> tones(static_cast<std::size_t>(W) * static_cast<std::size_t>(H) + 1, 0);
  // The rest of the input paints the map, one bit per dot, repeated over the map.
  std::vector<uint8_t> bits;
  while (in.size > 0)
    bits.push_back(in.Byte());
  if (!bits.empty()) {
    for (std::size_t i = 0; i + 1 < tones.size(); ++i)
      tones[i] = (bits[(i / 8) % bits.size()] >> (i % 8) & 1) ? 255 : 0;
  }

  const lumark::ContourPlan plan = lumark::PlanContour(tones, W, H, start, [] { return false; });
  if (plan.strayReads != 0) std::abort();
  const int32_t minX = std::min(start.x, 0), maxX = std::max(start.x, W - 1);
  const int32_t minY = std::min(start.y, 0), maxY = std::max(start.y, H - 1);
  lumark::WalkContour(plan.points, start,
                      {[&](WalkPoint p) {
                         if (p.x < minX || p.x > maxX || p.y < minY || p.y > maxY) std::abort();
                       },
                       [] { return false; }});
  return 0;
}
