#include "machine/PerimeterPath.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace lumark {

namespace {

// Distances to the edges are 16-bit values. A start point further than 32767 dots from an edge (a
// double-density cursor far out on the carriage's range) saturates instead of overflowing, so the
// edges still compare in order.
int16_t EdgeDistance(int32_t a, int32_t b) {
  const int64_t distance = std::llabs(static_cast<int64_t>(a) - b);
  return static_cast<int16_t>(std::min<int64_t>(distance, std::numeric_limits<int16_t>::max()));
}

}  // namespace

PerimeterRoute PlanPerimeter(int32_t W, int32_t H, WalkPoint start) {
  int32_t minX = 0;
  int32_t maxX = W - 1;
  const int32_t minY = 0;
  const int32_t maxY = H - 1;
  if (maxX < minX) {
    minX = W / 2;  // W is 0 here, so floor and truncation agree
    maxX = minX;
  }
  const std::array<WalkPoint, 4> corners = {
      WalkPoint{minX, minY},  // top-left
      WalkPoint{minX, maxY},  // bottom-left
      WalkPoint{maxX, maxY},  // bottom-right
      WalkPoint{maxX, minY},  // top-right
  };

  // Strict comparisons: on a tie the edge checked first keeps its place.
  int16_t best = EdgeDistance(start.y, minY);
  WalkPoint entry{start.x, minY};
  int first = 0;
  if (const int16_t d = EdgeDistance(start.y, maxY); d < best) {
    best = d;
    entry = {start.x, maxY};
    first = 2;
  }
  if (const int16_t d = EdgeDistance(start.x, minX); d < best) {
    best = d;
    entry = {minX, start.y};
    first = 1;
  }
  if (const int16_t d = EdgeDistance(start.x, maxX); d < best) {
    entry = {maxX, start.y};
    first = 3;
  }

  PerimeterRoute route{start, entry, {}};
  for (int n = 0; n < 4; ++n)
    route.corners[static_cast<std::size_t>(n)] = corners[static_cast<std::size_t>((first + n) % 4)];
  return route;
}

void WalkPerimeter(const PerimeterRoute& route, WalkPoint current, const WalkHooks& hooks) {
  hooks.moveTo(current);
  if (!hooks.cancelled()) {
    hooks.moveTo(route.entry);
    // Once on the edge the carriage completes the round: a cancel is seen only at its end.
    for (const WalkPoint& corner : route.corners)
      hooks.moveTo(corner);
    if (!hooks.cancelled()) hooks.moveTo(route.entry);
  }
  hooks.moveTo(route.start);
  hooks.moveTo(route.start);
}

}  // namespace lumark
