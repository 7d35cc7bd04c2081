#pragma once

#include <cstdint>

namespace lumark {

class CommandSet;
class MachineList;
class MachineWait;
class OutputBuffer;
class SetupExchange;
struct State;

// Whether closing an operation first waits until the machine has worked off everything sent.
enum class Wait : uint8_t {
  No,
  // Up to 30 s with the window alive, as MachineWait::AwaitAnswer waits; a machine found switched
  // off and on is let go of, and the operator told.
  ForTheMachine,
  // Up to 30 s without a yield: the job's own account weighs what comes in meanwhile, and nothing of
  // the window runs in between.
  InsideTheJob,
};

// Opens and closes a machine operation.
class OperationBracket {
 public:
  // What an operation is opened and closed with.
  struct Parts {
    State& state;
    MachineList& machines;
    CommandSet& commands;
    SetupExchange& setup;
    OutputBuffer& out;
    MachineWait& wait;
  };
  explicit OperationBracket(const Parts& parts) : p_(parts) {}

  // Connects a machine if none is online, then sends the offsets, a 50 ms pause and all four timing
  // registers, and chooses the walking step intervals.
  void ONS();
  // Before a step that moves or strikes: asks the machine who it is and waits (up to 30 s, the window
  // alive) for its answer. True when it answered with the number it was given; one switched off and
  // on is let go of with its drives off, and the operator told that the operation was stopped.
  bool MachineInStep();
  // Waits, when asked, (up to 30 s) until the machine has worked off everything sent; then switches
  // the drives off and appends the outcome to the status text. False when the wait found the machine
  // switched off and on (it has been let go of).
  bool OFF(Wait wait);
  // The operation the last OFF closed was stopped after all, on the answer OFF waited for (a job
  // weighs that answer itself): the status says it failed, not that it was done.
  void Stopped();

 private:
  Parts p_;
};

}  // namespace lumark
