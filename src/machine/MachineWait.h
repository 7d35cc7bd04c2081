#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/WalkHooks.h"

namespace lumark {

class Carriage;
class MainTick;
class MessageWindow;
class OutputBuffer;
class Platform;
class SetupExchange;
class UsbDriver;
class WindowModel;
struct State;

// How a wait for the machine to work off what it was sent came to its end.
enum class CaughtUp : uint8_t {
  Answered,     // it answered with the number it was given: everything sent before is done
  Reset,        // it answered with another number: switched off and on, its carriage count is lost
  Reconnected,  // the link was lost and found again: what the bridge chip held went with it
  LinkDown,     // the link is not online
  Cancelled,    // the operator pressed "Отмена"
  TimedOut,     // no answer in time
};

// What the operator is told was stopped when the machine lost its carriage count.
inline constexpr char kWalkStopped[] = "Обход остановлен.";
inline constexpr char kOperationStopped[] = "Операция остановлена.";

// What the operator is told when the machine lost its carriage count: what was stopped, and to
// select the machine and align the carriage.
std::string PositionLostText(std::string_view stopped);

// The waits of an operation for the machine. The window stays alive while they last, so a close of
// the window ends the program from inside them as from any other yield, and each comes to an end of
// its own: in time, on a lost link, on a machine that was switched off and on, or on "Отмена".
class MachineWait {
 public:
  // What the waits are made with.
  struct Parts {
    State& state;
    WindowModel& window;
    Platform& platform;
    UsbDriver& usb;
    MainTick& tick;
    MessageWindow& message;
    OutputBuffer& out;
    SetupExchange& setup;
    Carriage& carriage;
  };
  explicit MachineWait(const Parts& parts) : p_(parts) {}

  // Asks the machine who it is behind everything sent and waits up to timeoutMs for its answer,
  // which comes once it has worked off what came before. Meanwhile "Отмена" is offered and the other
  // controls are greyed. A machine that does not answer is asked again now and then: switched off
  // and on, it lost the question with its bridge chip's buffer, and it answers the next one at once.
  CaughtUp AwaitAnswer(int32_t timeoutMs);
  // AwaitAnswer, and a machine that answers with another number (switched off and on, it counts its
  // carriage afresh) is let go of as LetGoOfLostPosition says.
  CaughtUp AwaitAnswerInStep(int32_t timeoutMs, std::string_view stopped);
  // The carriage has been sent to `dot`: waits until the machine has got there. A link lost on the
  // way is waited out, and once the machine is back the carriage is sent to `dot` again. A machine
  // that lost its carriage count, or that did not come back, is let go of and the operator told what
  // was stopped. Never Reconnected.
  CaughtUp AwaitArrival(WalkPoint dot, int32_t timeoutMs, std::string_view stopped);
  // The machine lost its carriage count: nothing more of what its bridge chip holds is carried out,
  // its drives are switched off and it is let go of (when it is still online), and the operator is
  // told to select it again and align the carriage.
  void LetGoOfLostPosition(std::string_view stopped);

 private:
  // The wait of AwaitAnswer inside a wait that offers "Отмена" already: a press of it ends the wait.
  CaughtUp Await(int32_t timeoutMs);
  // A link recovery that has begun is waited out as a job waits it out, inside the main tick.
  void WaitOutRecovery();
  bool Cancelled() const;

  Parts p_;
};

}  // namespace lumark
