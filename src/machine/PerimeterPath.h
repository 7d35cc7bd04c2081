#pragma once

#include <array>
#include <cstdint>

#include "machine/WalkHooks.h"

namespace lumark {

// The rectangle of the whole dot map as the perimeter walk runs it: from the start point straight to
// the nearest edge (the entry), once around through the four corners, always top-left, bottom-left,
// bottom-right, top-right in turn, beginning with the corner that follows the entry edge in that
// order, and back to the entry.
struct PerimeterRoute {
  WalkPoint start;
  WalkPoint entry;
  std::array<WalkPoint, 4> corners;  // in walking order, beginning after the entry
};

// Plans the route around a W x H dot map from the start point. On a tie of distances the edge that
// comes first among top, bottom, left, right wins. An empty map (W = 0) is walked as the column
// floor(W / 2); corners with a negative coordinate stay in the route and the carriage ignores them.
PerimeterRoute PlanPerimeter(int32_t W, int32_t H, WalkPoint start);

// Runs the route: first to `current` (where the cursor stands once the operation is open), then the
// entry, the four corners and the entry again unless cancelled, and twice back to the start point,
// which the walk always reaches, cancelled or not.
void WalkPerimeter(const PerimeterRoute& route, WalkPoint current, const WalkHooks& hooks);

}  // namespace lumark
