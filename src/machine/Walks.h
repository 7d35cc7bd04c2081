#pragma once

#include <cstdint>

#include "machine/WalkHooks.h"

namespace lumark {

class Carriage;
class MachineList;
class MachineWait;
class OperationBracket;
class RunningOperation;
struct State;
class WindowModel;

// The perimeter and contour walks of the carriage: the picture is traced with the needle idle, so the
// operator sees where it will land, and the carriage comes back to the start point. The walk lasts
// until the machine has got back there: a link lost on the way is waited out and the carriage sent
// back once the machine is found again; a machine switched off and on meanwhile ends the walk with
// its carriage position lost.
class Walks {
 public:
  // What the walks are made with.
  struct Parts {
    State& state;
    WindowModel& window;
    MachineList& machines;
    Carriage& carriage;
    OperationBracket& bracket;
    MachineWait& wait;
    RunningOperation& operation;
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
  // One move of the walk, its machine time counted.
  void Move(WalkPoint to);
  // Waits until the machine has worked off the walk and stands at the start point again.
  void SeeBackTo(WalkPoint start);

  Parts p_;
  // The machine's time for the moves of the walk so far, at the step intervals in force.
  int64_t walkUs_ = 0;
};

}  // namespace lumark
