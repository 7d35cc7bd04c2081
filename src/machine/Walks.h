#pragma once

#include <cstdint>

#include "machine/WalkHooks.h"

namespace lumark {

class Carriage;
class MachineList;
class OperationBracket;
class WindowModel;
struct State;

// The perimeter and contour walks of the carriage: the picture is traced with the needle idle, so the
// operator sees where it will land, and the carriage comes back to the start point.
class Walks {
 public:
  // What the walks are made with.
  struct Parts {
    State& state;
    WindowModel& window;
    MachineList& machines;
    Carriage& carriage;
    OperationBracket& bracket;
  };
  explicit Walks(const Parts& parts) : p_(parts) {}

  void Command6_Click(int16_t Index);

 private:
  void WalkPerimeter();
  void WalkContour();
  // "Отмена" is pressed when it is no longer enabled.
  bool Cancelled() const;
  // Every move of a walk is a plain carriage move with the needle idle.
  WalkHooks Hooks();

  Parts p_;
};

}  // namespace lumark
