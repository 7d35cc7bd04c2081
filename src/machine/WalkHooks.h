#pragma once

#include <cstdint>
#include <functional>

namespace lumark {

// A dot of the dot map (or beyond it): x to the right, y downwards from the top-left corner.
struct WalkPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const WalkPoint&, const WalkPoint&) = default;
};

// What a walk needs of the world while it runs: a carriage move to a dot, and whether the operator
// has cancelled. The walk asks for the cancel only where it can stop, so the caller decides what a
// cancel is (the "Отмена" button in the program, a move count in a test).
struct WalkHooks {
  std::function<void(WalkPoint)> moveTo;
  std::function<bool()> cancelled;
};

}  // namespace lumark
